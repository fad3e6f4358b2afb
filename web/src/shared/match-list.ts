// The player's scored games as the site sends them, and the reductions that
// the home, profile, champion select, review and matchups views share. Pure:
// no React, no clock, no storage.

/** Rank of the player's score among the ten players and within the own team. */
export interface MatchPlace {
  game: number;
  team: number;
}

export interface AxisScore {
  id: string;
  label: string;
  score: number;
}

/**
 * One game of the player. Read through `normaliseMatch`, so every number is
 * finite (missing ones are 0) and every text is a text; fields the views do
 * not read (`moments`, …) pass through untouched.
 */
export interface MatchSummary {
  id: string;
  champ: string;
  role: string;
  mode: string;
  win: boolean;
  source: string;
  duration: number;
  endedAt: number;
  k: number;
  d: number;
  a: number;
  cs: number;
  vision: number;
  gold: number;
  level: number;
  kp: number;
  items: number[];
  opponent: string | null;
  place: MatchPlace | null;
  performanceScore: number;
  index: { axes: AxisScore[] };
  [field: string]: unknown;
}

export interface QueueStanding {
  type: string;
  queue: string;
  label: string;
  rankLabel: string;
  lp: number;
  wins: number;
  losses: number;
}

export interface PlayerProfile {
  name: string;
  tag: string;
  icon: number | null;
  level: number;
  rank: string;
  rankLabel: string;
  real: boolean;
  lp: number;
  seasonWins: number;
  seasonLosses: number;
  queues: QueueStanding[];
}

// ---- reading the site's answer ----------------------------------------------------

export type Loose = Record<string, unknown>;

