// Geometry of the score bar, the trend curve and the radar chart, kept apart
// from the components so that it can be checked without a page.

/** Filled share of a score bar, in percent: a sliver stays visible at 0. */
export function scoreBarFill(score: number): number {
  return Math.min(100, Math.max(2, score));
}

/** Each value replaced by the mean of its neighbours up to `smoothing` places away. */
export function smooth(values: readonly number[], smoothing: number): number[] {
  return values.map((_, i) => {
    const from = Math.max(0, i - smoothing);
    const to = Math.min(values.length - 1, i + smoothing);
    let sum = 0;
    for (let j = from; j <= to; j++) sum += values[j];
    return sum / (to - from + 1);
  });
}

export interface Point {
  x: number;
  y: number;
}

/** Points of a trend in its 200 × 40 drawing box; fewer than two values give none. */
export function trendPoints(values: readonly number[], smoothing: number): Point[] {
  if (values.length < 2) return [];
  const s = smooth(values, smoothing);
  const min = Math.min(...s);
  const max = Math.max(...s);
  const span = max - min || 1;
  const last = s.length - 1;
  return s.map((v, i) => ({ x: (200 * i) / last, y: 36 - (30 * (v - min)) / span }));
}

const f = (n: number) => n.toFixed(1);

/** A smooth path through the points (cubic segments, Catmull-Rom controls). */
export function trendPath(points: readonly Point[]): string {
  if (points.length < 2) return "";
  let d = `M${f(points[0].x)},${f(points[0].y)}`;
  for (let i = 0; i < points.length - 1; i++) {
    const p0 = points[i - 1] ?? points[i];
    const p1 = points[i];
    const p2 = points[i + 1];
    const p3 = points[i + 2] ?? p2;
    const c1 = { x: p1.x + (p2.x - p0.x) / 6, y: p1.y + (p2.y - p0.y) / 6 };
    const c2 = { x: p2.x - (p3.x - p1.x) / 6, y: p2.y - (p3.y - p1.y) / 6 };
    d += ` C${f(c1.x)},${f(c1.y)} ${f(c2.x)},${f(c2.y)} ${f(p2.x)},${f(p2.y)}`;
  }
  return d;
}

export interface RadarAxis {
  label: string;
  score: number;
}

/** Where axis t of n points, at distance r from the centre c (first axis straight up). */
export function radarPoint(c: number, r: number, t: number, n: number): Point {
  const angle = -Math.PI / 2 + (2 * Math.PI * t) / n;
  return { x: c + r * Math.cos(angle), y: c + r * Math.sin(angle) };
}

export function radarGeometry(axes: readonly RadarAxis[], size: number) {
  const c = size / 2;
  const R = size / 2 - 46;
  const n = axes.length;
  return {
    c,
    R,
    scores: axes.map((a, t) => radarPoint(c, (R * Math.min(100, Math.max(0, a.score))) / 100, t, n)),
    labels: axes.map((_, t) => radarPoint(c, 1.28 * R, t, n)),
    spokes: axes.map((_, t) => radarPoint(c, R, t, n)),
  };
}
