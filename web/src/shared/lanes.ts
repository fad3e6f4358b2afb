// The live game seen from the player's side, lane by lane: the snapshot built
// from the game's all-game-data document, the lane maps that correct it, and
// the ordering of both teams' players for the loading screen. Pure: no React,
// no storage, no clock.
import type { Position } from "./game-data";
import { isObject, objects, type Loose } from "./match-list";
import { POSITIONS } from "./scores";

export type Side = "ally" | "enemy";
export const SIDES: readonly Side[] = ["ally", "enemy"];

/** The game's position texts (and the League client's lineup texts). */
const GAME_POSITIONS: Readonly<Record<string, Position>> = {
  TOP: "top",
  JUNGLE: "jungle",
  MIDDLE: "mid",
  BOTTOM: "adc",
  UTILITY: "support",
};

/** Our position of a game position text, or null. */
export function gamePosition(text: unknown): Position | null {
  if (typeof text !== "string") return null;
  const upper = text.trim().toUpperCase();
  return Object.hasOwn(GAME_POSITIONS, upper) ? GAME_POSITIONS[upper] : null;
}

export function isPosition(value: unknown): value is Position {
  return typeof value === "string" && (POSITIONS as readonly string[]).includes(value);
}

/** Modes whose lanes may be corrected even though the game gives no positions. */
export const MOVABLE_MODES: readonly string[] = ["CLASSIC", "SWIFTPLAY", "PRACTICETOOL"];

export interface LivePlayer {
  champion: string | null;
  riotId: string | null;
  level: number;
  kills: number;
  deaths: number;
  assists: number;
  cs: number;
  vision: number;
  itemGold: number;
  items: number[];
  dead: boolean;
  respawn: number;
  isMe: boolean;
}

export interface LaneRow {
  role: Position | null;
  ally: LivePlayer | null;
  enemy: LivePlayer | null;
}

export interface SideSums {
  ally: number;
  enemy: number;
}

export interface LiveSnapshot {
  time: number;
  mode: string;
  me: LivePlayer | null;
  myRole: Position | null;
  lanes: LaneRow[];
  kills: SideSums;
  itemGold: SideSums;
}

/** One side's lanes: position → champion id. */
export type SideMap = Partial<Record<Position, string>>;

export interface LaneCorrections {
  ally: SideMap | null;
  enemy: SideMap | null;
}

// ---- the snapshot ------------------------------------------------------------

const finite = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const str = (v: unknown): string => (typeof v === "string" ? v : "");
const same = (a: string, b: string): boolean => a !== "" && a.trim().toLowerCase() === b.trim().toLowerCase();

const DISPLAY_PREFIX = "game_character_displayname_";

/** The champion id of a live player, or null. */
export function liveChampionId(player: Loose): string | null {
  const raw = str(player.rawChampionName);
  const at = raw.indexOf(DISPLAY_PREFIX);
  if (at >= 0) {
    const word = raw.slice(at + DISPLAY_PREFIX.length).split(/[^A-Za-z0-9_]/)[0];
    if (word) return word;
  }
  const name = str(player.championName).replace(/[^A-Za-z]/g, "");
  return name === "" ? null : name;
}

function itemsOf(player: Loose): { ids: number[]; gold: number } {
  let gold = 0;
  const ids: number[] = [];
  for (const item of objects(player.items)) {
    const count = finite(item.count);
    gold += finite(item.price) * (count < 1 ? 1 : count);
    const id = finite(item.itemID);
    if (id > 0) ids.push(id);
  }
  return { ids, gold };
}

function livePlayer(raw: Loose, isMe: boolean): LivePlayer {
  const scores = isObject(raw.scores) ? raw.scores : {};
  const { ids, gold } = itemsOf(raw);
  const level = finite(raw.level);
  return {
    champion: liveChampionId(raw),
    riotId: typeof raw.riotId === "string" && raw.riotId !== "" ? raw.riotId : null,
    level: level > 0 ? level : 1,
    kills: finite(scores.kills),
    deaths: finite(scores.deaths),
    assists: finite(scores.assists),
    cs: finite(scores.creepScore),
    vision: finite(scores.wardScore),
    itemGold: gold,
    items: ids,
    dead: raw.isDead === true,
    respawn: Math.max(0, Math.round(finite(raw.respawnTimer))),
    isMe,
  };
}

