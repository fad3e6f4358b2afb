import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fake = vi.hoisted(() => {
  const state = { at: [] as number[], answer: (): unknown => ({ status: "idle" }) };
  window.__HALVO__ = {
    label: "main",
    invoke(cmd: string) {
      if (cmd === "halvo_get") state.at.push(Date.now());
      try {
        return Promise.resolve(cmd === "halvo_get" ? state.answer() : null);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen: () => () => {},
  };
  return state;
});

import { useTabGameLookup } from "./use-tab-lookup";
import { siteUnreachable } from "../../shared/live/fake-bridge";

beforeEach(() => {
  vi.useFakeTimers();
  fake.at.length = 0;
});
afterEach(() => vi.useRealTimers());

const PLAYER = { region: "euw", riotId: "Alice#EUW" };

describe("the live tab's game lookup", () => {
  it("asks again every 20 s while Riot does not show the game, the sixth and last attempt 100 s after the first", async () => {
    const { result } = renderHook(() => useTabGameLookup(PLAYER, "fr"));
    await act(() => vi.advanceTimersByTimeAsync(300_000));
    expect(fake.at.map((t) => (t - fake.at[0]) / 1000)).toEqual([0, 20, 40, 60, 80, 100]);
    expect(result.current).toEqual({ answer: { status: "idle" }, unreachable: false });
  });

  it("keeps the last answer through failures and stops at a whole game", async () => {
    const answers: Array<() => unknown> = [
      () => ({ status: "ok", game: { partial: true, players: [] } }),
      () => {
        throw siteUnreachable();
      },
      () => ({ status: "ok", game: { partial: false, players: [] } }),
    ];
    fake.answer = () => (answers.shift() ?? (() => ({ status: "idle" })))();
    const { result } = renderHook(() => useTabGameLookup(PLAYER, "fr"));
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(result.current.answer).toMatchObject({ status: "ok", game: { partial: true } });
    await act(() => vi.advanceTimersByTimeAsync(200_000));
    expect(fake.at).toHaveLength(3);
    expect(result.current.answer).toMatchObject({ game: { partial: false } });
  });

  it("is unreachable once the six attempts failed without an answer, and not before", async () => {
    fake.answer = () => {
      throw siteUnreachable();
    };
    const { result } = renderHook(() => useTabGameLookup(PLAYER, "fr"));
    await act(() => vi.advanceTimersByTimeAsync(99_000));
    expect(result.current).toEqual({ answer: null, unreachable: false });
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(fake.at).toHaveLength(6);
    expect(result.current).toEqual({ answer: null, unreachable: true });
  });
});
