import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A stand-in for the native side: the League client's champion list and its
// state events, both under the test's control.
const native = vi.hoisted(() => {
  const state = {
    summary: null as unknown,
    summaryCalls: 0,
    clientState: [] as Array<(payload: unknown) => void>,
  };
  window.__HALVO__ = {
    invoke(cmd: string) {
      if (cmd !== "champion_summary") return Promise.resolve(null);
      state.summaryCalls += 1;
      return state.summary === null ? Promise.reject("client fermé") : Promise.resolve(state.summary);
    },
    listen(event: string, handler: (payload: unknown) => void) {
      if (event === "client-state") state.clientState.push(handler);
      return () => {};
    },
  };
  return state;
});

import { forgetChampionLists, parseChampionSummary, useChampionList } from "./site";

const publisher = { data: { Ahri: { id: "Ahri", key: "103", name: "Ahri" }, MonkeyKing: { id: "MonkeyKing", key: "62", name: "Wukong" } } };
let publisherUp = false;
const fetched: string[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  forgetChampionLists();
  native.summary = null;
  native.summaryCalls = 0;
  native.clientState.length = 0;
  publisherUp = false;
  fetched.length = 0;
  vi.stubGlobal("fetch", async (url: string) => {
    fetched.push(url);
    if (!publisherUp) throw new TypeError("Failed to fetch");
    return { ok: true, status: 200, json: async () => publisher };
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const flush = () => act(async () => vi.advanceTimersByTimeAsync(0));

describe("champion list", () => {
  it("asks the publisher again while it fails, and again at once when the network comes back", async () => {
    const { result } = renderHook(() => useChampionList("fr"));
    await flush();
    expect(result.current.all).toEqual([]);
    await act(async () => vi.advanceTimersByTimeAsync(6_000));
    expect(fetched.length).toBe(3);

    publisherUp = true;
    await act(async () => window.dispatchEvent(new Event("online")));
    await flush();
    expect(fetched.length).toBe(4);
    expect(result.current.byKey(62)?.name).toBe("Wukong");
    await act(async () => vi.advanceTimersByTimeAsync(120_000));
    expect(fetched.length).toBe(4);
  });

  it("takes the League client's list while the publisher is away, then the publisher's", async () => {
    native.summary = [{ id: "MonkeyKing", key: 62, name: "Wukong (client)" }, { id: "Nunu", key: 20, name: "Nunu et Willump" }];
    const { result } = renderHook(() => useChampionList("fr"));
    await flush();
    expect(result.current.byKey(20)?.id).toBe("Nunu");
    expect(result.current.name("MonkeyKing")).toBe("Wukong (client)");
    expect(result.current.all.map((c) => c.id)).toEqual(["Nunu", "MonkeyKing"]);

    publisherUp = true;
    await act(async () => vi.advanceTimersByTimeAsync(2_000));
    expect(result.current.name("MonkeyKing")).toBe("Wukong");
    expect(result.current.byKey(20)).toBeNull();
    // The client's list is asked once it answered.
    expect(native.summaryCalls).toBe(1);
  });

  it("asks both again when the League client starts", async () => {
    const { result } = renderHook(() => useChampionList("en"));
    await flush();
    expect(native.summaryCalls).toBe(1);
    native.summary = [{ id: "Ahri", key: 103, name: "Ahri" }];
    await act(async () => native.clientState.forEach((h) => h({ running: false, phase: null, account: null })));
    await flush();
    expect(native.summaryCalls).toBe(1);
    await act(async () => native.clientState.forEach((h) => h({ running: true, phase: "Lobby", account: null })));
    await flush();
    expect(native.summaryCalls).toBe(2);
    expect(result.current.byKey(103)?.name).toBe("Ahri");
  });

  it("reads only well-formed entries of the client's list", () => {
    expect(
      parseChampionSummary([
        { id: "Ahri", key: 103, name: "Ahri" },
        { id: "", key: 1, name: "Annie" },
        { id: "Annie", key: "1", name: "Annie" },
        { id: "Annie", key: -1, name: "Annie" },
        { id: "Annie", key: 1.5, name: "Annie" },
        { id: "Annie", key: 1 },
        null,
        "Zed",
      ]),
    ).toEqual([{ id: "Ahri", key: 103, name: "Ahri" }]);
    expect(parseChampionSummary({ Ahri: { id: "Ahri", key: 103, name: "Ahri" } })).toEqual([]);
  });
});