/** Where the active player is among the game's players, or -1. */
export function findMe(players: Loose[], active: Loose): number {
  const riotId = str(active.riotId);
  const summoner = str(active.summonerName);
  const gameName = riotId.split("#")[0];
  const tests: Array<(p: Loose) => boolean> = [
    (p) => same(str(p.riotId), riotId),
    (p) => same(str(p.summonerName), summoner),
    (p) => same(str(p.riotIdGameName), gameName),
  ];
  for (const test of tests) {
    const i = players.findIndex(test);
    if (i >= 0) return i;
  }
  return -1;
}

const sum = (players: LivePlayer[], pick: (p: LivePlayer) => number) => players.reduce((t, p) => t + pick(p), 0);

export function liveSnapshot(doc: unknown): LiveSnapshot {
  const d: Loose = isObject(doc) ? doc : {};
  const raw = objects(d.allPlayers);
  const meAt = findMe(raw, isObject(d.activePlayer) ? d.activePlayer : {});
  const myTeam = meAt >= 0 ? str(raw[meAt].team) : "ORDER";
  const players = raw.map((p, i) => ({
    player: livePlayer(p, i === meAt),
    ally: str(p.team) === myTeam,
    position: gamePosition(p.position),
  }));
  const allies = players.filter((p) => p.ally);
  const enemies = players.filter((p) => !p.ally);

  let lanes: LaneRow[];
  if (players.some((p) => p.position !== null)) {
    lanes = POSITIONS.map((role) => ({
      role,
      ally: allies.find((p) => p.position === role)?.player ?? null,
      enemy: enemies.find((p) => p.position === role)?.player ?? null,
    })).filter((row) => row.ally || row.enemy);
  } else {
    lanes = Array.from({ length: Math.max(allies.length, enemies.length) }, (_, i) => ({
      role: null,
      ally: allies[i]?.player ?? null,
      enemy: enemies[i]?.player ?? null,
    }));
  }

  const gameData = isObject(d.gameData) ? d.gameData : {};
  const allyPlayers = allies.map((p) => p.player);
  const enemyPlayers = enemies.map((p) => p.player);
  return {
    time: Math.max(0, Math.round(finite(gameData.gameTime))),
    mode: str(gameData.gameMode),
    me: meAt >= 0 ? players[meAt].player : null,
    myRole: meAt >= 0 ? players[meAt].position : null,
    lanes,
    kills: { ally: sum(allyPlayers, (p) => p.kills), enemy: sum(enemyPlayers, (p) => p.kills) },
    itemGold: { ally: sum(allyPlayers, (p) => p.itemGold), enemy: sum(enemyPlayers, (p) => p.itemGold) },
  };
}

/** The champions of both sides in the lanes, sorted: which game the corrections belong to. */
export function gameKey(snapshot: LiveSnapshot): string {
  const ids: string[] = [];
  for (const row of snapshot.lanes) {
    for (const p of [row.ally, row.enemy]) if (p?.champion) ids.push(p.champion);
  }
  return ids.sort().join(",");
}

/** True when no row of the snapshot has a position. */
export function withoutPositions(snapshot: LiveSnapshot): boolean {
  return snapshot.lanes.every((row) => row.role === null);
}

// ---- side maps -----------------------------------------------------------------

export function positionOf(map: SideMap | null | undefined, champion: string): Position | null {
  if (!map) return null;
  return POSITIONS.find((p) => {
    const held = map[p];
    return held !== undefined && same(held, champion);
  }) ?? null;
}

/** Puts the champion on the position; whoever held it takes the champion's former place. */
export function moveChampion(map: SideMap, champion: string, position: Position): SideMap {
  const held = map[position];
  if (held !== undefined && same(held, champion)) return map;
  const next: SideMap = { ...map };
  const former = positionOf(map, champion);
  next[position] = champion;
  if (former) {
    if (held !== undefined) next[former] = held;
    else delete next[former];
  }
  return next;
}

/** The side's map as the lanes show it: rows with a position and a champion. */
export function sideMapOf(snapshot: LiveSnapshot, side: Side): SideMap {
  const map: SideMap = {};
  for (const row of snapshot.lanes) {
    const champion = row[side]?.champion;
    if (row.role && champion) map[row.role] = champion;
  }
  return map;
}

/** A side map read from outside (storage, the site): only positions holding a text. */
export function readSideMap(raw: unknown): SideMap | null {
  if (!isObject(raw)) return null;
  const map: SideMap = {};
  for (const p of POSITIONS) if (typeof raw[p] === "string" && raw[p] !== "") map[p] = raw[p] as string;
  return map;
}

