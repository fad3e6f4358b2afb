// Pure rules of the matchups view: skill levels, reading the site's boards,
// the easiest and hardest opponents, the map's coordinates, the two tables of
// "Mon champion", the counter picks and the player's own record.
import { fixed } from "../player/format";
import { isObject, num, objects, text, type MatchSummary } from "../../shared/match-list";
import { fill, textOf, translateRank, type Lang, type TextPair } from "../../shared/texts";

export type MatchupLevelId = "all" | "low" | "mid" | "high";

export interface MatchupLevel {
  id: MatchupLevelId;
  label: TextPair;
  ranks: readonly string[];
}

export const MATCHUP_LEVELS: readonly MatchupLevel[] = [
  { id: "all", label: { fr: "Tous les rangs", en: "All ranks" }, ranks: [] },
  { id: "low", label: { fr: "Fer à Or", en: "Iron to Gold" }, ranks: ["Fer", "Bronze", "Argent", "Or"] },
  { id: "mid", label: { fr: "Platine à Diamant", en: "Platinum to Diamond" }, ranks: ["Platine", "Émeraude", "Diamant"] },
  { id: "high", label: { fr: "Maître et plus", en: "Master and above" }, ranks: ["Maître"] },
];

export function levelOf(rank: string | null): MatchupLevel {
  return MATCHUP_LEVELS.find((l) => rank !== null && l.ranks.includes(rank)) ?? MATCHUP_LEVELS[0];
}

const FIGURES_OF: TextPair = { fr: "{}, chiffres {}", en: "{}, {} figures" };

/** The board's level label: a rank measured with others names both. */
export function levelLabel(rank: string | null, lang: Lang): string {
  const level = levelOf(rank);
  const label = textOf(level.label, lang);
  return rank !== null && level.ranks.length > 1 ? fill(textOf(FIGURES_OF, lang), translateRank(rank, lang), label) : label;
}

/** The query of the board request; `niveau` only for a level other than all. */
export function boardQuery(champion: string, role: string | null, rank: string | null): Record<string, string> {
  const query: Record<string, string> = { champion };
  if (role) query.role = role;
  const level = levelOf(rank).id;
  if (level !== "all") query.niveau = level;
  return query;
}

// ---- the board -----------------------------------------------------------------

export type Verdict = "favorable" | "even" | "hard";

export interface MatchupRow {
  id: string;
  win: number;
  gap: number;
  games: number;
  share: number;
  verdict: Verdict;
}

export interface MatchupBoard {
  champion: string;
  role: string;
  roles: string[];
  patches: string[];
  games: number;
  base: number;
  levels: boolean;
  rows: MatchupRow[];
}

const VERDICTS: readonly Verdict[] = ["favorable", "even", "hard"];

/** The board of an "ok" answer, rows in the site's order; rows without an id are dropped. */
export function readBoard(answer: unknown): MatchupBoard | null {
  if (!isObject(answer) || answer.status !== "ok") return null;
  const rows = objects(answer.rows)
    .filter((r) => typeof r.id === "string" && r.id !== "")
    .map((r) => ({
      id: text(r.id),
      win: num(r.win),
      gap: num(r.gap),
      games: num(r.games),
      share: num(r.share),
      verdict: (VERDICTS as readonly unknown[]).includes(r.verdict) ? (r.verdict as Verdict) : "even",
    }));
  return {
    champion: text(answer.champion),
    role: text(answer.role),
    roles: objects(answer.roles).map((r) => text(r.role)).filter((r) => r !== ""),
    patches: Array.isArray(answer.patches) ? answer.patches.filter((p): p is string => typeof p === "string") : [],
    games: num(answer.games),
    base: num(answer.base),
    levels: answer.levels === true,
    rows,
  };
}

export const SOLID_GAMES = 20;

/** Easiest first row and hardest last row among the solid ones (all rows when none is). */
export function easiestAndHardest(rows: readonly MatchupRow[]): { easiest: MatchupRow; hardest: MatchupRow } | null {
  const solid = rows.filter((r) => r.games >= SOLID_GAMES);
  const pool = solid.length > 0 ? solid : rows;
  if (pool.length === 0) return null;
  return { easiest: pool[0], hardest: pool[pool.length - 1] };
}

