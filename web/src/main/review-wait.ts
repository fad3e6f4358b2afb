// After a game, the root waits for it to reach the product's site so that it
// can open its review: attempts 45 s after the game ended, then every 75 s
// counted from that same moment, eight attempts in all.
import { isObject, matchesOf, sortMatches, MATCH_AFTER_MARGIN_MS } from "../shared/match-list";

export const FIRST_ATTEMPT_MS = 45_000;
export const ATTEMPT_EVERY_MS = 75_000;
export const MAX_ATTEMPTS = 8;

/**
 * The first match, newest first, that ended at or after the game start minus
 * ten minutes and that was not already known when the game started: a quick
 * requeue must not open the previous game's review.
 */
export function reviewMatchOf(answer: unknown, gameStart: number, known: ReadonlySet<string>): string | null {
  if (!isObject(answer)) return null;
  const match = sortMatches(matchesOf(answer)).find(
    (m) => m.endedAt >= gameStart - MATCH_AFTER_MARGIN_MS && !known.has(m.id),
  );
  return match?.id ?? null;
}

export interface ReviewWaitOptions {
  gameStart: number;
  /** Ids of the followed player's matches when the game started. */
  known: ReadonlySet<string>;
  /** A fresh read of the followed player's data; null when it failed. */
  refresh: () => Promise<unknown>;
  found: (matchId: string) => void;
  gaveUp: () => void;
}

/** Starts the attempts; the returned function stops them, and any attempt still running is then ignored. */
export function startReviewWait({ gameStart, known, refresh, found, gaveUp }: ReviewWaitOptions): () => void {
  let stopped = false;
  let started = 0;
  let ended = 0;
  const stop = () => {
    stopped = true;
    clearTimeout(first);
    clearInterval(every);
  };
  const attempt = () => {
    if (stopped || started >= MAX_ATTEMPTS) return;
    started += 1;
    if (started === MAX_ATTEMPTS) clearInterval(every);
    refresh().then(
      (answer) => settle(answer),
      () => settle(null),
    );
  };
  const settle = (answer: unknown) => {
    if (stopped) return;
    ended += 1;
    const id = reviewMatchOf(answer, gameStart, known);
    if (id !== null) {
      stop();
      found(id);
    } else if (ended >= MAX_ATTEMPTS) {
      stop();
      gaveUp();
    }
  };
  const first = setTimeout(attempt, FIRST_ATTEMPT_MS);
  const every = setInterval(attempt, ATTEMPT_EVERY_MS);
  return stop;
}
