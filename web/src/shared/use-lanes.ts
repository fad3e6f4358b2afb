// The lanes of a running game as every window shows them: the game's own
// positions, the user's corrections kept for the current game in local storage
// (one value for all windows), and the site's deduction where the game gives
// no positions. Also the drag gestures that move a card to another lane.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import type { Position } from "./game-data";
import {
  gameKey, isPosition, moveChampion, MOVABLE_MODES, positionOf, readSideMap, reassignLanes, sideMapOf,
  withoutPositions, type LaneCorrections, type LiveSnapshot, type Side, type SideMap,
} from "./lanes";
import { isObject, objects } from "./match-list";
import { useSiteRequest, type SiteAnswer } from "./site";
import { KEYS, LANES_EVENT, readStored, saveStored } from "./storage";
import type { Lang } from "./texts";

export const DRAFT_PATH = "/api/app/draft";
const LIVE_DRAFT_TTL_MS = 600_000;

export interface StoredLanes extends LaneCorrections {
  game: string;
}

export function readStoredLanes(raw: unknown): StoredLanes | null {
  if (!isObject(raw) || typeof raw.game !== "string") return null;
  return { game: raw.game, ally: readSideMap(raw.ally), enemy: readSideMap(raw.enemy) };
}

function announceLanes(): void {
  window.dispatchEvent(new Event(LANES_EVENT));
}

/** The stored corrections, read again on a write in this window or another. */
function useStoredLanes(): StoredLanes | null {
  const [value, setValue] = useState(() => readStoredLanes(readStored(KEYS.lanes)));
  useEffect(() => {
    const reread = () => setValue(readStoredLanes(readStored(KEYS.lanes)));
    const onStorage = (e: StorageEvent) => {
      if (e.key === KEYS.lanes || e.key === null) reread();
    };
    window.addEventListener(LANES_EVENT, reread);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(LANES_EVENT, reread);
      window.removeEventListener("storage", onStorage);
    };
  }, []);
  return value;
}

/** Side maps of a draft answer's `lanes`. */
export function draftMaps(answer: SiteAnswer | null): LaneCorrections | null {
  if (!answer || answer.status !== "ok") return null;
  const ally: SideMap = {};
  const enemy: SideMap = {};
  for (const lane of objects(answer.lanes)) {
    if (!isPosition(lane.role)) continue;
    if (typeof lane.ally === "string" && lane.ally !== "") ally[lane.role] = lane.ally;
    if (typeof lane.enemy === "string" && lane.enemy !== "") enemy[lane.role] = lane.enemy;
  }
  return { ally, enemy };
}

/** "{champion}:{position}" per champion of the side, joined by ",". */
function sideQuery(snapshot: LiveSnapshot, side: Side, corrected: SideMap | null): string {
  const out: string[] = [];
  for (const row of snapshot.lanes) {
    const champion = row[side]?.champion;
    if (!champion) continue;
    out.push(`${champion}:${positionOf(corrected, champion) ?? row.role ?? ""}`);
  }
  return out.join(",");
}

export function isMovable(snapshot: LiveSnapshot | null): boolean {
  if (!snapshot) return false;
  const allies = snapshot.lanes.filter((r) => r.ally).length;
  const enemies = snapshot.lanes.filter((r) => r.enemy).length;
  if (allies < 1 || allies > 5 || enemies > 5) return false;
  return snapshot.lanes.every((r) => r.role !== null) || MOVABLE_MODES.includes(snapshot.mode);
}

export interface LanesState {
  view: LiveSnapshot | null;
  draft: SiteAnswer | null;
  corrected: boolean;
  deduced: boolean;
  movable: boolean;
  move: (side: Side, champion: string, position: Position) => void;
  reset: () => void;
  refresh: () => void;
}

