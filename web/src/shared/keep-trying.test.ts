import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FinalAnswer, isFinalStatus, keepTrying, retryDelay } from "./keep-trying";
import { resetSeen } from "./visibility";

let engineState: DocumentVisibilityState = "visible";
function setEngine(state: DocumentVisibilityState) {
  engineState = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

beforeEach(() => {
  vi.useFakeTimers();
  engineState = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => engineState });
});
afterEach(() => {
  vi.useRealTimers();
  resetSeen();
});

/** An attempt that answers from a script (true, false, or an error), then false for ever. */
function scripted(...outcomes: Array<boolean | Error>) {
  const at: number[] = [];
  const start = Date.now();
  const attempt = vi.fn(async () => {
    at.push(Date.now() - start);
    const next = outcomes.shift() ?? false;
    if (next instanceof Error) throw next;
    return next;
  });
  return { attempt, at };
}

describe("retry waits", () => {
  it.each([
    [1, 2_000],
    [2, 4_000],
    [3, 8_000],
    [5, 32_000],
    [6, 60_000],
    [500, 60_000],
    [0, 2_000],
  ])("after %i failures the wait is %i ms", (failures, wait) => {
    expect(retryDelay(failures)).toBe(wait);
  });

  it.each([
    [403, true],
    [404, true],
    [408, false],
    [429, false],
    [500, false],
    [503, false],
  ])("status %i is final: %s", (status, final) => {
    expect(isFinalStatus(status)).toBe(final);
  });
});

describe("keepTrying", () => {
  it("tries again after growing waits until a try succeeds, then stops", async () => {
    const { attempt, at } = scripted(false, new Error("statut 503"), false, true);
    keepTrying(attempt);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(at).toEqual([0, 2_000, 6_000, 14_000]);
  });

  it("tries at once when the network comes back, and waits short again after", async () => {
    const { attempt, at } = scripted();
    keepTrying(attempt);
    await vi.advanceTimersByTimeAsync(40_000); // tries at 0, 2, 6, 14, 30 s; the next wait is 32 s
    expect(at).toEqual([0, 2_000, 6_000, 14_000, 30_000]);
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(at.at(-1)).toBe(40_000);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(at.at(-1)).toBe(42_000);
  });

  it("ends on a final answer, and after stop nothing runs, even when the network comes back", async () => {
    const final = scripted(false, new FinalAnswer("statut 404"));
    keepTrying(final.attempt);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(final.at).toEqual([0, 2_000]);

    const stopped = scripted();
    const { stop } = keepTrying(stopped.attempt);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(stopped.at).toEqual([0]);
  });

  it("while the page is unseen a failed try waits for it to be seen, or for the network, not for the time", async () => {
    const { attempt, at } = scripted();
    setEngine("hidden");
    const { stop } = keepTrying(attempt);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(at).toEqual([0]);
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(600_000);
    expect(at).toEqual([0, 600_000]);
    setEngine("visible");
    await vi.advanceTimersByTimeAsync(0);
    expect(at).toEqual([0, 600_000, 1_200_000]);
    // Seen, the waits go on from the count of failures; hidden during a wait, the try it ends still
    // comes, and the one after waits again.
    setEngine("hidden");
    await vi.advanceTimersByTimeAsync(600_000);
    expect(at).toEqual([0, 600_000, 1_200_000, 1_204_000]);
    stop();
    setEngine("visible");
    await vi.advanceTimersByTimeAsync(600_000);
    expect(at.at(-1)).toBe(1_204_000);
  });

  it("a nudge during a try does not start a second one", async () => {
    let finish: (v: boolean) => void = () => {};
    const attempt = vi.fn(() => new Promise<boolean>((r) => (finish = r)));
    const { nudge } = keepTrying(attempt);
    nudge();
    nudge();
    expect(attempt).toHaveBeenCalledTimes(1);
    finish(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempt).toHaveBeenCalledTimes(1);
  });
});
