// Objective counts and respawn timers read from the game's event list, and the
// timers drawn on the minimap. Pure: the all-game-data document in, plain
// records out.
import { isObject, objects, type Loose } from "../match-list";

export type ObjectiveSide = "ally" | "enemy";
export type TimerKind = "dragon" | "elder" | "baron";
export type InhibitorLane = "top" | "mid" | "bot";

export interface SideCounts {
  ally: number;
  enemy: number;
}

export interface ObjectiveTimer {
  kind: TimerKind;
  /** Game second of the next spawn. */
  at: number;
}

export interface InhibitorDown {
  /** Whose inhibitor is down. */
  side: ObjectiveSide;
  lane: InhibitorLane;
  /** Game second of its respawn. */
  at: number;
}

export interface ObjectiveState {
  dragons: { ally: string[]; enemy: string[] };
  barons: SideCounts;
  heralds: SideCounts;
  grubs: SideCounts;
  timers: ObjectiveTimer[];
  inhibitors: InhibitorDown[];
}

export const SPAWN = { scuttle: 175, grubs: 480, herald: 900, baron: 1200, dragon: 300 } as const;
const DRAGON_RESPAWN = 300;
const ELDER_RESPAWN = 360;
const BARON_RESPAWN = 360;
const INHIBITOR_RESPAWN = 300;
/** A side with this many dragons other than elders brings the elder. */
const SOUL_DRAGONS = 4;
export const ELDER = "Elder";

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const same = (a: string, b: string): boolean => a !== "" && a.toLowerCase() === b.toLowerCase();

function gameTime(doc: Loose): number {
  return num(isObject(doc.gameData) ? doc.gameData.gameTime : null);
}

/** The events of the document, sorted by game time (the game's own order is not promised). */
export function gameEvents(doc: unknown): Loose[] {
  const d = isObject(doc) ? doc : {};
  const list = objects(isObject(d.events) ? d.events.Events : null);
  return list.map((e, i) => ({ e, i })).sort((a, b) => num(a.e.EventTime) - num(b.e.EventTime) || a.i - b.i).map((x) => x.e);
}

function myTeamOf(doc: Loose): string | null {
  const active = isObject(doc.activePlayer) ? doc.activePlayer : {};
  const mine = str(active.riotId) || str(active.summonerName);
  if (mine === "") return null;
  const me = objects(doc.allPlayers).find((p) => same(str(p.riotId) || str(p.summonerName), mine));
  return me ? str(me.team) : null;
}

function sideOfKiller(doc: Loose, myTeam: string | null, killer: string): ObjectiveSide | null {
  if (myTeam === null || killer === "") return null;
  const player = objects(doc.allPlayers).find((p) =>
    same(str(p.riotIdGameName), killer) || same(str(p.summonerName), killer) || same(str(p.riotId).split("#")[0], killer));
  if (!player) return null;
  return str(player.team) === myTeam ? "ally" : "enemy";
}

const INHIBITOR_NAME = /Barracks_T([12])_([LCR])1/;
const LANES: Record<string, InhibitorLane> = { L: "top", C: "mid", R: "bot" };

