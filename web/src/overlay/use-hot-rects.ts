// The rectangles of the overlay that must take the mouse (hot), the frames
// of the movable widgets (watched) and everything the page draws (the
// window's shape on a desktop without a compositor), measured and reported to
// the native side whenever they change.
import { useCallback, useEffect, useRef } from "react";
import { setOverlayHotRects } from "../shared/native";
import { usePageSeen } from "../shared/visibility";
import { deviceRect, type Rect } from "./overlay-logic";

/** How long after a change of the page it is measured: a burst of changes is measured once. */
export const MEASURE_AFTER_MS = 40;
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

/**
 * What moves or resizes a box without a change of the page's elements: a picture arriving, a
 * transition or an animation ending (heard on the document: an element's "load" never reaches the
 * window), a font arriving, the window's size.
 */
const LAYOUT_EVENTS = ["load", "error", "transitionend", "animationend"] as const;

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
 * Measures at mount, whenever `measure` is called and, while the window is
 * seen, shortly after anything that can move a box: a change of the page's
 * elements, their attributes or texts, a picture or font loaded, a transition
 * ended, a resize. A page that stays as it is costs nothing: over a game the
 * overlay may stay unchanged for minutes. Gives the watched ids in document
 * order.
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
    let timer: ReturnType<typeof setTimeout> | undefined;
    const soon = () => {
      if (timer === undefined) timer = setTimeout(() => ((timer = undefined), measure()), MEASURE_AFTER_MS);
    };
    const changes = new MutationObserver(soon);
    changes.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    for (const name of LAYOUT_EVENTS) document.addEventListener(name, soon, true);
    document.fonts?.addEventListener("loadingdone", soon);
    window.addEventListener("resize", soon);
    return () => {
      changes.disconnect();
      for (const name of LAYOUT_EVENTS) document.removeEventListener(name, soon, true);
      document.fonts?.removeEventListener("loadingdone", soon);
      window.removeEventListener("resize", soon);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [measure, seen]);
  return { measure, watched };
}
