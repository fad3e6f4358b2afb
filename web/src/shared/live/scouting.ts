// What the site tells about the ten players of a running game (game lookup and
// scouting answers), the stored forms, the lane matchups of a running game and
// the query of its draft estimate. Pure.
import type { Position } from "../game-data";
import type { LaneRow, Lineup, LineupMember } from "../lanes";
import { isObject, objects, type Loose } from "../match-list";

export interface ScoutPlayer {
  team: number;
  isMe: boolean;
  championKey: number;
  bot: boolean;
  riotId: string | null;
  mastery: { points: number; level: number | null } | null;
  intel: Loose | null;
  solo: { rankLabel: string; lp: number | null; wins: number; losses: number } | null;
  spells: unknown[];
  role: string | null;
  /** A placeholder for a champion the site does not show yet. */
  pending?: boolean;
  [field: string]: unknown;
}

export interface LookupGame {
  partial: boolean;
  players: ScoutPlayer[];
  /** Scouting answers only. */
  gameId: string | null;
  twoTeams: boolean;
  [field: string]: unknown;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

/** A count the site gives (games, wins, points…): a whole number, zero or more; anything else is missing. */
export function siteCount(v: unknown): number | null {
  return typeof v === "number" && Number.isInteger(v) && v >= 0 ? v : null;
}

/**
 * The analysis of a player with its out-of-range numbers left out: wins on the
 * champion that are not counts or exceed its games, a negative count, a score
 * off the 0–100 scale.
 */
export function readIntel(raw: unknown): Loose | null {
  if (!isObject(raw)) return null;
  const intel: Loose = { ...raw };
  const games = siteCount(intel.champGames);
  const wins = siteCount(intel.champWins);
  if (games === null || wins === null || wins > games) {
    delete intel.champGames;
    delete intel.champWins;
  }
  if ("games" in intel && siteCount(intel.games) === null) delete intel.games;
  if ("score" in intel && !(typeof intel.score === "number" && intel.score >= 0 && intel.score <= 100)) delete intel.score;
  return intel;
}

export function readScoutPlayer(raw: Loose): ScoutPlayer {
  const points = isObject(raw.mastery) ? siteCount(raw.mastery.points) : null;
  const mastery = isObject(raw.mastery) && points !== null ? { points, level: siteCount(raw.mastery.level) } : null;
  // A season record with a count out of range is no record: 0 games, shown as missing.
  const wins = isObject(raw.solo) ? siteCount(raw.solo.wins) : null;
  const losses = isObject(raw.solo) ? siteCount(raw.solo.losses) : null;
  const record = wins !== null && losses !== null ? { wins, losses } : { wins: 0, losses: 0 };
  const solo = isObject(raw.solo)
    ? { rankLabel: typeof raw.solo.rankLabel === "string" ? raw.solo.rankLabel : "", lp: siteCount(raw.solo.lp), ...record }
    : null;
  return {
    ...raw,
    team: num(raw.team) === 1 ? 1 : 0,
    isMe: raw.isMe === true,
    championKey: num(raw.championKey),
    bot: raw.bot === true,
    riotId: textOrNull(raw.riotId),
    mastery,
    intel: readIntel(raw.intel),
    solo,
    spells: Array.isArray(raw.spells) ? raw.spells : [],
    role: textOrNull(raw.role),
  };
}

/** The `game` of a lookup or scouting answer, or null when it holds none. */
export function readLookupGame(raw: unknown): LookupGame | null {
  if (!isObject(raw)) return null;
  const id = raw.gameId;
  return {
    ...raw,
    partial: raw.partial === true,
    players: objects(raw.players).map(readScoutPlayer),
    gameId: typeof id === "number" && Number.isFinite(id) ? String(id) : textOrNull(id),
    twoTeams: raw.twoTeams === true,
  };
}

/** The team of the player marked as me; 0 when none is. */
export function myScoutTeam(players: readonly ScoutPlayer[]): number {
  return players.find((p) => p.isMe)?.team ?? 0;
}

/** A lineup with at least one team member, read from the League client's answer. */
export function readLineup(raw: unknown): (Lineup & { queueId: number | null }) | null {
  if (!isObject(raw)) return null;
  const members = (list: unknown): LineupMember[] =>
    objects(list).map((m) => ({
      championId: typeof m.championId === "number" && Number.isFinite(m.championId) ? m.championId : null,
      position: typeof m.position === "string" ? m.position : null,
    }));
  const teamOne = members(raw.teamOne);
  const teamTwo = members(raw.teamTwo);
  if (teamOne.length === 0 && teamTwo.length === 0) return null;
  const q = raw.queueId;
  return { teamOne, teamTwo, queueId: typeof q === "number" && Number.isFinite(q) ? q : null };
}

// ---- scouting retries and stored records ------------------------------------------------

export const SCOUT_DELAYS_S = [2, 3, 4, 6, 10, 15] as const;
export const SCOUT_PARTIAL_DELAYS_S = [6, 10, 15, 20] as const;
export const SCOUT_ATTEMPTS = 16;

/** Wait before retry n (1 for the first retry), in ms; past the list, its last value. */
export function scoutDelayMs(n: number, partial: boolean): number {
  const list = partial ? SCOUT_PARTIAL_DELAYS_S : SCOUT_DELAYS_S;
  return list[Math.min(Math.max(1, n), list.length) - 1] * 1000;
}

export interface StoredScouting {
  riotId: string;
  game: LookupGame;
}

export function readStoredScouting(raw: unknown): StoredScouting | null {
  if (!isObject(raw) || typeof raw.riotId !== "string") return null;
  const game = readLookupGame(raw.game);
  return game ? { riotId: raw.riotId, game } : null;
}

export interface StoredForms {
  gameId: string | null;
  players: Loose;
  loading: boolean;
}

export function readStoredForms(raw: unknown): StoredForms | null {
  if (!isObject(raw)) return null;
  return {
    gameId: textOrNull(typeof raw.gameId === "number" ? String(raw.gameId) : raw.gameId),
    players: isObject(raw.players) ? raw.players : {},
    loading: raw.loading === true,
  };
}

/** The stored forms after an answer: merged within one game, replaced for another. */
export function mergeForms(stored: StoredForms | null, gameId: string | null, forms: unknown, partial: boolean): StoredForms {
  const kept = stored && stored.gameId === gameId ? stored.players : {};
  return { gameId, players: { ...kept, ...(isObject(forms) ? forms : {}) }, loading: partial };
}

/** The forms of one game as a view reads them. */
export function formsOf(stored: StoredForms | null, gameId: string | null | undefined): { players: Loose; loading: boolean } {
  if (stored && gameId && stored.gameId === gameId) return { players: stored.players, loading: stored.loading };
  return { players: {}, loading: !!gameId };
}

export const sameRiotId = (a: string | null | undefined, b: string | null | undefined): boolean =>
  !!a && !!b && a.trim().toLowerCase() === b.trim().toLowerCase();

// ---- lanes of a running game -----------------------------------------------------------------

export interface ChampionKeys {
  /** Every known champion, with its id and key. */
  all: ReadonlyArray<{ id: string; key: number }>;
  byKey: (key: number) => { id: string } | null;
}

export interface LanePair {
  role: Position | null;
  ally: ScoutPlayer | null;
  enemy: ScoutPlayer | null;
  /** The draft's win rate of the lane, or null. */
  win: number | null;
}

const sameId = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

function placeholder(riotId: string | null, champion: string, champions: ChampionKeys, ally: boolean, isMe: boolean): ScoutPlayer {
  const key = champions.all.find((c) => sameId(c.id, champion))?.key ?? 0;
  return {
    team: ally ? 0 : 1, isMe, championKey: key, bot: false, riotId, mastery: null, intel: null, solo: null, spells: [], role: null, pending: true,
  };
}

export function lanePairs(
  lanes: readonly LaneRow[], players: readonly ScoutPlayer[], champions: ChampionKeys, draftLanes: unknown,
): LanePair[] {
  const mine = myScoutTeam(players);
  const find = (champion: string, team: number) =>
    players.find((p) => p.team === team && sameId(champions.byKey(p.championKey)?.id ?? "", champion)) ?? null;
  const draft = objects(draftLanes);
  return lanes.map((row) => {
    const side = (ally: boolean) => {
      const live = ally ? row.ally : row.enemy;
      if (!live?.champion) return null;
      return find(live.champion, ally ? mine : 1 - mine) ?? placeholder(live.riotId, live.champion, champions, ally, live.isMe);
    };
    const win = draft.find((d) => d.role === row.role)?.win;
    return { role: row.role, ally: side(true), enemy: side(false), win: typeof win === "number" && Number.isFinite(win) ? win : null };
  });
}

/** The draft query of a scouted game, or null when it cannot be asked. */
export function liveDraftQuery(game: LookupGame | null, champions: ChampionKeys, myRole: string | null): Record<string, string> | null {
  if (!game || !game.twoTeams) return null;
  const mine = myScoutTeam(game.players);
  const side = (team: number) =>
    game.players
      .filter((p) => p.team === team)
      .map((p) => {
        const id = champions.byKey(p.championKey)?.id;
        return id ? `${id}:${p.role ?? ""}` : null;
      })
      .filter((x): x is string => x !== null)
      .join(",");
  const allies = side(mine);
  const ennemis = side(1 - mine);
  if (allies === "" || ennemis === "") return null;
  return myRole ? { allies, ennemis, role: myRole } : { allies, ennemis };
}
