// The rectangles of the overlay that must take the mouse (hot) and the frames
// of the movable widgets (watched), measured and reported to the native side
// whenever they change.
import { useCallback, useEffect, useRef } from "react";
import { setOverlayHotRects } from "../shared/native";
import { usePageSeen } from "../shared/visibility";
import { deviceRect, type Rect } from "./overlay-logic";

export const MEASURE_EVERY_MS = 400;
export const HOT_ATTR = "data-hot";
export const WATCH_ATTR = "data-watch";

function measureAll(root: ParentNode, attr: string): { rects: Rect[]; ids: string[] } {
  const ratio = window.devicePixelRatio || 1;
  const rects: Rect[] = [];
  const ids: string[] = [];
  for (const el of root.querySelectorAll(`[${attr}]`)) {
    rects.push(deviceRect(el.getBoundingClientRect(), ratio));
    ids.push(el.getAttribute(attr) ?? "");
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
    const hot = measureAll(document, HOT_ATTR);
    const watch = measureAll(document, WATCH_ATTR);
    watched.current = watch.ids;
    const text = JSON.stringify([hot.rects, watch.rects]);
    if (text === last.current) return;
    last.current = text;
    setOverlayHotRects(hot.rects, watch.rects);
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
