// Moving a widget with the pointer: the drag follows the pointer with magnet
// snapping and is stored only when the pointer is released.
import { useCallback, useEffect, useRef, useState, type PointerEvent, type RefObject } from "react";
import type { HudSettings } from "../../shared/native";
import { freezeAutoPlacement, snapPosition, widgetAnchor, type Box } from "../../shared/overlay-geometry";
import { FIXED_WIDGETS, type OverlaySettings, type WidgetId } from "../../shared/overlay-settings";

/** Marks the element of a widget that can be dragged; its value is the widget id. */
export const DRAGGABLE_ATTR = "data-placement";

interface DragState {
  id: WidgetId;
  pointerX: number;
  pointerY: number;
  anchor: { x: number; y: number };
  W: number;
  H: number;
  box: Box;
  others: Box[];
}

export interface LivePosition {
  id: WidgetId;
  x: number;
  y: number;
}

function boxOf(el: Element, frame: DOMRect): Box {
  const r = el.getBoundingClientRect();
  return { x: (r.left - frame.left) / frame.width, y: (r.top - frame.top) / frame.height, w: r.width / frame.width, h: r.height / frame.height };
}

/** The settings with the widget placed at a position, frozen first when it followed the HUD. */
export function placeAt(settings: OverlaySettings, id: WidgetId, x: number, y: number, hud: HudSettings | null, W: number, H: number): OverlaySettings {
  const frozen = freezeAutoPlacement(id, settings, hud, W, H);
  return { ...frozen, widgets: { ...frozen.widgets, [id]: { ...frozen.widgets[id], x, y } } };
}

export interface PlacementDragArgs {
  container: RefObject<HTMLElement | null>;
  settings: OverlaySettings;
  hud: HudSettings | null;
  onChange: (change: (previous: OverlaySettings) => OverlaySettings) => void;
  onSelect?: (id: WidgetId) => void;
  onGrab?: (grabbing: boolean) => void;
}

export function usePlacementDrag({ container, settings, hud, onChange, onSelect, onGrab }: PlacementDragArgs) {
  const drag = useRef<DragState | null>(null);
  const [moving, setMoving] = useState<LivePosition | null>(null);
  const movingRef = useRef<LivePosition | null>(null);
  const args = useRef({ settings, hud, onChange, onSelect, onGrab });
  args.current = { settings, hud, onChange, onSelect, onGrab };

  // Stops listening on the window for the drag's end.
  const unlisten = useRef<(() => void) | null>(null);
  const end = useCallback(() => {
    unlisten.current?.();
    unlisten.current = null;
    const state = drag.current;
    const live = movingRef.current;
    const a = args.current;
    if (state && live) a.onChange((s) => placeAt(s, state.id, live.x, live.y, a.hud, state.W, state.H));
    if (state) a.onGrab?.(false);
    drag.current = null;
    movingRef.current = null;
    setMoving(null);
  }, []);
  // While the grab lasts the overlay takes every click over the whole game: it ends with the
  // button's release wherever that lands, also when the handle that started it is gone meanwhile
  // (its widget hidden by the scoreboard, the overlay hidden), which then hears nothing; and with
  // the page itself.
  const listenForEnd = useCallback(() => {
    unlisten.current?.();
    const types = ["pointerup", "pointercancel", "lostpointercapture"] as const;
    for (const type of types) window.addEventListener(type, end, true);
    unlisten.current = () => {
      for (const type of types) window.removeEventListener(type, end, true);
    };
  }, [end]);
  useEffect(() => end, [end]);

  const handlers = useCallback(
    (id: WidgetId) => ({
      onPointerDown: (e: PointerEvent<HTMLElement>) => {
        if (e.button !== 0) return;
        const a = args.current;
        a.onSelect?.(id);
        const frameEl = container.current;
        const frame = frameEl?.getBoundingClientRect();
        if (!frameEl || !frame || !(frame.width > 0) || !(frame.height > 0) || FIXED_WIDGETS.includes(id)) return;
        const el = e.currentTarget.closest(`[${DRAGGABLE_ATTR}]`);
        if (!el) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        a.onGrab?.(true);
        listenForEnd();
        const anchor = widgetAnchor(id, a.settings, a.hud, frame.width, frame.height);
        const others = [...frameEl.querySelectorAll(`[${DRAGGABLE_ATTR}]`)].filter((o) => o !== el).map((o) => boxOf(o, frame));
        drag.current = { id, pointerX: e.clientX, pointerY: e.clientY, anchor, W: frame.width, H: frame.height, box: boxOf(el, frame), others };
      },
      onPointerMove: (e: PointerEvent<HTMLElement>) => {
        const d = drag.current;
        if (!d) return;
        const x = d.anchor.x + (e.clientX - d.pointerX) / d.W;
        const y = d.anchor.y + (e.clientY - d.pointerY) / d.H;
        const p = snapPosition(x, y, d.box.w, d.box.h, args.current.settings.magnet && !e.altKey, d.others);
        const live = { id: d.id, x: p.x, y: p.y };
        movingRef.current = live;
        setMoving(live);
      },
      onPointerUp: () => end(),
      onPointerCancel: () => end(),
    }),
    [container, end, listenForEnd],
  );

  const placed = useCallback(
    (id: WidgetId, W: number, H: number): OverlaySettings =>
      moving && moving.id === id ? placeAt(settings, id, moving.x, moving.y, hud, W, H) : settings,
    [moving, settings, hud],
  );

  return { handlers, placed, moving };
}

// ---- changes by hand (the normaliser clamps what they store) ------------------------------

const withWidget = (s: OverlaySettings, id: WidgetId, change: Partial<OverlaySettings["widgets"][WidgetId]>): OverlaySettings => ({
  ...s,
  widgets: { ...s.widgets, [id]: { ...s.widgets[id], ...change } },
});

export const SCALE_STEP = 0.05;

export function changeScale(s: OverlaySettings, id: WidgetId, delta: number, hud: HudSettings | null, W: number, H: number): OverlaySettings {
  const frozen = freezeAutoPlacement(id, s, hud, W, H);
  return withWidget(frozen, id, { scale: Math.round((frozen.widgets[id].scale + delta) * 100) / 100 });
}

export function changeRowGap(s: OverlaySettings, delta: number, hud: HudSettings | null, W: number, H: number): OverlaySettings {
  const frozen = freezeAutoPlacement("gold", s, hud, W, H);
  return { ...frozen, gold: { rowGap: frozen.gold.rowGap + delta } };
}

export const setEnabled = (s: OverlaySettings, id: WidgetId, enabled: boolean) => withWidget(s, id, { enabled });
export const snapBack = (s: OverlaySettings, id: WidgetId) => withWidget(s, id, { auto: true });
