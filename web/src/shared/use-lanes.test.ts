import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// The native side's `halvo_get`, answering the draft deduction at once.
const site = vi.hoisted(() => {
  const calls: Array<{ path: string; query: Record<string, string> }> = [];
  const state = { answer: null as unknown };
  window.__HALVO__ = {
    invoke(cmd: string, args: object) {
      if (cmd !== "halvo_get") return Promise.resolve(null);
      const a = args as { path: string; query: Array<[string, string]> };
      calls.push({ path: a.path, query: Object.fromEntries(a.query) });
      return Promise.resolve(state.answer);
    },
    listen: () => () => {},
  };
  return { calls, state };
});

import { liveSnapshot, type LiveSnapshot } from "./lanes";
import { siteCache } from "./site";
import { KEYS } from "./storage";
import { useLanes } from "./use-lanes";

function snapshot(mode: string, positions: boolean): LiveSnapshot {
  const p = (name: string, team: string, position: string, id: string) => ({
    riotId: `${name}#EUW`, team, position: positions ? position : "", rawChampionName: `game_character_displayname_${id}`, championName: id,
  });
  return liveSnapshot({
    activePlayer: { riotId: "Moi#EUW" },
    allPlayers: [
      p("A1", "ORDER", "TOP", "Garen"), p("Moi", "ORDER", "MIDDLE", "Ahri"),
      p("E1", "CHAOS", "TOP", "Darius"), p("E2", "CHAOS", "MIDDLE", "Zed"),
    ],
    gameData: { gameMode: mode, gameTime: 30 },
  });
}

const champs = (s: LiveSnapshot | null, side: "ally" | "enemy") => s?.lanes.map((r) => [r.role, r[side]?.champion ?? null]);
const stored = () => JSON.parse(localStorage.getItem(KEYS.lanes) ?? "null");

beforeEach(() => {
  siteCache.clear();
  site.calls.length = 0;
  site.state.answer = null;
  localStorage.clear();
});

describe("useLanes", () => {
  it("asks the site where the game gives no positions, in the modes with lanes only", async () => {
    site.state.answer = {
      status: "ok",
      lanes: [{ role: "top", ally: "Ahri", enemy: "Zed" }, { role: "mid", ally: "Garen", enemy: "Darius" }],
    };
    const classic = renderHook(() => useLanes(snapshot("CLASSIC", false), "fr"));
    await waitFor(() => expect(champs(classic.result.current.view, "ally")).toEqual([["top", "Ahri"], ["mid", "Garen"]]));
    expect(site.calls).toEqual([{ path: "/api/app/draft", query: { allies: "Garen:,Ahri:", ennemis: "Darius:,Zed:" } }]);
    expect(classic.result.current).toMatchObject({ movable: true, deduced: true, corrected: false });
    expect(classic.result.current.view?.myRole).toBe("top");

    site.calls.length = 0;
    const aram = renderHook(() => useLanes(snapshot("ARAM", false), "fr"));
    expect(aram.result.current).toMatchObject({ movable: false, deduced: false });
    expect(champs(aram.result.current.view, "ally")).toEqual([[null, "Garen"], [null, "Ahri"]]);
    expect(site.calls).toEqual([]);
  });

  it("a game with positions asks only when forced, with my role and the refresh counter", async () => {
    const { result } = renderHook(() => useLanes(snapshot("CLASSIC", true), "fr", true));
    await waitFor(() => expect(site.calls).toHaveLength(1));
    expect(site.calls[0].query).toEqual({ allies: "Garen:top,Ahri:mid", ennemis: "Darius:top,Zed:mid", role: "mid" });
    act(() => result.current.refresh());
    await waitFor(() => expect(site.calls).toHaveLength(2));
    expect(site.calls[1].query.v).toBe("1");
  });

  it("a drag stores both sides for this game, announces it, and another game ignores it", async () => {
    localStorage.setItem(KEYS.lanes, JSON.stringify({ game: "Ahri,Darius,Garen,Zed", ally: null, enemy: { top: "Zed", mid: "Darius" } }));
    const shown = snapshot("CLASSIC", true);
    const { result } = renderHook(() => useLanes(shown, "fr"));
    const other = renderHook(() => useLanes(shown, "fr"));
    await waitFor(() => expect(site.calls.length).toBeGreaterThan(0));
    act(() => result.current.move("ally", "Ahri", "top"));
    expect(stored()).toEqual({ game: "Ahri,Darius,Garen,Zed", ally: { top: "Ahri", mid: "Garen" }, enemy: { top: "Zed", mid: "Darius" } });
    // The site has no answer here: the stored corrections make the lanes, in both followers.
    await waitFor(() => expect(champs(other.result.current.view, "ally")).toEqual([["top", "Ahri"], ["mid", "Garen"]]));
    expect(champs(other.result.current.view, "enemy")).toEqual([["top", "Zed"], ["mid", "Darius"]]);
    expect(other.result.current.corrected).toBe(true);

    act(() => result.current.move("ally", "Ahri", "top"));
    expect(stored().ally).toEqual({ top: "Ahri", mid: "Garen" });

    localStorage.setItem(KEYS.lanes, JSON.stringify({ game: "Ahri,Darius,Garen,Teemo", ally: { top: "Ahri" }, enemy: null }));
    const fresh = renderHook(() => useLanes(shown, "fr"));
    expect(fresh.result.current.corrected).toBe(false);
    expect(champs(fresh.result.current.view, "ally")).toEqual([["top", "Garen"], ["mid", "Ahri"]]);

    act(() => result.current.reset());
    expect(localStorage.getItem(KEYS.lanes)).toBeNull();
  });
});
