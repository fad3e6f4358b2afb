// Reads that a view cannot do without (the champion list, the publisher's
// documents) are tried again until they succeed: after a growing wait, and at
// once when the network comes back. The program often starts at log-in,
// before the network is up, and its windows live as long as it does; most of
// that time they are hidden, and a page nobody sees does not wake to ask again.
import { onSeenChange, pageSeen } from "./visibility";

/** The wait before the first try again; it doubles up to RETRY_LONGEST_MS. */
export const RETRY_FIRST_MS = 2_000;
export const RETRY_LONGEST_MS = 60_000;

/** The wait after `failures` failed tries in a row (1 or more). */
export function retryDelay(failures: number): number {
  const n = Math.max(1, Math.floor(failures));
  return Math.min(RETRY_LONGEST_MS, RETRY_FIRST_MS * 2 ** Math.min(n - 1, 16));
}

/** A failure that asking again will not mend (the service answered "no such file"). */
export class FinalAnswer extends Error {}

/** True for an HTTP status that asking again will not change. */
export function isFinalStatus(status: number): boolean {
  return status >= 400 && status < 500 && status !== 408 && status !== 429;
}

/**
 * Runs `attempt` until it resolves true: again after retryDelay(failures), and
 * at once on the browser's `online` event or when `nudge` is called. While the
 * page is unseen a failed try waits for the page to be seen instead of the
 * time (or for the network, or a nudge). An attempt that rejects with
 * FinalAnswer ends the tries. Returns the stop function and the nudge; nothing
 * runs after stop.
 */
export function keepTrying(attempt: () => Promise<boolean>): { stop: () => void; nudge: () => void } {
  let stopped = false;
  let running = false;
  let failures = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let untilSeen = false;

  const run = () => {
    if (stopped || running) return;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    untilSeen = false;
    running = true;
    attempt().then(
      (done) => settle(done ? "done" : "again"),
      (e) => settle(e instanceof FinalAnswer ? "done" : "again"),
    );
  };
  const settle = (outcome: "done" | "again") => {
    running = false;
    if (stopped) return;
    if (outcome === "done") {
      stop();
      return;
    }
    failures += 1;
    if (pageSeen()) timer = setTimeout(run, retryDelay(failures));
    else untilSeen = true;
  };
  const nudge = () => {
    // The network or the League client came back: the next wait starts short again.
    failures = 0;
    run();
  };
  let unlistenSeen = () => {};
  const stop = () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
    if (typeof window !== "undefined") window.removeEventListener("online", nudge);
    unlistenSeen();
  };
  if (typeof window !== "undefined") window.addEventListener("online", nudge);
  if (typeof document !== "undefined") {
    unlistenSeen = onSeenChange((seen) => {
      if (seen && untilSeen) run();
    });
  }
  run();
  return { stop, nudge };
}
