// What the home view computes from the player's games, apart from drawing.
import {
  axisAverages,
  championRows,
  lastSession,
  matchTally,
  metricSeries,
  mostPlayedRole,
  sortMatches,
  type AxisScore,
  type MatchSummary,
  type MetricId,
} from "../../shared/match-list";
import type { Lang } from "../../shared/texts";
import { fixed, percentSign } from "../player/format";

export const RECENT_COUNT = 20;
export const CARD_COUNT = 12;
export const CHAMPION_COUNT = 4;

/** The queue filter (none = all), newest first. */
export function keptMatches(matches: readonly MatchSummary[], mode: string | null): MatchSummary[] {
  return sortMatches(mode === null ? matches : matches.filter((m) => m.mode === mode));
}

export function homeFigures(all: readonly MatchSummary[], mode: string | null) {
  const kept = keptMatches(all, mode);
  const recent = kept.slice(0, RECENT_COUNT);
  const axes = axisAverages(recent);
  return {
    kept,
    recent,
    tally: matchTally(recent),
    session: lastSession(all),
    axes,
    weakest: weakestAxis(axes),
    role: mostPlayedRole(recent),
    metrics: metricSeries(kept),
    champions: championRows(kept).slice(0, CHAMPION_COUNT),
  };
}

/** The lowest average; the first in list order on a tie. */
export function weakestAxis(axes: readonly AxisScore[]): AxisScore | null {
  let low: AxisScore | null = null;
  for (const a of axes) if (!low || a.score < low.score) low = a;
  return low;
}

const METRIC_DIGITS: Record<MetricId, number> = { csPerMin: 1, kp: 0, visionPerMin: 1, kda: 2, goldPerMin: 0 };

export function metricValueText(metric: MetricId, value: number, lang: Lang): string {
  return fixed(lang, value, METRIC_DIGITS[metric]) + (metric === "kp" ? percentSign(lang) : "");
}

export function metricDeltaText(metric: MetricId, delta: number, lang: Lang): string {
  return (delta >= 0 ? "+" : "−") + fixed(lang, Math.abs(delta), METRIC_DIGITS[metric]);
}

export type SparkColour = "win" | "ice" | "primary";
export const METRIC_COLOURS: Record<MetricId, SparkColour> = { csPerMin: "win", kp: "ice", visionPerMin: "primary", kda: "ice", goldPerMin: "win" };
