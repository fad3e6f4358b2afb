// The main window's navigation and who it follows, as pure rules: the
// history of views, what the phase of the League client changes, and which
// player the views are about.
import type { ClientState } from "../shared/native";
import { profileOf } from "../shared/match-list";
import { toSlug, type PlayerRef, type RecentSearch } from "../shared/storage";
import { regionCode, riotIdOf, type PhaseGroup, type Region } from "../shared/texts";

export type ViewId = "home" | "profile" | "live" | "review" | "champions" | "matchups" | "clips" | "settings";
export type SettingsSection = "general" | "ingame" | "overlays" | "record" | "data" | "updates";

export interface NavHistory {
  stack: ViewId[];
  index: number;
}

export const NAV_START: NavHistory = { stack: ["home"], index: 0 };
/** The history keeps this many entries; older ones fall off the start. */
export const NAV_LIMIT = 30;

export type NavAction = { type: "navigate"; view: ViewId } | { type: "back" } | { type: "forward" };

export function navReducer(nav: NavHistory, action: NavAction): NavHistory {
  switch (action.type) {
    case "navigate": {
      if (currentView(nav) === action.view) return nav;
      const stack = [...nav.stack.slice(0, nav.index + 1), action.view].slice(-NAV_LIMIT);
      return { stack, index: Math.min(nav.index + 1, NAV_LIMIT - 1) };
    }
    case "back":
      return canGoBack(nav) ? { ...nav, index: nav.index - 1 } : nav;
    case "forward":
      return canGoForward(nav) ? { ...nav, index: nav.index + 1 } : nav;
  }
}

export function currentView(nav: NavHistory): ViewId {
  return nav.stack[nav.index] ?? "home";
}

export const canGoBack = (nav: NavHistory) => nav.index > 0;
export const canGoForward = (nav: NavHistory) => nav.index < nav.stack.length - 1;

// ---- what the content area shows ----------------------------------------------------

export type Content = "home" | "profile" | "live" | "review" | "champions" | "matchups" | "clips" | "settings" | "account-choice" | "other-profile";

/**
 * Champions, Matchups, Clips and Settings work for anyone; the other views need
 * a followed player, else the account choice shows. Any other value is the review.
 */
export function contentOf(view: ViewId, hasFollowed: boolean, hasOther: boolean): Content {
  switch (view) {
    case "champions":
    case "matchups":
    case "clips":
    case "settings":
      return view;
  }
  if (!hasFollowed) return "account-choice";
  if (view === "profile" && hasOther) return "other-profile";
  return view === "home" || view === "profile" || view === "live" ? view : "review";
}

// ---- following the client's phase ------------------------------------------------

export interface PhaseStep {
  /** Show the live view. */
  toLive: boolean;
  /** A game started now. */
  gameStarted: boolean;
  /** A game ended: wait for the review of the game that started then. */
  awaitReviewOf: number | null;
  /** Champion select or a game began: the welcome screen steps aside for it (until the next start). */
  welcomeAside: boolean;
}

/**
 * What a change of phase group does. The first group seen after start counts
 * as a change from `idle`, so a window opened during a game shows it at once.
 */
export function phaseStep(previous: PhaseGroup, next: PhaseGroup, gameStart: number | null): PhaseStep {
  const step: PhaseStep = { toLive: false, gameStarted: false, awaitReviewOf: null, welcomeAside: false };
  if (previous === next) return step;
  if (next === "select" || next === "game") {
    step.toLive = true;
    step.welcomeAside = true;
  }
  if (next === "game") step.gameStarted = true;
  if (previous === "game" && gameStart !== null) {
    step.awaitReviewOf = gameStart;
    step.toLive = true;
  }
  return step;
}

// ---- the welcome screen ------------------------------------------------------------

export interface WelcomeInputs {
  /** The League client's state was read at least once. */
  known: boolean;
  group: PhaseGroup;
  /** Asked for (the setting at start, or replayed from the settings), and not done yet. */
  asked: boolean;
  hasFollowed: boolean;
  /** Done, or pushed aside by champion select or a game, for this run. */
  dismissed: boolean;
}

/**
 * Whether the welcome screen covers the window. Never during champion select
 * or a game: the phase may come before, with or after the screen's first
 * showing, and whichever comes first the player sees the match.
 */
export function welcomeShows({ known, group, asked, hasFollowed, dismissed }: WelcomeInputs): boolean {
  if (!known || group === "select" || group === "game") return false;
  return asked || (!hasFollowed && !dismissed);
}

// ---- who the views are about ----------------------------------------------------------

export interface AccountState {
  /** The League client's account, when its region is one the site reads. */
  clientPlayer: PlayerRef | null;
  manual: PlayerRef | null;
  /** The client player, else the manual account. */
  followed: PlayerRef | null;
  setManual: (player: PlayerRef | null) => void;
}

export function clientPlayerOf(client: ClientState): PlayerRef | null {
  const account = client.account;
  if (!account) return null;
  const region: Region | null = regionCode(account.region);
  return region ? { riotId: riotIdOf(account), region } : null;
}

export function isPlayerRef(value: unknown): value is PlayerRef {
  const v = value as Record<string, unknown> | null;
  return typeof v === "object" && v !== null && typeof v.riotId === "string" && v.riotId !== "" &&
    typeof v.region === "string" && v.region !== "";
}

/** Region of a player opened from search or a link. */
export function regionForOpen(given: string | null | undefined, followed: PlayerRef | null, client: ClientState): string {
  return given || followed?.region || regionCode(client.account?.region) || "euw";
}

/**
 * The recent search that another player's answer makes: its display Riot ID
 * is "{name}#{tag}" from the profile when it has a tag, else the Riot ID it was
 * opened with; it is kept only when it names the same player once spaces are
 * removed and letters lowered (the site may have answered for someone else).
 */
export function recentSearchOf(other: PlayerRef, answer: unknown): RecentSearch | null {
  const profile = profileOf(answer);
  if (!profile) return null;
  const display = profile.tag ? `${profile.name}#${profile.tag}` : other.riotId;
  const squash = (id: string) => id.replace(/\s/g, "").toLowerCase();
  if (squash(display) !== squash(other.riotId)) return null;
  return { region: other.region, slug: toSlug(display), ...(profile.icon !== null ? { icon: profile.icon } : {}) };
}
