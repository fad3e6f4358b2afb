// What the overlay widgets draw from, and the extras shared by one render.
import type { ChampionBuild } from "../../shared/champion-build";
import type { AbilityIcon } from "../../shared/static-data";
import type { HudSettings } from "../../shared/native";
import type { GoldGaps, SkillLevels } from "../../shared/live/advice";
import type { ObjectiveState } from "../../shared/live/objectives";
import type { PacePoint, PaceValues } from "../../shared/live/pace";
import type { LanePair, ScoutPlayer } from "../../shared/live/scouting";
import type { Loose } from "../../shared/match-list";

export type Team = "ORDER" | "CHAOS";
export type OverlayContext = "game" | "loading";

export interface WidgetInputs {
  values: PaceValues;
  waiting: boolean;
  rank: string;
  role: string | null;
  goal: string | null;
  champion: string | null;
  owned: number[];
  gold: number;
  time: number;
  history: PacePoint[];
  objectives: ObjectiveState | null;
  abilities: SkillLevels | null;
  level: number;
  laneGold: GoldGaps | null;
  players: Array<ScoutPlayer | null>;
  scout: LanePair[];
  scoutEstimate: number | null;
  loadingDuels: { lanes: unknown[]; estimate: number | null } | null;
  example: boolean;
}

export const DEFAULT_RANK = "Or";

export function defaultInputs(): WidgetInputs {
  return {
    values: {}, waiting: true, rank: DEFAULT_RANK, role: null, goal: null, champion: null, owned: [], gold: 0, time: 0, history: [],
    objectives: null, abilities: null, level: 1, laneGold: null, players: [], scout: [], scoutEstimate: null, loadingDuels: null, example: false,
  };
}

export interface WidgetExtras {
  build: ChampionBuild | null;
  spells: AbilityIcon[] | null;
  itemName: (id: number | string) => string;
  hud: HudSettings | null;
  myTeam: Team;
  editing: boolean;
  forms: { players: Loose; loading: boolean };
  onResync?: () => void;
}
