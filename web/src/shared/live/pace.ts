// The player's pace in a running game against the average of a rank at the
// player's position, its history over the game and its trend. Pure.
import type { LiveSnapshot, LivePlayer } from "../lanes";
import { RANK_GROUPS, type RankReference, type MetricId } from "../scores";

export type PaceMeasure =
  | "csPerMin" | "laneCs" | "goldPerMin" | "killParticipation" | "kda" | "levelGap" | "visionPerMin" | "deathsPer10";
export const PACE_MEASURES: readonly PaceMeasure[] = [
  "csPerMin", "laneCs", "goldPerMin", "killParticipation", "kda", "levelGap", "visionPerMin", "deathsPer10",
];

export type PaceValues = Partial<Record<PaceMeasure, number>>;

/** Pace rows need this much game time to mean anything. */
export const PACE_FROM_S = 300;

const lowerIsBetter = (m: PaceMeasure | MetricId) => m === "deathsPer10";

// ---- rank groups --------------------------------------------------------------------

const HIGH_TIERS = ["Grand Maître", "Challenger", "Maître"];
const TOP_GROUP = RANK_GROUPS[RANK_GROUPS.length - 1];

/**
 * A profile rank ("Diamant II", "Grand Maître 310 LP") reduced to its rank
 * group, the only ranks the references know: the division goes, and the three
 * tiers above Diamond share one group. Any other text passes unchanged.
 */
export function rankGroup(rank: string): string {
  const text = rank.trim();
  const starts = (name: string) => {
    const a = text.toLowerCase();
    const b = name.toLowerCase();
    return a === b || a.startsWith(b + " ") || a.startsWith(b + "+");
  };
  if (HIGH_TIERS.some(starts)) return TOP_GROUP;
  return RANK_GROUPS.find(starts) ?? rank;
}

/** The rank to compare with: the player's own, or the next one up ("Maître+" stays). */
export function comparisonRank(rank: string, compare: string): string {
  const group = rankGroup(rank);
  if (compare === "rank") return group;
  const i = (RANK_GROUPS as readonly string[]).indexOf(group);
  return RANK_GROUPS[Math.min(RANK_GROUPS.length - 1, i + 1)];
}

// ---- the live view's four measures ------------------------------------------------------

export interface PaceRow {
  id: "csPerMin" | "killParticipation" | "visionPerMin" | "deathsPer10";
  value: number;
  mean: number;
  good: boolean;
}

function killShare(me: LivePlayer, allyKills: number): number {
  return allyKills > 0 ? ((me.kills + me.assists) / allyKills) * 100 : 0;
}

export function paceAgainstRank(snapshot: LiveSnapshot | null, reference: RankReference): PaceRow[] {
  const me = snapshot?.me;
  if (!snapshot || !me || snapshot.time < PACE_FROM_S) return [];
  const m = snapshot.time / 60;
  const rows: Array<[PaceRow["id"], number]> = [
    ["csPerMin", me.cs / m],
    ["killParticipation", killShare(me, snapshot.kills.ally)],
    ["visionPerMin", me.vision / m],
    ["deathsPer10", me.deaths / (m / 10)],
  ];
  return rows.map(([id, value]) => {
    const mean = reference.metrics[id]?.mean ?? 0;
    return { id, value, mean, good: lowerIsBetter(id) ? value <= mean : value >= mean };
  });
}

// ---- the overlay's pace lines ------------------------------------------------------------

