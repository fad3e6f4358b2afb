// The lead chart: my team's total minus the other team's, per sample time,
// drawn on a 900 × 220 canvas.
import type { MatchDetail, Objective, SeriesKind } from "./detail-data";
import { myTeamIndex } from "./detail-data";

export const CHART_WIDTH = 900;
export const CHART_HEIGHT = 220;
export const CHART_MIDDLE = 110;
/** Half the height the curve may use, leaving room for the objective icons. */
const CHART_REACH = 92;
/** The curve never magnifies leads smaller than this. */
export const MIN_SCALE = 1000;
const MARK_EVERY_S = 300;
/** A team the record lacks counts as full. */
const FULL_TEAM = 5;

/** Per sample time, my team's sum minus the other team's; null without at least two points. */
export function leadDifferences(detail: MatchDetail, kind: SeriesKind): number[] | null {
  const series = detail.series;
  if (!series || series.t.length < 2) return null;
  const sizes = [0, 1].map((i) => detail.teams[i]?.players.length ?? FULL_TEAM);
  const perPlayer = series[kind];
  const mine = myTeamIndex(detail) === 1 ? 1 : 0;
  return series.t.map((_, at) => {
    const sums = [0, 0];
    for (let p = 0; p < sizes[0] + sizes[1]; p++) {
      sums[p < sizes[0] ? 0 : 1] += perPlayer[p]?.[at] ?? 0;
    }
    return sums[mine] - sums[1 - mine];
  });
}

export interface LeadChart {
  scale: number;
  lastTime: number;
  points: Array<{ x: number; y: number }>;
  /** The curve's line. */
  line: string;
  /** The curve closed along the middle line, filled above and below it. */
  area: string;
  /** x of the dashed line every five minutes. */
  marks: number[];
  /** "0:00", "5:00", … at their x. */
  labels: Array<{ x: number; text: string }>;
}

const f = (n: number) => n.toFixed(1);

export function leadChart(times: readonly number[], diffs: readonly number[]): LeadChart {
  const lastTime = times[times.length - 1] || 1;
  const scale = Math.max(MIN_SCALE, ...diffs.map(Math.abs));
  const xOf = (t: number) => (t / lastTime) * CHART_WIDTH;
  const points = diffs.map((d, i) => ({ x: xOf(times[i] ?? 0), y: CHART_MIDDLE - (d / scale) * CHART_REACH }));
  const line = points.map((p, i) => `${i === 0 ? "M" : "L"}${f(p.x)},${f(p.y)}`).join(" ");
  const first = points[0];
  const last = points[points.length - 1];
  const area = first ? `M${f(first.x)},${CHART_MIDDLE} ${line.replace(/^M/, "L")} L${f(last.x)},${CHART_MIDDLE} Z` : "";
  const marks: number[] = [];
  const labels: LeadChart["labels"] = [];
  for (let s = 0; s <= lastTime; s += MARK_EVERY_S) {
    marks.push(xOf(s));
    labels.push({ x: xOf(s), text: `${s / 60}:00` });
  }
  return { scale, lastTime, points, line, area, marks, labels };
}

export function objectiveSpot(objective: Objective, lastTime: number, myTeam: number): { x: number; top: boolean } {
  return { x: (objective.second / (lastTime || 1)) * CHART_WIDTH, top: objective.team === myTeam };
}
