// Whether the player can see the page's window. The engine tells when the
// window is hidden or minimised (the page visibility API); the program adds
// "window-covered" for a window that other windows cover entirely, which the
// engine does not tell. While unseen, the page draws nothing: its animations
// and videos pause, and timers that only serve drawing wait.
import { useEffect, useState } from "react";
import { listen, type Unlisten } from "./transport";

export const COVERED_EVENT = "window-covered";
export const UNSEEN_ATTR = "data-unseen";

let covered = false;
const handlers = new Set<(seen: boolean) => void>();
let stopWatching: Unlisten | null = null;

function engineVisible(): boolean {
  return typeof document === "undefined" || document.visibilityState !== "hidden";
}

/** True while the window is shown, not minimised and not entirely covered. */
export function pageSeen(): boolean {
  return engineVisible() && !covered;
}

function changed(): void {
  const seen = pageSeen();
  for (const h of [...handlers]) h(seen);
}

function watch(): void {
  if (stopWatching) return;
  document.addEventListener("visibilitychange", changed);
  const stopCovered = listen<boolean>(COVERED_EVENT, (c) => {
    const now = c === true;
    if (now === covered) return;
    covered = now;
    changed();
  });
  stopWatching = () => {
    document.removeEventListener("visibilitychange", changed);
    stopCovered();
  };
}

/** Calls `handler(seen)` at each change; returns its unsubscribe function. */
export function onSeenChange(handler: (seen: boolean) => void): Unlisten {
  watch();
  handlers.add(handler);
  return () => {
    handlers.delete(handler);
  };
}

/** Whether the page is seen, following its changes. */
export function usePageSeen(): boolean {
  const [seen, setSeen] = useState(pageSeen);
  useEffect(() => {
    setSeen(pageSeen());
    return onSeenChange(setSeen);
  }, []);
  return seen;
}

/** False until the page is first seen, then true for good. */
export function useSeenOnce(): boolean {
  const seen = usePageSeen();
  const [once, setOnce] = useState(seen);
  useEffect(() => {
    if (seen) setOnce(true);
  }, [seen]);
  return once || seen;
}

/**
 * Keeps the page still while unseen: marks the root so the style sheets pause
 * every animation, and pauses the videos that were playing, to resume them
 * (and only them) when the page is seen again.
 */
export function stillWhenUnseen(root: HTMLElement = document.documentElement): Unlisten {
  const paused = new Set<HTMLVideoElement>();
  const hold = (v: HTMLVideoElement) => {
    v.pause();
    paused.add(v);
  };
  // A video that starts while unseen (autoplay, the next of a list) waits too.
  root.addEventListener(
    "play",
    (e) => {
      if (!pageSeen() && e.target instanceof HTMLVideoElement) hold(e.target);
    },
    true,
  );
  const apply = (seen: boolean) => {
    root.toggleAttribute(UNSEEN_ATTR, !seen);
    if (!seen) {
      for (const v of root.querySelectorAll("video")) {
        if (!v.paused && !v.ended) hold(v);
      }
      return;
    }
    for (const v of paused) if (v.isConnected) void v.play().catch(() => {});
    paused.clear();
  };
  apply(pageSeen());
  return onSeenChange(apply);
}

/** For tests: forgets the covered state and the subscriptions. */
export function resetSeen(): void {
  stopWatching?.();
  stopWatching = null;
  handlers.clear();
  covered = false;
}
