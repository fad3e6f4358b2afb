// The rectangles of the overlay that must take the mouse (hot), the frames
// of the movable widgets (watched) and everything the page draws (the
// window's shape on a desktop without a compositor), measured and reported to
// the native side whenever they change.
import { useCallback, useEffect, useRef } from "react";
import { setOverlayHotRects } from "../shared/native";
import { usePageSeen } from "../shared/visibility";
import { deviceRect, type Rect } from "./overlay-logic";

export const MEASURE_EVERY_MS = 400;
export const HOT_ATTR = "data-hot";
export const WATCH_ATTR = "data-watch";
/**
 * What the overlay draws: its widgets, the preview's banner, and what is
 * marked `data-drawn`, such as a mark drawn out of its widget's box (the
 * window draws nothing elsewhere). A widget or a screen marked
 * `data-drawn-parts` leaves most of its box see-through (the minimap's
 * timers, the gold bars, placement mode's dimmed screen): only its parts
 * marked `data-drawn` count, so that without a compositor the game shows
 * between them instead of black.
 */
export const DRAWN_PARTS_ATTR = "data-drawn-parts";
export const DRAWN_ATTR = "data-drawn";
export const DRAWN_SELECTOR = `[data-widget]:not([${DRAWN_PARTS_ATTR}]), [${DRAWN_ATTR}], [data-preview-banner]`;

/** The device rectangles of the elements that `selector` finds, with their `idAttr` values. */
function measureAll(root: ParentNode, selector: string, idAttr?: string): { rects: Rect[]; ids: string[] } {
  const ratio = window.devicePixelRatio || 1;
  const rects: Rect[] = [];
  const ids: string[] = [];
  for (const el of root.querySelectorAll(selector)) {
    rects.push(deviceRect(el.getBoundingClientRect(), ratio));
    ids.push((idAttr && el.getAttribute(idAttr)) || "");
  }
  return { rects, ids };
}

/**
 * Measures at mount, every 400 ms while the window is seen and whenever
 * `measure` is called; gives the watched ids in document order.
 */
export function useHotRects(): { measure: () => void; watched: React.RefObject<string[]> } {
  const last = useRef<string | null>(null);
  const watched = useRef<string[]>([]);
  const measure = useCallback(() => {
    const hot = measureAll(document, `[${HOT_ATTR}]`);
    const watch = measureAll(document, `[${WATCH_ATTR}]`, WATCH_ATTR);
    const drawn = measureAll(document, DRAWN_SELECTOR);
    watched.current = watch.ids;
    const text = JSON.stringify([hot.rects, watch.rects, drawn.rects]);
    if (text === last.current) return;
    last.current = text;
    setOverlayHotRects(hot.rects, watch.rects, drawn.rects);
  }, []);
  const seen = usePageSeen();
  useEffect(() => {
    measure();
    if (!seen) return;
    const timer = setInterval(measure, MEASURE_EVERY_MS);
    return () => clearInterval(timer);
  }, [measure, seen]);
  return { measure, watched };
}