export function objectiveState(doc: unknown): ObjectiveState {
  const d: Loose = isObject(doc) ? doc : {};
  const myTeam = myTeamOf(d);
  const state: ObjectiveState = {
    dragons: { ally: [], enemy: [] },
    barons: { ally: 0, enemy: 0 },
    heralds: { ally: 0, enemy: 0 },
    grubs: { ally: 0, enemy: 0 },
    timers: [],
    inhibitors: [],
  };
  let dragon: ObjectiveTimer = { kind: "dragon", at: SPAWN.dragon };
  let baron: ObjectiveTimer | null = null;
  const inhibitors = new Map<string, InhibitorDown>();
  for (const e of gameEvents(d)) {
    const t = num(e.EventTime);
    const side = sideOfKiller(d, myTeam, str(e.KillerName));
    switch (str(e.EventName)) {
      case "DragonKill": {
        const type = str(e.DragonType) || "Dragon";
        if (side) state.dragons[side].push(type);
        const soul = (["ally", "enemy"] as const).some((s) => state.dragons[s].filter((x) => x !== ELDER).length >= SOUL_DRAGONS);
        dragon = type === ELDER || soul ? { kind: "elder", at: t + ELDER_RESPAWN } : { kind: "dragon", at: t + DRAGON_RESPAWN };
        break;
      }
      case "BaronKill":
        if (side) state.barons[side]++;
        baron = { kind: "baron", at: t + BARON_RESPAWN };
        break;
      case "HeraldKill":
        if (side) state.heralds[side]++;
        break;
      case "HordeKill":
        if (side) state.grubs[side]++;
        break;
      case "InhibKilled": {
        const name = str(e.InhibKilled);
        const m = INHIBITOR_NAME.exec(name);
        if (!m || myTeam === null) break;
        const owner = m[1] === "1" ? "ORDER" : "CHAOS";
        inhibitors.set(name, { side: owner === myTeam ? "ally" : "enemy", lane: LANES[m[2]], at: t + INHIBITOR_RESPAWN });
        break;
      }
      case "InhibRespawned":
        inhibitors.delete(str(e.InhibRespawned));
        break;
    }
  }
  const now = gameTime(d);
  state.timers = [dragon, ...(baron ? [baron] : [])].filter((x) => x.at > now);
  state.inhibitors = [...inhibitors.values()].filter((x) => x.at > now);
  return state;
}

// ---- the minimap ------------------------------------------------------------------

export type MinimapKind = TimerKind | "grubs" | "herald" | "scuttle";
export type MinimapPlace = "dragon" | "baron" | "scuttleTop" | "scuttleBot";

export interface MinimapTimer {
  kind: MinimapKind;
  place: MinimapPlace;
  at: number;
}

/** Side of the map in map units (x from the left, y from the bottom). */
export const MAP_UNITS = 14870;
const PLACES: Record<MinimapPlace, [number, number]> = {
  dragon: [9866, 4414],
  baron: [5007, 10471],
  scuttleTop: [4400, 9600],
  scuttleBot: [10500, 5170],
};

/** A place as fractions of the minimap from its top left. */
export function minimapPlace(place: MinimapPlace): { x: number; y: number } {
  const [x, y] = PLACES[place];
  return { x: x / MAP_UNITS, y: 1 - y / MAP_UNITS };
}

export function minimapTimers(state: ObjectiveState, time: number): MinimapTimer[] {
  const out: MinimapTimer[] = [];
  const dragon = state.timers.find((x) => x.kind === "dragon" || x.kind === "elder");
  if (dragon) out.push({ kind: dragon.kind, place: "dragon", at: dragon.at });
  const baron = state.timers.find((x) => x.kind === "baron");
  if (baron) out.push({ kind: "baron", place: "baron", at: baron.at });
  else if (state.barons.ally + state.barons.enemy === 0) {
    if (time < SPAWN.grubs) out.push({ kind: "grubs", place: "baron", at: SPAWN.grubs });
    else if (time < SPAWN.herald) out.push({ kind: "herald", place: "baron", at: SPAWN.herald });
    else if (time < SPAWN.baron) out.push({ kind: "baron", place: "baron", at: SPAWN.baron });
  }
  if (time < SPAWN.scuttle) {
    out.push({ kind: "scuttle", place: "scuttleTop", at: SPAWN.scuttle }, { kind: "scuttle", place: "scuttleBot", at: SPAWN.scuttle });
  }
  return out.filter((x) => x.at > time);
}

/** Minutes, ":" and two-digit seconds, from the seconds rounded up and at least 0. */
export function clockText(seconds: number): string {
  const s = Number.isFinite(seconds) ? Math.max(0, Math.ceil(seconds)) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}