function placeSide(rows: LaneRow[], side: Side, map: SideMap | null): Map<Position, LivePlayer> | null {
  const entries = rows.filter((r) => r[side] !== null).map((r) => ({ player: r[side] as LivePlayer, role: r.role }));
  if (entries.length > POSITIONS.length) return null;
  if (!map && entries.some((e) => e.role === null)) return null;
  const placed = new Map<Position, LivePlayer>();
  const rest: typeof entries = [];
  for (const e of entries) {
    const wanted = e.player.champion ? positionOf(map, e.player.champion) : null;
    if (wanted && !placed.has(wanted)) placed.set(wanted, e.player);
    else rest.push(e);
  }
  const last: LivePlayer[] = [];
  for (const e of rest) {
    if (e.role && !placed.has(e.role)) placed.set(e.role, e.player);
    else last.push(e.player);
  }
  for (const player of last) {
    const free = POSITIONS.find((p) => !placed.has(p));
    if (free) placed.set(free, player);
  }
  return placed;
}

/** The snapshot with its lanes following the maps, or the snapshot itself when a side cannot be placed. */
export function reassignLanes(snapshot: LiveSnapshot, corrections: LaneCorrections): LiveSnapshot {
  const ally = placeSide(snapshot.lanes, "ally", corrections.ally);
  const enemy = placeSide(snapshot.lanes, "enemy", corrections.enemy);
  if (!ally || !enemy) return snapshot;
  const lanes = POSITIONS.map((role) => ({ role, ally: ally.get(role) ?? null, enemy: enemy.get(role) ?? null }))
    .filter((row) => row.ally || row.enemy);
  const mine = lanes.find((row) => row.ally?.isMe);
  return { ...snapshot, lanes, myRole: mine ? mine.role : snapshot.myRole };
}

// ---- both teams for the loading screen -------------------------------------------

export interface TeamPlayer {
  team: number;
  championKey: number;
  role: string | null;
}

export interface LineupMember {
  championId: number | null;
  position: string | null;
}

export interface Lineup {
  teamOne: LineupMember[];
  teamTwo: LineupMember[];
}

const TEAM_SIZE = 5;

/** Order of a position, our name or the game's; -1 for anything else. */
function positionRank(text: string | null | undefined): number {
  if (isPosition(text)) return POSITIONS.indexOf(text);
  const p = gamePosition(text);
  return p ? POSITIONS.indexOf(p) : -1;
}

function byPositionWhenAll<T>(list: readonly T[], roleOf: (x: T) => string | null | undefined): T[] {
  const ranks = list.map((x) => positionRank(roleOf(x)));
  if (ranks.some((r) => r < 0)) return [...list];
  return list.map((x, i) => ({ x, r: ranks[i] })).sort((a, b) => a.r - b.r).map((e) => e.x);
}

function fiveSlots<T>(list: ReadonlyArray<T | null>): Array<T | null> {
  return Array.from({ length: TEAM_SIZE }, (_, i) => list[i] ?? null);
}

/** Ten slots, five per team, in the lineup's team order when there is a lineup. */
export function orderPlayers<P extends TeamPlayer>(players: readonly P[], lineup: Lineup | null | undefined): Array<P | null> {
  const teamOf = (team: number) => players.filter((p) => p.team === team);
  const members = lineup ? [...lineup.teamOne, ...lineup.teamTwo] : [];
  if (!lineup || members.length === 0) {
    return [0, 1].flatMap((team) => fiveSlots(byPositionWhenAll(teamOf(team), (p) => p.role)));
  }
  const keysOf = (team: number) => new Set(teamOf(team).map((p) => p.championKey));
  const count = (team: number) => {
    const keys = keysOf(team);
    return lineup.teamOne.filter((m) => m.championId !== null && keys.has(m.championId)).length;
  };
  const oneTeam = count(1) > count(0) ? 1 : 0;
  const out: Array<P | null> = [];
  for (const [list, team] of [[lineup.teamOne, oneTeam], [lineup.teamTwo, 1 - oneTeam]] as const) {
    const free = teamOf(team);
    const taken = new Set<P>();
    const slots = byPositionWhenAll(list, (m) => m.position).map((m) => {
      const found = free.find((p) => !taken.has(p) && p.championKey === m.championId) ?? null;
      if (found) taken.add(found);
      return found;
    });
    out.push(...fiveSlots(slots));
  }
  return out;
}
