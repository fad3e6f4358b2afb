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
  loadingDuels: { lanes: unknown[]; estimate: number | null; failure?: string } | null;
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

// ---- inputs read from storage (the settings view's preview request) ------------------------

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const textOr = (v: unknown, fallback: string | null) => (typeof v === "string" ? v : fallback);
const numbersOf = (v: unknown): number[] => (Array.isArray(v) ? v.filter(finite) : []);

function valuesOf(v: unknown): PaceValues {
  if (!isRecord(v)) return {};
  return Object.fromEntries(Object.entries(v).filter(([, x]) => finite(x))) as PaceValues;
}

function objectivesOf(v: unknown): ObjectiveState | null {
  if (!isRecord(v)) return null;
  const sides = (x: unknown) => (isRecord(x) ? { ally: finite(x.ally) ? x.ally : 0, enemy: finite(x.enemy) ? x.enemy : 0 } : { ally: 0, enemy: 0 });
  const dragons = isRecord(v.dragons) ? v.dragons : {};
  const texts = (x: unknown) => (Array.isArray(x) ? x.filter((t): t is string => typeof t === "string") : []);
  const list = (x: unknown) => (Array.isArray(x) ? x.filter(isRecord) : []);
  return {
    dragons: { ally: texts(dragons.ally), enemy: texts(dragons.enemy) },
    barons: sides(v.barons),
    heralds: sides(v.heralds),
    grubs: sides(v.grubs),
    timers: list(v.timers).filter((t) => ["dragon", "elder", "baron"].includes(t.kind as string) && finite(t.at)) as unknown as ObjectiveState["timers"],
    inhibitors: list(v.inhibitors).filter((t) => ["ally", "enemy"].includes(t.side as string) && ["top", "mid", "bot"].includes(t.lane as string) && finite(t.at)) as unknown as ObjectiveState["inhibitors"],
  };
}

function laneGoldOf(v: unknown): GoldGaps | null {
  if (!isRecord(v) || !Array.isArray(v.lanes)) return null;
  return {
    ally: finite(v.ally) ? v.ally : 0,
    enemy: finite(v.enemy) ? v.enemy : 0,
    hidden: finite(v.hidden) ? v.hidden : 0,
    lanes: v.lanes.filter(isRecord).map((l) => ({ role: (typeof l.role === "string" ? l.role : null) as GoldGaps["lanes"][number]["role"], diff: finite(l.diff) ? l.diff : null })),
  };
}

/** Widget inputs of any stored shape: each field of the wrong type takes its default. */
export function readWidgetInputs(raw: unknown): WidgetInputs {
  const d = defaultInputs();
  if (!isRecord(raw)) return d;
  const a = isRecord(raw.abilities) ? raw.abilities : null;
  const level = (k: string) => (a && finite(a[k]) ? a[k] : null);
  const abilities: SkillLevels | null = a ? { Q: level("Q"), W: level("W"), E: level("E"), R: level("R") } : null;
  const duels = isRecord(raw.loadingDuels) ? raw.loadingDuels : null;
  return {
    values: valuesOf(raw.values),
    waiting: typeof raw.waiting === "boolean" ? raw.waiting : d.waiting,
    rank: textOr(raw.rank, d.rank) ?? d.rank,
    role: textOr(raw.role, null),
    goal: textOr(raw.goal, null),
    champion: textOr(raw.champion, null),
    owned: numbersOf(raw.owned),
    gold: finite(raw.gold) ? raw.gold : 0,
    time: finite(raw.time) ? raw.time : 0,
    history: Array.isArray(raw.history) ? raw.history.filter(isRecord).filter((p) => finite(p.time)).map((p) => ({ time: p.time as number, values: valuesOf(p.values) })) : [],
    objectives: objectivesOf(raw.objectives),
    abilities,
    level: finite(raw.level) && raw.level >= 1 ? raw.level : 1,
    laneGold: laneGoldOf(raw.laneGold),
    players: Array.isArray(raw.players) ? (raw.players.map((p) => (isRecord(p) ? p : null)) as WidgetInputs["players"]) : [],
    scout: Array.isArray(raw.scout) ? (raw.scout.filter(isRecord) as unknown as WidgetInputs["scout"]) : [],
    scoutEstimate: finite(raw.scoutEstimate) ? raw.scoutEstimate : null,
    loadingDuels: duels ? { lanes: Array.isArray(duels.lanes) ? duels.lanes : [], estimate: finite(duels.estimate) ? duels.estimate : null } : null,
    example: raw.example === true,
  };
}
