// The tier list and the champion page as the site sends them, read with
// defaults, and the choices the view makes over them (order, search, side lists).
import { isObject, num, numbers, objects, text, type Loose } from "../../shared/match-list";

export const RANK_GROUPS = ["Tous", "Challenger", "Maître+", "Diamant+", "Émeraude+", "Platine+", "Or+", "Argent+", "Bronze", "Fer"] as const;
export const DEFAULT_RANK_GROUP = "Tous";

export const TIERS = ["S+", "S", "A", "B", "C", "D"] as const;
export type Tier = (typeof TIERS)[number];

export interface TierRow {
  id: string;
  name: string;
  role: string;
  tier: string;
  score: number;
  win: number;
  delta: number;
  pick: number;
  ban: number;
  games: number;
}

export interface TierList {
  matches: number;
  patches: string[];
  rows: TierRow[];
}

export function readTierRow(r: Loose): TierRow {
  return {
    id: text(r.id),
    name: text(r.name),
    role: text(r.role),
    tier: text(r.tier),
    score: num(r.score),
    win: num(r.win),
    delta: num(r.delta),
    pick: num(r.pick),
    ban: num(r.ban),
    games: num(r.games),
  };
}

export function readTierList(answer: unknown): TierList {
  const a = isObject(answer) ? answer : {};
  return {
    matches: num(a.matches),
    patches: Array.isArray(a.patches) ? a.patches.filter((p): p is string => typeof p === "string") : [],
    rows: objects(a.rows).map(readTierRow).filter((r) => r.id !== ""),
  };
}

/** Case-blind substring of the name or the id; an empty query keeps every row. */
export function matchesSearch(row: TierRow, query: string): boolean {
  const q = query.trim().toLowerCase();
  return q === "" || row.name.toLowerCase().includes(q) || row.id.toLowerCase().includes(q);
}

/**
 * Grouped: by tier (best first), then by score. A tier outside the known
 * ones finds no place in the list and so comes before "S+".
 */
export function sortTierRows(rows: readonly TierRow[], grouped: boolean): TierRow[] {
  const rank = (tier: string) => (TIERS as readonly string[]).indexOf(tier);
  return [...rows].sort((x, y) => (grouped ? rank(x.tier) - rank(y.tier) : 0) || y.score - x.score);
}

/** The rows shown: those passing the search, in the chosen order. */
export function visibleRows(rows: readonly TierRow[], query: string, grouped: boolean): TierRow[] {
  return sortTierRows(rows.filter((r) => matchesSearch(r, query)), grouped);
}

/** Rows per tier, for the group headers. */
export function tierCounts(rows: readonly TierRow[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const r of rows) counts.set(r.tier, (counts.get(r.tier) ?? 0) + 1);
  return counts;
}

// ---- the champion page ----------------------------------------------------------

export interface RunePageOfBuild {
  primary: number;
  secondary: number;
  primaryIds: number[];
  secondaryIds: number[];
  shards: number[];
}

export interface BuildVariant {
  share: number;
  games: number;
  win: number;
  items: number[];
  boots: number;
  skillOrder: string[];
  runePage: RunePageOfBuild;
}

export interface FiguresOf<T> {
  value: T;
  games: number;
  win: number;
}

export interface SlotOption {
  id: number;
  win: number;
}

export interface ChampionEntry {
  id: string;
  win: number;
  games: number;
}

export interface ChampionPage {
  row: TierRow | null;
  position: number;
  total: number;
  roles: string[];
  variants: BuildVariant[];
  spells: FiguresOf<number[]> | null;
  starts: FiguresOf<number[]> | null;
  slots: { fourth: SlotOption[]; fifth: SlotOption[]; sixth: SlotOption[] };
  strong: ChampionEntry[];
  weak: ChampionEntry[];
  synergy: ChampionEntry[];
}

function figures(raw: unknown, key: "ids" | "items"): FiguresOf<number[]> | null {
  if (!isObject(raw)) return null;
  return { value: numbers(raw[key]), games: num(raw.games), win: num(raw.win) };
}

function entries(raw: unknown): ChampionEntry[] {
  return objects(raw)
    .map((e) => ({ id: text(e.id), win: num(e.win), games: num(e.games) }))
    .filter((e) => e.id !== "");
}

function slot(raw: unknown): SlotOption[] {
  return objects(raw).map((o) => ({ id: num(o.id), win: num(o.win) }));
}

function treeId(raw: unknown): number {
  return isObject(raw) ? num(raw.id) : 0;
}

export function readChampionPage(answer: unknown): ChampionPage {
  const a = isObject(answer) ? answer : {};
  const build = isObject(a.build) ? a.build : {};
  const slots = isObject(build.slots) ? build.slots : {};
  return {
    row: isObject(a.row) ? readTierRow(a.row) : null,
    position: num(a.position),
    total: num(a.total),
    roles: objects(a.roles).map((r) => text(r.role)).filter((r) => r !== ""),
    variants: objects(a.variants).map((v) => {
      const page = isObject(v.runePage) ? v.runePage : {};
      return {
        share: num(v.share),
        games: num(v.games),
        win: num(v.win),
        items: numbers(v.items),
        boots: num(v.boots),
        skillOrder: Array.isArray(v.skillOrder) ? v.skillOrder.map(text) : [],
        runePage: {
          primary: treeId(page.primary),
          secondary: treeId(page.secondary),
          primaryIds: numbers(page.primaryIds),
          secondaryIds: numbers(page.secondaryIds),
          shards: numbers(page.shards),
        },
      };
    }),
    spells: figures(build.spells, "ids"),
    starts: figures(build.starts, "items"),
    slots: { fourth: slot(slots.fourth), fifth: slot(slots.fifth), sixth: slot(slots.sixth) },
    strong: entries(a.strong),
    weak: entries(a.weak),
    synergy: entries(a.synergy),
  };
}

/** The role the page shows: the chosen one, else the row's, else the first offered. */
export function shownRole(chosen: string | null | undefined, page: ChampionPage | null): string | null {
  return chosen || page?.row?.role || page?.roles[0] || null;
}

const SIDE_LIST_MAX = 6;
const SYNERGY_MAX = 5;

export interface SideLists {
  strong: ChampionEntry[];
  weak: ChampionEntry[];
  synergy: ChampionEntry[];
}

/** Strong and weak around the champion's own win rate; both empty without it. */
export function sideLists(page: ChampionPage): SideLists {
  const own = page.row?.win;
  return {
    strong: own === undefined ? [] : page.strong.filter((e) => e.win > own).slice(0, SIDE_LIST_MAX),
    weak: own === undefined ? [] : page.weak.filter((e) => e.win < own).slice(0, SIDE_LIST_MAX),
    synergy: page.synergy.slice(0, SYNERGY_MAX),
  };
}
