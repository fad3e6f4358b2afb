// The full record of one game as the site sends it, read with defaults so
// that a missing field shows as 0, a blank slot or a hidden section.
import { isObject, normaliseMatch, num, numbers, objects, text, type AxisScore, type Loose, type MatchSummary } from "../../shared/match-list";

export interface DetailPlayer {
  champ: string;
  level: number;
  spells: string[];
  name: string;
  tag: string;
  keystone: string;
  k: number;
  d: number;
  a: number;
  dmg: number;
  gold: number;
  cs: number;
  vision: number;
  items: number[];
  indexRank: number;
  performanceScore: number;
  isMe: boolean;
  role: string;
  axes: AxisScore[];
}

export interface DetailTeam {
  win: boolean;
  side: string;
  kills: number;
  gold: number;
  players: DetailPlayer[];
}

export interface Objective {
  second: number;
  team: number;
  kind: string;
  sub: string;
}

export type SeriesKind = "gold" | "xp" | "cs";

export interface GameSeries {
  t: number[];
  gold: number[][];
  xp: number[][];
  cs: number[][];
  objectives: Objective[];
}

export interface Purchase {
  item: number;
  cost: number;
  seconds: number;
  kind: string;
  visit: number | null;
}

export interface GameRunes {
  primaryStyle: number;
  subStyle: number;
  primaryIds: number[];
  secondaryIds: number[];
  shards: number[];
}

export interface MatchDetail {
  teams: DetailTeam[];
  series: GameSeries | null;
  purchases: Purchase[];
  skillOrder: string[];
  runes: GameRunes | null;
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.map(text) : [];
}

function seriesList(value: unknown): number[][] {
  return Array.isArray(value) ? value.map(numbers) : [];
}

function player(raw: Loose): DetailPlayer {
  const match = normaliseMatch({ index: raw.index });
  return {
    champ: text(raw.champ),
    level: num(raw.level),
    spells: texts(raw.spells),
    name: text(raw.name),
    tag: text(raw.tag),
    keystone: text(raw.keystone),
    k: num(raw.k),
    d: num(raw.d),
    a: num(raw.a),
    dmg: num(raw.dmg),
    gold: num(raw.gold),
    cs: num(raw.cs),
    vision: num(raw.vision),
    items: numbers(raw.items),
    indexRank: num(raw.indexRank),
    performanceScore: num(raw.performanceScore),
    isMe: raw.isMe === true,
    role: text(raw.role),
    axes: match?.index.axes ?? [],
  };
}

function team(raw: Loose): DetailTeam {
  return {
    win: raw.win === true,
    side: text(raw.side),
    kills: num(raw.kills),
    gold: num(raw.gold),
    players: objects(raw.players).map(player),
  };
}

function series(raw: unknown): GameSeries | null {
  if (!isObject(raw)) return null;
  return {
    t: numbers(raw.t),
    gold: seriesList(raw.gold),
    xp: seriesList(raw.xp),
    cs: seriesList(raw.cs),
    objectives: objects(raw.objectives).map((o) => ({ second: num(o.second), team: num(o.team), kind: text(o.kind), sub: text(o.sub) })),
  };
}

function runes(raw: unknown): GameRunes | null {
  if (!isObject(raw)) return null;
  return {
    primaryStyle: num(raw.primaryStyle),
    subStyle: num(raw.subStyle),
    primaryIds: numbers(raw.primaryIds),
    secondaryIds: numbers(raw.secondaryIds),
    shards: numbers(raw.shards),
  };
}

export function readDetail(raw: unknown): MatchDetail | null {
  if (!isObject(raw)) return null;
  return {
    teams: objects(raw.teams).map(team),
    series: series(raw.series),
    purchases: objects(raw.purchases).map((p) => ({
      item: num(p.item),
      cost: num(p.cost),
      seconds: num(p.seconds),
      kind: text(p.kind),
      visit: typeof p.visit === "number" && Number.isFinite(p.visit) ? p.visit : null,
    })),
    skillOrder: texts(raw.skillOrder),
    runes: runes(raw.runes),
  };
}

/** The "ok" answer of the detail request: the game and its full record. */
export function readDetailAnswer(answer: unknown): { match: MatchSummary | null; detail: MatchDetail | null } {
  const a = isObject(answer) ? answer : {};
  return { match: normaliseMatch(a.match), detail: readDetail(a.detail) };
}

/** The followed player's team index (0 when the record does not say). */
export function myTeamIndex(detail: MatchDetail): number {
  const i = detail.teams.findIndex((t) => t.players.some((p) => p.isMe));
  return i < 0 ? 0 : i;
}

export function findMe(detail: MatchDetail): DetailPlayer | null {
  for (const t of detail.teams) for (const p of t.players) if (p.isMe) return p;
  return null;
}

export function isBlueSide(side: string): boolean {
  return side === "Bleue";
}