export function paceValues(snapshot: LiveSnapshot | null, extraGold: number): PaceValues {
  const me = snapshot?.me;
  if (!snapshot || !me) return {};
  const out: PaceValues = {};
  const lane = snapshot.lanes.find((row) => row.ally?.isMe);
  if (lane?.enemy) {
    out.laneCs = me.cs - lane.enemy.cs;
    out.levelGap = me.level - lane.enemy.level;
  }
  if (snapshot.time >= PACE_FROM_S) {
    const m = snapshot.time / 60;
    out.csPerMin = me.cs / m;
    out.goldPerMin = (me.itemGold + (Number.isFinite(extraGold) ? extraGold : 0)) / m;
    out.killParticipation = killShare(me, snapshot.kills.ally);
    out.kda = (me.kills + me.assists) / Math.max(1, me.deaths);
    out.visionPerMin = me.vision / m;
    out.deathsPer10 = me.deaths / (m / 10);
  }
  return out;
}

const meanOf = (reference: RankReference, id: MetricId): number => reference.metrics[id]?.mean ?? 0;

/** The reference value of a measure; none for the lane gaps. */
export function paceReference(measure: PaceMeasure, reference: RankReference): number | null {
  switch (measure) {
    case "laneCs":
    case "levelGap":
      return null;
    case "kda":
      return (meanOf(reference, "killsPer10") + meanOf(reference, "assistsPer10")) / Math.max(0.1, meanOf(reference, "deathsPer10"));
    default:
      return meanOf(reference, measure);
  }
}

export interface PaceLine {
  id: PaceMeasure;
  on: boolean;
}

export interface PaceComparison {
  id: PaceMeasure;
  value: number;
  reference: number;
  good: boolean;
}

export function paceComparisons(values: PaceValues, reference: RankReference | null, lines: readonly PaceLine[]): PaceComparison[] {
  const out: PaceComparison[] = [];
  for (const line of lines) {
    const value = values[line.id];
    if (!line.on || value === undefined) continue;
    const ref = reference ? paceReference(line.id, reference) : null;
    if (ref === null) out.push({ id: line.id, value, reference: 0, good: value >= 0 });
    else out.push({ id: line.id, value, reference: ref, good: lowerIsBetter(line.id) ? value <= ref : value >= ref });
  }
  return out;
}

export interface FinishedGame {
  duration: number;
  cs: number;
  gold: number;
  kp: number;
  k: number;
  d: number;
  a: number;
  vision: number;
}

export function gameValues(game: FinishedGame): PaceValues {
  const minutes = Math.max(1, game.duration / 60);
  return {
    csPerMin: game.cs / minutes,
    goldPerMin: game.gold / minutes,
    killParticipation: game.kp,
    kda: (game.k + game.a) / Math.max(1, game.d),
    visionPerMin: game.vision / minutes,
    deathsPer10: game.d / (minutes / 10),
  };
}

// ---- history and trend -------------------------------------------------------------------

export interface PacePoint {
  time: number;
  values: PaceValues;
}

const POINT_EVERY_S = 30;
const HISTORY_LIMIT = 60;
const TREND_SPAN_S = 120;

export function recordPace(history: readonly PacePoint[], time: number, values: PaceValues): PacePoint[] {
  const last = history[history.length - 1];
  if (last && time < last.time) return [{ time, values }];
  if (last && time - last.time < POINT_EVERY_S) return history as PacePoint[];
  return [...history, { time, values }].slice(-HISTORY_LIMIT);
}

export function paceSeries(history: readonly PacePoint[], measure: PaceMeasure): number[] {
  const out: number[] = [];
  for (const point of history) {
    const v = point.values[measure];
    if (v !== undefined) out.push(v);
  }
  return out;
}

export type Trend = "up" | "down" | "flat";

export function paceTrend(history: readonly PacePoint[], measure: PaceMeasure, current: number | null | undefined, now: number): Trend {
  let old: number | undefined;
  for (let i = history.length - 1; i >= 0; i--) {
    if (history[i].time <= now - TREND_SPAN_S) {
      old = history[i].values[measure];
      break;
    }
  }
  if (old === undefined || current === null || current === undefined) return "flat";
  const change = current - old;
  if (Math.abs(change) <= Math.max(0.02 * Math.abs(old), 0.05)) return "flat";
  return change > 0 ? "up" : "down";
}