/** Where a row sits on the map, in % of its width and height. */
export function mapPlaces(rows: readonly MatchupRow[]): Array<{ row: MatchupRow; left: number; top: number }> {
  const s = Math.max(4, ...rows.map((r) => Math.abs(r.gap)));
  const c = Math.max(0.1, ...rows.map((r) => Math.sqrt(Math.max(0, r.share))));
  return rows.map((row) => ({
    row,
    left: 50 + (row.gap / s) * 46,
    top: 90 - (Math.sqrt(Math.max(0, row.share)) / c) * 78,
  }));
}

/** "+2.5", "−1.0", "0.0" in the language's format. */
export function gapText(gap: number, lang: Lang): string {
  const sign = gap > 0 ? "+" : gap < 0 ? "−" : "";
  return sign + oneDecimal(Math.abs(gap), lang);
}

/** A number with exactly one decimal, in the language's format. */
export const oneDecimal = (value: number, lang: Lang): string => fixed(lang, value, 1);

/** The two tables of "Mon champion": edge in the site's order, struggle hardest first. */
export function mineTables(rows: readonly MatchupRow[], filter: string, nameOf: (id: string) => string): { edge: MatchupRow[]; struggle: MatchupRow[] } {
  const wanted = filter.trim().toLowerCase();
  const kept = wanted ? rows.filter((r) => nameOf(r.id).toLowerCase().includes(wanted)) : [...rows];
  return {
    edge: kept.filter((r) => r.gap > 0),
    struggle: kept.filter((r) => r.gap <= 0).sort((a, b) => a.gap - b.gap),
  };
}

/** The picks against the countered champion: best first, seen from the pick's side. */
export function counterPicks(rows: readonly MatchupRow[]): MatchupRow[] {
  return [...rows].sort((a, b) => a.gap - b.gap).map((r) => ({ ...r, win: 100 - r.win, gap: -r.gap }));
}

/** "s" for a count above 1 in French, for any count but 1 in English. */
export function plural(count: number, lang: Lang): string {
  return (lang === "fr" ? count > 1 : count !== 1) ? "s" : "";
}

// ---- the player's own games --------------------------------------------------------

export interface OwnRecord {
  wins: number;
  losses: number;
}

/** Wins and losses per opponent, over the player's games with this champion and position. */
export function ownRecords(matches: readonly MatchSummary[], champion: string, role: string): Map<string, OwnRecord> {
  const out = new Map<string, OwnRecord>();
  for (const m of matches) {
    if (m.champ !== champion || m.role !== role || !m.opponent) continue;
    const r = out.get(m.opponent) ?? { wins: 0, losses: 0 };
    if (m.win) r.wins++;
    else r.losses++;
    out.set(m.opponent, r);
  }
  return out;
}

// ---- one matchup --------------------------------------------------------------------

export interface LaneBucket {
  win: number;
  games: number;
}

export interface MatchupDetail {
  win: number;
  games: number;
  margin: number;
  usual: number | null;
  lane: { share: number; ahead: LaneBucket | null; even: LaneBucket | null; behind: LaneBucket | null } | null;
}

function bucket(value: unknown): LaneBucket | null {
  return isObject(value) ? { win: num(value.win), games: num(value.games) } : null;
}

export function readDetail(answer: unknown): MatchupDetail | null {
  if (!isObject(answer) || answer.status !== "ok") return null;
  const lane = isObject(answer.lane)
    ? { share: num(answer.lane.share), ahead: bucket(answer.lane.ahead), even: bucket(answer.lane.even), behind: bucket(answer.lane.behind) }
    : null;
  return {
    win: num(answer.win),
    games: num(answer.games),
    margin: num(answer.margin),
    usual: typeof answer.usual === "number" && Number.isFinite(answer.usual) ? answer.usual : null,
    lane,
  };
}

/** The win colour when the usual rate is known and met, else ice. */
export const beatsUsual = (d: MatchupDetail): boolean => d.usual !== null && d.win >= d.usual;
