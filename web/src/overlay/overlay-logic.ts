// The overlay page's decisions over the game's live data: loading phase or
// game, the inputs of the game context and the watched widgets. Pure.
import { isObject, num, type Loose } from "../shared/match-list";
import { goldGaps } from "../shared/live/advice";
import { objectiveState, gameEvents } from "../shared/live/objectives";
import { paceValues, recordPace, type PacePoint } from "../shared/live/pace";
import type { LanePair } from "../shared/live/scouting";
import type { LiveSnapshot } from "../shared/lanes";
import type { OverlayState } from "../shared/native";
import { defaultInputs, DEFAULT_RANK, type OverlayContext, type Team, type WidgetInputs } from "./widgets/inputs";

/** Game time (rounded) from which an answer without a start event counts as the game. */
export const STARTED_AT_S = 3;

export function isLive(state: OverlayState): boolean {
  return state.visible && !state.preview && state.mode === "game";
}

/** True once the answer shows the game itself rather than its loading screen. */
export function gameStarted(raw: unknown): boolean {
  if (!isObject(raw)) return false;
  if (gameEvents(raw).some((e) => e.EventName === "GameStart")) return true;
  const time = isObject(raw.gameData) ? num(raw.gameData.gameTime) : 0;
  return Math.round(time) >= STARTED_AT_S;
}

/**
 * The loading phase. A failed poll counts as loading only until the game was
 * reached in this live period: after that the last answer stands, so that one
 * slow answer mid-fight never covers the game with the loading widget.
 */
export function loadingPhase(live: boolean, raw: unknown, failed: boolean, reached: boolean): boolean {
  if (!live) return false;
  if (raw === null || raw === undefined) return true;
  if (failed && !reached) return true;
  return !gameStarted(raw);
}

export function overlayContext(preview: boolean, previewContext: unknown, loading: boolean): OverlayContext {
  if (preview) return previewContext === "loading" ? "loading" : "game";
  return loading ? "loading" : "game";
}

/** My team in the game: "CHAOS" only when the game says so. */
export function myTeamOf(raw: unknown): Team {
  const d: Loose = isObject(raw) ? raw : {};
  const active = isObject(d.activePlayer) ? d.activePlayer : {};
  const riotId = typeof active.riotId === "string" ? active.riotId : "";
  const me = Array.isArray(d.allPlayers) ? d.allPlayers.find((p) => isObject(p) && riotId !== "" && p.riotId === riotId) : null;
  return isObject(me) && me.team === "CHAOS" ? "CHAOS" : "ORDER";
}

export interface GameInputsArgs {
  raw: Loose;
  /** The snapshot with its lanes as corrected. */
  snapshot: LiveSnapshot;
  history: readonly PacePoint[];
  rank: string | null | undefined;
  goal: string | null;
  scout: LanePair[];
  scoutEstimate: number | null;
}

export function gameInputs(a: GameInputsArgs): WidgetInputs {
  const active = isObject(a.raw.activePlayer) ? a.raw.activePlayer : {};
  const gold = num(active.currentGold);
  const values = paceValues(a.snapshot, gold);
  const time = a.snapshot.time;
  const abilities = isObject(active.abilities) ? active.abilities : null;
  const level = num(active.level) || a.snapshot.me?.level || 1;
  return {
    ...defaultInputs(),
    values,
    history: recordPace(a.history, time, values),
    waiting: time < 300,
    rank: a.rank || DEFAULT_RANK,
    role: a.snapshot.myRole,
    goal: a.goal,
    champion: a.snapshot.me?.champion ?? null,
    owned: a.snapshot.me?.items ?? [],
    gold,
    time,
    objectives: objectiveState(a.raw),
    abilities: abilities as WidgetInputs["abilities"],
    level,
    laneGold: goldGaps(a.snapshot),
    scout: a.scout,
    scoutEstimate: a.scoutEstimate,
  };
}

/**
 * The Tab values whose widgets the page draws: the one the native side last
 * saw drawn (`shown`), and while the scoreboard is being swapped in or out the
 * one asked for (`wanted`) beside it, so that the newcomers are on the screen
 * before the others go: never a moment with neither.
 */
export function tabsDrawn(shown: boolean, wanted: boolean): boolean[] {
  return shown === wanted ? [wanted] : [shown, wanted];
}

/** The widget under the cursor: the grabbed one, else the watched one at `over`. */
export function hoveredWidget(grabbed: string | null, over: number, watched: readonly string[]): string | null {
  if (grabbed) return grabbed;
  return over >= 0 && over < watched.length ? watched[over] : null;
}

export type Rect = [number, number, number, number];

/** A CSS rectangle in device pixels of the window. */
export function deviceRect(r: { left: number; top: number; width: number; height: number }, ratio: number): Rect {
  const k = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  return [Math.round(r.left * k), Math.round(r.top * k), Math.round(r.width * k), Math.round(r.height * k)];
}

/**
 * `r` cut down to what of it lies within `shown`: the box around its overlaps with those rectangles,
 * or an empty box at its corner when it overlaps none. One box per rectangle, so that a list keeps
 * its order (the watched widgets are told apart by their index).
 */
export function withinShown(r: Rect, shown: readonly Rect[]): Rect {
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const s of shown) {
    const left = Math.max(r[0], s[0]), top = Math.max(r[1], s[1]);
    const right = Math.min(r[0] + r[2], s[0] + s[2]), bottom = Math.min(r[1] + r[3], s[1] + s[3]);
    if (right <= left || bottom <= top) continue;
    x0 = Math.min(x0, left);
    y0 = Math.min(y0, top);
    x1 = Math.max(x1, right);
    y1 = Math.max(y1, bottom);
  }
  return x1 > x0 ? [x0, y0, x1 - x0, y1 - y0] : [r[0], r[1], 0, 0];
}
