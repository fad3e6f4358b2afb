// What the main window's root gives each view, search palette, welcome
// screen, account choice page and update banner. The views are filled in one
// by one (slots.tsx); these shapes are the contract between them and the root.
import type { ClientState } from "../shared/native";
import type { PlayerDataState, ChampionList } from "../shared/site";
import type { PlayerRef } from "../shared/storage";
import type { Lang, PhaseGroup } from "../shared/texts";
import type { AccountState, SettingsSection, ViewId } from "./nav";

export type { ViewId, SettingsSection };

export interface OpenChampion {
  id: string;
  role: string | null;
}

export interface HomeProps {
  player: PlayerRef;
  data: PlayerDataState;
  champions: ChampionList;
  /** Clears the other player, unfolds the match in the profile and shows it. */
  openReview: (matchId: string) => void;
  openTab: (view: ViewId) => void;
}

export interface ProfileProps {
  player: PlayerRef;
  data: PlayerDataState;
  champions: ChampionList;
  expandedMatch: string | null;
  setExpandedMatch: (matchId: string | null) => void;
  /** Selects the match in the review view and shows it. */
  openReview: (matchId: string) => void;
}

export interface LiveProps {
  stage: PhaseGroup;
  player: PlayerRef;
  /** The `profile` of the player's data, or null. */
  profile: unknown;
  champions: ChampionList;
  awaitingReview: boolean;
  matches: unknown[];
  runeImport: RuneImport;
  openOverlays: () => void;
}

export interface ReviewProps {
  player: PlayerRef;
  data: PlayerDataState;
  champions: ChampionList;
  reviewMatch: string | null;
  setReviewMatch: (matchId: string | null) => void;
}

export interface ChampionsProps {
  champions: ChampionList;
  open: OpenChampion | null;
  setOpen: (open: OpenChampion | null) => void;
}

export interface MatchupsProps {
  data: PlayerDataState;
  champions: ChampionList;
}

export interface ClipsProps {
  champions: ChampionList;
  inGame: boolean;
  /** Opens the recording section of the settings. */
  openSettings: () => void;
}

/** What every settings section may use; each takes what it needs. */
export interface SettingsSectionProps {
  lang: Lang;
  client: ClientState;
  account: AccountState;
  playerData: PlayerDataState;
  champions: ChampionList;
  updates: UpdateInfo;
  openSection: (section: SettingsSection) => void;
  openClips: () => void;
}

export interface PaletteProps {
  open: boolean;
  close: () => void;
  champions: ChampionList;
  openPlayer: (riotId: string, region?: string | null) => void;
  openChampion: (id: string) => void;
}

export interface WelcomeProps {
  player: PlayerRef | null;
  data: PlayerDataState;
  champions: ChampionList;
  defaultRegion: string;
  canForget: boolean;
  choose: (player: PlayerRef) => void;
  forget: () => void;
  done: () => void;
  /** The window was shown at least once: the logo's time runs from then. */
  seen: boolean;
}

export interface AccountChoiceProps {
  client: ClientState;
  choose: (player: PlayerRef) => void;
}

export interface UpdateBannerProps {
  updates: UpdateInfo;
  hidden: boolean;
  hide: () => void;
  details: () => void;
}

export interface UpdateButtonProps {
  updates: UpdateInfo;
  show: () => void;
}

// ---- mount points: the shapes their hooks give ---------------------------------

export type InstallState =
  | { state: "idle" }
  | { state: "downloading"; received: number; total: number | null }
  | { state: "installing" }
  | { state: "error"; message: string }
  | { state: "restartFailed"; running: string };

export interface UpdateInfo {
  current: string | null;
  newest: { version: string; notes?: { fr: string[]; en: string[] }; download?: string } | null;
  installable: string | null;
  checking: boolean;
  failed: boolean;
  lastCheck: number | null;
  install: InstallState;
  available: boolean;
  check: () => void;
  installNow: () => void;
}

import type { ImportStatus } from "../shared/rune-import";
export type { ImportStatus };

export interface ImportRequest {
  championKey: number;
  role: string | null;
  runes: boolean;
  spells: boolean;
  page?: unknown;
  spellKeys?: readonly string[] | null;
}

export interface RuneImport {
  status: ImportStatus | null;
  run: (request: ImportRequest) => void;
}