export function useLanes(snapshot: LiveSnapshot | null, lang: Lang, forceDraft = false): LanesState {
  const stored = useStoredLanes();
  const [counter, setCounter] = useState(0);
  const key = snapshot ? gameKey(snapshot) : "";
  const movable = isMovable(snapshot);
  const current = stored && stored.game === key ? stored : null;
  const corrected = !!current && (current.ally !== null || current.enemy !== null);
  const bare = snapshot ? withoutPositions(snapshot) : false;

  const query = useMemo(() => {
    if (!snapshot || !movable || !(forceDraft || bare || corrected)) return null;
    const q: Record<string, string> = {
      allies: sideQuery(snapshot, "ally", current?.ally ?? null),
      ennemis: sideQuery(snapshot, "enemy", current?.enemy ?? null),
    };
    const mine = snapshot.me?.champion;
    const role = (mine ? positionOf(current?.ally ?? null, mine) : null) ?? snapshot.myRole;
    if (role) q.role = role;
    if (counter !== 0) q.v = String(counter);
    return q;
  }, [snapshot, movable, forceDraft, bare, corrected, current, counter]);

  const { data } = useSiteRequest(DRAFT_PATH, query, lang, LIVE_DRAFT_TTL_MS);
  const answer = data?.status === "ok" ? data : null;
  const answerMaps = useMemo(() => draftMaps(answer), [answer]);

  // The site's last maps for this game, kept while a new answer loads.
  const remembered = useRef<{ game: string; maps: LaneCorrections } | null>(null);
  if (answerMaps) remembered.current = { game: key, maps: answerMaps };
  const fallback = remembered.current?.game === key ? remembered.current.maps : null;

  const view = useMemo(() => {
    if (!snapshot || !movable) return snapshot;
    if (answerMaps) return reassignLanes(snapshot, answerMaps);
    return reassignLanes(snapshot, {
      ally: current?.ally ?? fallback?.ally ?? null,
      enemy: current?.enemy ?? fallback?.enemy ?? null,
    });
  }, [snapshot, movable, answerMaps, current, fallback]);

  const viewRef = useRef(view);
  viewRef.current = view;
  const keyRef = useRef(key);
  keyRef.current = key;

  const move = useCallback((side: Side, champion: string, position: Position) => {
    const shown = viewRef.current;
    if (!shown) return;
    const before = sideMapOf(shown, side);
    const after = moveChampion(before, champion, position);
    if (after === before) return;
    const game = keyRef.current;
    const kept = readStoredLanes(readStored(KEYS.lanes));
    const other: Side = side === "ally" ? "enemy" : "ally";
    const value: StoredLanes = {
      game,
      ally: null,
      enemy: null,
      [other]: kept && kept.game === game ? kept[other] : null,
      [side]: after,
    };
    saveStored(KEYS.lanes, value);
    announceLanes();
  }, []);

  const reset = useCallback(() => {
    saveStored(KEYS.lanes, null);
    announceLanes();
  }, []);

  const refresh = useCallback(() => setCounter((n) => n + 1), []);

  return {
    view,
    draft: answer,
    corrected,
    deduced: movable && bare && !corrected,
    movable,
    move,
    reset,
    refresh,
  };
}

// ---- dragging a card onto another lane -------------------------------------------

export const DRAG_THRESHOLD_PX = 6;

export interface LaneDrag {
  team: Side;
  champion: string;
  x: number;
  y: number;
  over: Position | null;
}

export interface LaneCard {
  /** Value of the card's `data-lane` attribute. */
  lane: string;
  over: boolean;
  moving: boolean;
  handlers: {
    onPointerDown: (e: PointerEvent<HTMLElement>) => void;
    onPointerMove: (e: PointerEvent<HTMLElement>) => void;
    onPointerUp: (e: PointerEvent<HTMLElement>) => void;
    onPointerCancel: (e: PointerEvent<HTMLElement>) => void;
  };
}

/** The lane of the same side under a point, or null. */
export function laneAt(x: number, y: number, side: Side): Position | null {
  const element = document.elementFromPoint(x, y);
  const lane = element?.closest("[data-lane]")?.getAttribute("data-lane") ?? "";
  const [laneSide, position] = lane.split("|");
  return laneSide === side && isPosition(position) ? position : null;
}

interface Press {
  side: Side;
  champion: string;
  startX: number;
  startY: number;
  dragging: boolean;
}

export function useLaneDrag(onDrop: (side: Side, champion: string, position: Position) => void) {
  const [drag, setDrag] = useState<LaneDrag | null>(null);
  const press = useRef<Press | null>(null);
  const dropRef = useRef(onDrop);
  dropRef.current = onDrop;

  const end = useCallback(() => {
    press.current = null;
    setDrag(null);
  }, []);

  const card = useCallback(
    (side: Side, position: Position, champion: string | null): LaneCard => ({
      lane: `${side}|${position}`,
      over: !!drag && drag.team === side && drag.over === position && drag.champion !== champion,
      moving: !!drag && drag.team === side && champion !== null && drag.champion === champion,
      handlers: {
        onPointerDown: (e) => {
          if (e.button !== 0 || !champion) return;
          e.currentTarget.setPointerCapture?.(e.pointerId);
          press.current = { side, champion, startX: e.clientX, startY: e.clientY, dragging: false };
        },
        onPointerMove: (e) => {
          const p = press.current;
          if (!p) return;
          if (!p.dragging && Math.hypot(e.clientX - p.startX, e.clientY - p.startY) < DRAG_THRESHOLD_PX) return;
          p.dragging = true;
          setDrag({ team: p.side, champion: p.champion, x: e.clientX, y: e.clientY, over: laneAt(e.clientX, e.clientY, p.side) });
        },
        onPointerUp: (e) => {
          const p = press.current;
          if (p?.dragging) {
            const target = laneAt(e.clientX, e.clientY, p.side);
            if (target) dropRef.current(p.side, p.champion, target);
          }
          end();
        },
        onPointerCancel: () => end(),
      },
    }),
    [drag, end],
  );

  return { drag, card };
}
