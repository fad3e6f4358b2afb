import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startReviewWait } from "./review-wait";

const MIN = 60_000;
const GAME_START = Date.UTC(2026, 11, 14, 20, 0);

const match = (id: string, endedAt: number) => ({ id, champ: "Ahri", role: "mid", endedAt, duration: 1800 });
const answer = (...matches: object[]) => ({ status: "ok", profile: { name: "Alice", tag: "EUW" }, matches });

function harness(answers: Array<unknown | (() => Promise<unknown>)>, known: string[] = []) {
  const asked: number[] = [];
  const found = vi.fn();
  const gaveUp = vi.fn();
  let i = 0;
  const stop = startReviewWait({
    gameStart: GAME_START,
    known: new Set(known),
    refresh: () => {
      asked.push(Date.now());
      const next = answers[Math.min(i++, answers.length - 1)];
      return typeof next === "function" ? (next as () => Promise<unknown>)() : Promise.resolve(next);
    },
    found,
    gaveUp,
  });
  return { asked, found, gaveUp, stop };
}

const t0 = GAME_START + 35 * MIN;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(t0);
});
afterEach(() => vi.useRealTimers());

describe("waiting for the review", () => {
  it("tries at 45 s, then every 75 s from the start, and gives up after the 8th attempt", async () => {
    const { asked, found, gaveUp } = harness([answer()]);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(asked.map((t) => (t - t0) / 1000)).toEqual([45, 75, 150, 225, 300, 375, 450, 525]);
    expect(found).not.toHaveBeenCalled();
    expect(gaveUp).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["9 minutes before the game start counts", GAME_START - 9 * MIN, "EUW1_1"],
    ["11 minutes before does not", GAME_START - 11 * MIN, null],
  ])("a match that ended %s", async (_, endedAt, expected) => {
    const { found, gaveUp } = harness([answer(match("EUW1_1", endedAt))]);
    await vi.advanceTimersByTimeAsync(45_000);
    if (expected) expect(found).toHaveBeenCalledWith(expected);
    else expect(found).not.toHaveBeenCalled();
    expect(gaveUp).not.toHaveBeenCalled();
  });

  it("finds the game on a later attempt and stops asking", async () => {
    const { asked, found } = harness([answer(), answer(), answer(match("EUW1_9", GAME_START + 30 * MIN), match("EUW1_8", GAME_START - 60 * MIN))]);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(found).toHaveBeenCalledWith("EUW1_9");
    expect(asked).toHaveLength(3);
  });

  it("skips a match known when the game started (a quick requeue)", async () => {
    const previous = match("EUW1_prev", GAME_START - 2 * MIN);
    const { found } = harness([answer(previous), answer(match("EUW1_new", GAME_START + 31 * MIN), previous)], ["EUW1_prev"]);
    await vi.advanceTimersByTimeAsync(45_000);
    expect(found).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(found).toHaveBeenCalledWith("EUW1_new");
  });

  it("counts a failed read as nothing found", async () => {
    const { found, gaveUp, asked } = harness([() => Promise.reject("site injoignable"), null, answer(match("EUW1_2", GAME_START + 20 * MIN))]);
    await vi.advanceTimersByTimeAsync(150_000);
    expect(asked).toHaveLength(3);
    expect(found).toHaveBeenCalledWith("EUW1_2");
    expect(gaveUp).not.toHaveBeenCalled();
  });

  it("ignores an attempt that completes after the wait was stopped", async () => {
    let late: (v: unknown) => void = () => {};
    const { found, gaveUp, stop, asked } = harness([() => new Promise((ok) => (late = ok))]);
    await vi.advanceTimersByTimeAsync(45_000);
    stop();
    late(answer(match("EUW1_3", GAME_START + 30 * MIN)));
    await vi.advanceTimersByTimeAsync(600_000);
    expect(asked).toHaveLength(1);
    expect(found).not.toHaveBeenCalled();
    expect(gaveUp).not.toHaveBeenCalled();
  });
});
