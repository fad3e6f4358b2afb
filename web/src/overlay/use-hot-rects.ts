// The rectangles of the overlay that must take the mouse (hot), the frames
// of the movable widgets (watched) and everything the page draws (the
// window's shape on a desktop without a compositor), measured and reported to
// the native side whenever they change.
//
// The native side shows the window in these rectangles: without a compositor
// a part shown before the page has drawn it is black over the game. So what
// goes away is reported at once, before the engine draws the change, and what
// is new only once the page has drawn it: cut to what was already shown first,
// whole after the page's next two frames. A page that swaps one part for
// another (the widgets for the scoreboard's, on Tab) draws both until it
// hears that the native side holds the new one whole (`onWhole`), and only
// then lets the old one go, so that the game never has neither over it.
import { useCallback, useEffect, useRef } from "react";
import { onOverlayRectsSet, setOverlayHotRects } from "../shared/native";
import { usePageSeen } from "../shared/visibility";
import { deviceRect, withinShown, type Rect } from "./overlay-logic";

/** How long after a picture, a font, a transition or a resize the page is measured: a burst is measured once. */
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

type Lists = [hot: Rect[], watch: Rect[], drawn: Rect[]];

function measureLists(): { lists: Lists; ids: string[] } {
  const hot = measureAll(document, `[${HOT_ATTR}]`);
  const watch = measureAll(document, `[${WATCH_ATTR}]`, WATCH_ATTR);
  const drawn = measureAll(document, DRAWN_SELECTOR);
  return { lists: [hot.rects, watch.rects, drawn.rects], ids: watch.ids };
}

/** Runs `fn` once the engine has drawn the page as it is now: after its next two frames. */
function afterNextPaint(fn: () => void): () => void {
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(fn);
  });
  return () => cancelAnimationFrame(frame);
}

/**
 * Measures at mount, whenever `measure` is called and, while the window is
 * seen, at each change of the page's elements, their attributes or texts
 * (before the engine draws it), and shortly after anything else that can move
 * a box: a picture or font loaded, a transition ended, a resize. A page that
 * stays as it is costs nothing: over a game the overlay may stay unchanged for
 * minutes. Gives the watched ids in document order.
 *
 * `onWhole`, as the page passed it when it drew what was measured, is called
 * once the window's regions hold all of that whole: the native side tells
 * when it has set them from that report or a later one (a native side that
 * does not tell: two frames after its answer). What the page stops drawing
 * after that leaves drawn whatever it drew with it.
 */
export function useHotRects(onWhole?: () => void): { measure: () => void; watched: React.RefObject<string[]> } {
  const last = useRef<string | null>(null);
  // What the native side was last told, and so may show, and its answer.
  const shown = useRef<Lists>([[], [], []]);
  const told = useRef<Promise<number | null>>(Promise.resolve(null));
  // The count of reports the window's regions follow, and the last page drawn that waits for a
  // later one (an earlier one is of no more use once the page has drawn anew).
  const set = useRef(0);
  const waiting = useRef<[told: number, done: () => void] | null>(null);
  useEffect(
    () =>
      onOverlayRectsSet((count) => {
        if (typeof count !== "number" || count <= set.current) return;
        set.current = count;
        const ready = waiting.current;
        if (!ready || ready[0] > count) return;
        waiting.current = null;
        ready[1]();
      }),
    [],
  );
  const watched = useRef<string[]>([]);
  const pending = useRef<(() => void) | null>(null);
  const whole = useRef(onWhole);
  whole.current = onWhole;
  const send = useCallback((lists: Lists): Promise<number | null> => {
    const text = JSON.stringify(lists);
    if (text === last.current) return told.current;
    last.current = text;
    shown.current = lists;
    told.current = setOverlayHotRects(...lists);
    return told.current;
  }, []);
  const sendWhole = useCallback(
    (lists: Lists) => {
      const done = whole.current;
      if (!done) return void send(lists);
      void send(lists).then((count) => {
        if (count === null) afterNextPaint(done);
        else if (count <= set.current) done();
        else if (!waiting.current || waiting.current[0] <= count) waiting.current = [count, done];
      });
    },
    [send],
  );
  const measure = useCallback(() => {
    const { lists, ids } = measureLists();
    watched.current = ids;
    const onScreen = shown.current.flat();
    const cut = lists.map((list) => list.map((r) => withinShown(r, onScreen))) as Lists;
    pending.current?.();
    pending.current = null;
    if (JSON.stringify(cut) === JSON.stringify(lists)) return sendWhole(lists);
    void send(cut);
    pending.current = afterNextPaint(() => {
      pending.current = null;
      const now = measureLists();
      watched.current = now.ids;
      sendWhole(now.lists);
    });
  }, [send, sendWhole]);
  const seen = usePageSeen();
  useEffect(() => {
    // Shown anew, the window starts with nothing of the page: the native side forgot the rectangles.
    if (seen) {
      shown.current = [[], [], []];
      last.current = null;
    }
    measure();
    if (!seen) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const soon = () => {
      if (timer === undefined) timer = setTimeout(() => ((timer = undefined), measure()), MEASURE_AFTER_MS);
    };
    const changes = new MutationObserver(measure);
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
      pending.current?.();
      pending.current = null;
    };
  }, [measure, seen]);
  return { measure, watched };
}
