// The player's recent form as champion select tells it: games on the chosen
// champion, at the position, the last hours and days, the axes and the tags.
import {
  axisAverages, championRows, isObject, roleRows, sortMatches,
  type AxisScore, type ChampionRow, type MatchSummary, type RoleRow,
} from "../../shared/match-list";

/** Games shorter than this are remakes. */
export const MIN_DURATION_S = 300;
export const MAIN_ROLE_MIN_GAMES = 3;
export const MAIN_ROLE_SHARE = 0.6;
export const AXES_MIN_GAMES = 5;
export const SPECIALIST_POINTS = 300_000;
export const SPECIALIST_GAMES = 4;
export const SPECIALIST_SHARE = 0.7;
export const COMFORTABLE_GAMES = 5;
export const COMFORTABLE_WIN_RATE = 0.55;
export const NEW_CHAMPION_POINTS = 2_000;
export const STREAK_MIN = 3;
export const STRONG_AXIS = 60;
export const WEAK_AXIS = 40;
export const POOL_SIZE = 4;
const HOUR_MS = 3_600_000;

export type SelfTagId =
  | "specialist" | "comfortable" | "new-champion" | "off-role" | "win-streak" | "loss-streak" | "strong-axis" | "weak-axis";

export interface SelfTag {
  id: SelfTagId;
  tone: "good" | "warn";
  count?: number;
  axis?: AxisScore;
}

export interface WinLoss {
  wins: number;
  losses: number;
}

export interface SelfSummary {
  games: number;
  onChampion: ChampionRow | null;
  mastery: { level: number; points: number } | null;
  hours12: WinLoss | null;
  week: WinLoss | null;
  atRole: RoleRow;
  mainRole: string | null;
  axes: AxisScore[];
  axesAtRole: boolean;
  tags: SelfTag[];
  pool: ChampionRow[];
}

function masteryOf(list: readonly unknown[] | null, champion: string | null): { level: number; points: number } | null {
  if (!list || !champion) return null;
  const entry = list.find((e) => isObject(e) && typeof e.id === "string" && e.id.toLowerCase() === champion.toLowerCase());
  if (!isObject(entry)) return null;
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return { level: n(entry.level), points: n(entry.points) };
}

function since(matches: readonly MatchSummary[], from: number): WinLoss | null {
  const within = matches.filter((m) => m.endedAt >= from);
  if (within.length === 0) return null;
  const wins = within.filter((m) => m.win).length;
  return { wins, losses: within.length - wins };
}

function championTag(kept: number, row: ChampionRow | null, mastery: { points: number } | null, listRead: boolean): SelfTag | null {
  const points = mastery?.points ?? 0;
  if (points >= SPECIALIST_POINTS || (row && row.games >= SPECIALIST_GAMES && row.games >= SPECIALIST_SHARE * kept)) {
    return { id: "specialist", tone: "good" };
  }
  if (row && row.games >= COMFORTABLE_GAMES && row.wins >= COMFORTABLE_WIN_RATE * row.games) return { id: "comfortable", tone: "good" };
  if (!row && listRead && points < NEW_CHAMPION_POINTS) return { id: "new-champion", tone: "warn" };
  return null;
}

export function summariseSelf(
  matches: readonly MatchSummary[],
  champion: string | null,
  position: string | null,
  masteryList: readonly unknown[] | null,
  now: number,
): SelfSummary {
  const kept = sortMatches(matches.filter((m) => m.duration >= MIN_DURATION_S));
  const roles = roleRows(kept);
  const top = roles[0];
  const mainRole = top && kept.length >= MAIN_ROLE_MIN_GAMES && top.games >= MAIN_ROLE_SHARE * kept.length ? top.role : null;
  const atPosition = position ? kept.filter((m) => m.role === position) : [];
  const atRole = roles.find((r) => r.role === position) ?? { role: position ?? "", games: 0, wins: 0 };
  const axesAtRole = atPosition.length >= AXES_MIN_GAMES;
  const axisSet = axesAtRole ? atPosition : kept;
  const axes = axisAverages(axisSet);
  const onChampion = champion ? championRows(kept).find((r) => r.champ.toLowerCase() === champion.toLowerCase()) ?? null : null;
  const mastery = masteryOf(masteryList, champion);

  const tags: SelfTag[] = [];
  const own = champion ? championTag(kept.length, onChampion, mastery, masteryList !== null) : null;
  if (own) tags.push(own);
  if (position && mainRole && position !== mainRole) tags.push({ id: "off-role", tone: "warn" });
  if (kept.length > 0) {
    const first = kept[0].win;
    const run = kept.findIndex((m) => m.win !== first);
    const count = run < 0 ? kept.length : run;
    if (count >= STREAK_MIN) tags.push({ id: first ? "win-streak" : "loss-streak", tone: first ? "good" : "warn", count });
  }
  if (axisSet.length >= AXES_MIN_GAMES && axes.length > 0) {
    const best = axes.reduce((b, a) => (a.score > b.score ? a : b));
    const worst = axes.reduce((w, a) => (a.score < w.score ? a : w));
    if (best.score >= STRONG_AXIS) tags.push({ id: "strong-axis", tone: "good", axis: best });
    if (worst.score <= WEAK_AXIS && worst.id !== best.id) tags.push({ id: "weak-axis", tone: "warn", axis: worst });
  }

  return {
    games: kept.length,
    onChampion,
    mastery,
    hours12: since(kept, now - 12 * HOUR_MS),
    week: since(kept, now - 7 * 24 * HOUR_MS),
    atRole,
    mainRole,
    axes,
    axesAtRole,
    tags,
    pool: championRows(atPosition.length > 0 ? atPosition : kept).slice(0, POOL_SIZE),
  };
}