export function isObject(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The object entries of a list; anything else gives none. */
export function objects(value: unknown): Loose[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

export function numbers(value: unknown): number[] {
  return Array.isArray(value) ? value.map(num) : [];
}

export function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function place(value: unknown): MatchPlace | null {
  if (!isObject(value)) return null;
  const game = num(value.game);
  const team = num(value.team);
  return game > 0 || team > 0 ? { game, team } : null;
}

function axes(index: unknown): AxisScore[] {
  return objects(isObject(index) ? index.axes : null)
    .filter((a) => typeof a.id === "string" && a.id !== "")
    .map((a) => ({ id: a.id as string, label: text(a.label), score: num(a.score) }));
}

export function normaliseMatch(raw: unknown): MatchSummary | null {
  if (!isObject(raw)) return null;
  return {
    ...raw,
    id: typeof raw.id === "number" ? String(raw.id) : text(raw.id),
    champ: text(raw.champ),
    role: text(raw.role),
    mode: text(raw.mode),
    win: raw.win === true,
    source: text(raw.source),
    duration: num(raw.duration),
    endedAt: num(raw.endedAt),
    k: num(raw.k),
    d: num(raw.d),
    a: num(raw.a),
    cs: num(raw.cs),
    vision: num(raw.vision),
    gold: num(raw.gold),
    level: num(raw.level),
    kp: num(raw.kp),
    items: numbers(raw.items),
    opponent: typeof raw.opponent === "string" && raw.opponent !== "" ? raw.opponent : null,
    place: place(raw.place),
    performanceScore: num(raw.performanceScore),
    index: { axes: axes(raw.index) },
  };
}

/** The matches of a player-data answer (any answer, stored or fresh). */
export function matchesOf(answer: unknown): MatchSummary[] {
  if (!isObject(answer) || !Array.isArray(answer.matches)) return [];
  const out: MatchSummary[] = [];
  for (const raw of answer.matches) {
    const match = normaliseMatch(raw);
    if (match) out.push(match);
  }
  return out;
}

/** The profile of a player-data answer, or null when it has none. */
export function profileOf(answer: unknown): PlayerProfile | null {
  const raw = isObject(answer) ? answer.profile : null;
  if (!isObject(raw)) return null;
  const icon = raw.icon;
  return {
    name: text(raw.name),
    tag: text(raw.tag),
    icon: typeof icon === "number" && Number.isFinite(icon) ? icon : null,
    level: num(raw.level),
    rank: text(raw.rank),
    rankLabel: text(raw.rankLabel),
    real: raw.real === true,
    lp: num(raw.lp),
    seasonWins: num(raw.seasonWins),
    seasonLosses: num(raw.seasonLosses),
    queues: objects(raw.queues).map((q) => ({
      type: text(q.type),
      queue: text(q.queue),
      label: text(q.label),
      rankLabel: text(q.rankLabel),
      lp: num(q.lp),
      wins: num(q.wins),
      losses: num(q.losses),
    })),
  };
}

// ---- reductions ------------------------------------------------------------------

function mean(values: readonly number[]): number {
  return values.length === 0 ? 0 : values.reduce((s, v) => s + v, 0) / values.length;
}

/** Newest first; a match without an end time sorts last. */
export function sortMatches(matches: readonly MatchSummary[]): MatchSummary[] {
  return [...matches].sort((x, y) => y.endedAt - x.endedAt);
}

export interface MatchTally {
  games: number;
  wins: number;
  losses: number;
  /** Rounded mean HALVO score, 0 for no game. */
  score: number;
}

export function matchTally(matches: readonly MatchSummary[]): MatchTally {
  const wins = matches.filter((m) => m.win).length;
  return {
    games: matches.length,
    wins,
    losses: matches.length - wins,
    score: Math.round(mean(matches.map((m) => m.performanceScore))),
  };
}

/** Two games belong to one sitting when at most this much passed between them. */
export const SESSION_GAP_MS = 7_200_000;

export interface PlaySession extends MatchTally {
  /** End time of the session's newest game. */
  endedAt: number;
}

export function lastSession(matches: readonly MatchSummary[]): PlaySession | null {
  const timed = sortMatches(matches.filter((m) => m.endedAt > 0));
  if (timed.length === 0) return null;
  const kept = [timed[0]];
  for (const older of timed.slice(1)) {
    const newer = kept[kept.length - 1];
    const newerStart = newer.endedAt - newer.duration * 1000;
    if (newerStart - older.endedAt > SESSION_GAP_MS) break;
    kept.push(older);
  }
  return { ...matchTally(kept), endedAt: timed[0].endedAt };
}

/** Groups in order of first appearance. */
function groupBy<K>(matches: readonly MatchSummary[], keyOf: (m: MatchSummary) => K): Map<K, MatchSummary[]> {
  const groups = new Map<K, MatchSummary[]>();
  for (const m of matches) {
    const key = keyOf(m);
    const list = groups.get(key);
    if (list) list.push(m);
    else groups.set(key, [m]);
  }
  return groups;
}

export interface ChampionRow {
  champ: string;
  games: number;
  wins: number;
  kills: number;
  deaths: number;
  assists: number;
  score: number;
}

/** Per champion, most played first, then best score. */
export function championRows(matches: readonly MatchSummary[]): ChampionRow[] {
  return [...groupBy(matches, (m) => m.champ)]
    .map(([champ, list]) => ({
      champ,
      games: list.length,
      wins: list.filter((m) => m.win).length,
      kills: mean(list.map((m) => m.k)),
      deaths: mean(list.map((m) => m.d)),
      assists: mean(list.map((m) => m.a)),
      score: Math.round(mean(list.map((m) => m.performanceScore))),
    }))
    .sort((x, y) => y.games - x.games || y.score - x.score);
}

export interface RoleRow {
  role: string;
  games: number;
  wins: number;
}

/** Per role, most played first; equal counts keep the order of first appearance. */
export function roleRows(matches: readonly MatchSummary[]): RoleRow[] {
  return [...groupBy(matches, (m) => m.role)]
    .map(([role, list]) => ({ role, games: list.length, wins: list.filter((m) => m.win).length }))
    .sort((x, y) => y.games - x.games);
}

/** The role with the most games (the first met on a tie), or null without games. */
export function mostPlayedRole(matches: readonly MatchSummary[]): string | null {
  return roleRows(matches)[0]?.role ?? null;
}

export interface PoolEntry {
  champion: string;
  /** The champion's most played role. */
  role: string;
  games: number;
}

export function championPool(matches: readonly MatchSummary[]): PoolEntry[] {
  return [...groupBy(matches, (m) => m.champ)]
    .map(([champion, list]) => {
      const top = roleRows(list)[0];
      return { champion, role: top.role, games: list.length, atRole: top.games };
    })
    .sort((x, y) => y.games - x.games || y.atRole - x.atRole)
    .map(({ champion, role, games }) => ({ champion, role, games }));
}

/** Per axis, the label of its first occurrence and the rounded mean score. */
export function axisAverages(matches: readonly MatchSummary[]): AxisScore[] {
  const byId = new Map<string, { label: string; scores: number[] }>();
  for (const m of matches) {
    for (const axis of m.index.axes) {
      const entry = byId.get(axis.id);
      if (entry) entry.scores.push(axis.score);
      else byId.set(axis.id, { label: axis.label, scores: [axis.score] });
    }
  }
  return [...byId].map(([id, { label, scores }]) => ({ id, label, score: Math.round(mean(scores)) }));
}

/** The queues of `order` (kept in that order) that occur among the matches. */
export function modesPresent(matches: readonly MatchSummary[], order: readonly string[]): string[] {
  const seen = new Set(matches.map((m) => m.mode));
  return order.filter((mode) => seen.has(mode));
}

// ---- the five home metrics ------------------------------------------------------

export type MetricId = "csPerMin" | "kp" | "visionPerMin" | "kda" | "goldPerMin";
export const HOME_METRICS: readonly MetricId[] = ["csPerMin", "kp", "visionPerMin", "kda", "goldPerMin"];

/** The last games compared with all the earlier ones. */
export const RECENT_WINDOW = 10;
/** Fewer earlier games than this give no comparison. */
export const MIN_EARLIER = 3;

/** Kill participation as a percentage: the site sends either a fraction or a percentage. */
export function kpPercent(kp: number): number {
  return kp <= 1 ? kp * 100 : kp;
}

export function gameMinutes(match: MatchSummary): number {
  return Math.max(1, match.duration / 60);
}

export function metricValue(match: MatchSummary, metric: MetricId): number {
  const minutes = gameMinutes(match);
  switch (metric) {
    case "csPerMin":
      return match.cs / minutes;
    case "kp":
      return kpPercent(match.kp);
    case "visionPerMin":
      return match.vision / minutes;
    case "kda":
      return (match.k + match.a) / Math.max(1, match.d);
    case "goldPerMin":
      return match.gold / minutes;
  }
}

export interface MetricSeries {
  /** One value per game, oldest first. */
  series: number[];
  /** Mean of the last ten values. */
  value: number;
  /** Last ten against all earlier ones; null with fewer than three earlier. */
  delta: number | null;
}

export function metricSeries(matches: readonly MatchSummary[]): Record<MetricId, MetricSeries> {
  const oldestFirst = sortMatches(matches).reverse();
  const out = {} as Record<MetricId, MetricSeries>;
  for (const metric of HOME_METRICS) {
    const series = oldestFirst.map((m) => metricValue(m, metric));
    const cut = Math.max(0, series.length - RECENT_WINDOW);
    const recent = series.slice(cut);
    const earlier = series.slice(0, cut);
    const value = mean(recent);
    out[metric] = { series, value, delta: earlier.length >= MIN_EARLIER ? value - mean(earlier) : null };
  }
  return out;
}

// ---- the game that just ended -----------------------------------------------------

/** How much earlier than the given moment a match may have ended and still count. */
export const MATCH_AFTER_MARGIN_MS = 600_000;

/** The newest match that ended at or after `time` minus ten minutes. */
export function matchAfter(matches: readonly MatchSummary[], time: number): MatchSummary | null {
  return sortMatches(matches).find((m) => m.endedAt >= time - MATCH_AFTER_MARGIN_MS) ?? null;
}
