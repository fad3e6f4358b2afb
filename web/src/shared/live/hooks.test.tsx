import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The bridge must exist before the modules load: that is when the pages decide
// whether they run inside the desktop program.
const fake = await vi.hoisted(async () => (await import("./fake-bridge")).installFakeBridge("overlay"));

import { siteUnreachable } from "./fake-bridge";
import { KEYS, readStored, saveStored } from "../storage";
import { useOverlaySettings } from "../use-overlay-settings";
import { useGameMode } from "../use-champion-build";
import { useGameLookup, useLineup, useLiveGame, useLiveSkills, useScouting, useStoredScouting } from "./hooks";

const calls = (cmd: string) => fake.state.calls.filter((c) => c.cmd === cmd);
const sitePaths = (path: string) => calls("halvo_get").filter((c) => c.args.path === path);
const PLAYER = { region: "euw", riotId: "Moi#EUW" };
const inGame = (phase: string) => act(() => fake.emit("client-state", { running: true, phase, account: null }));

beforeEach(() => {
  vi.useFakeTimers();
  fake.reset();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("useLiveGame", () => {
  it("keeps the last answer through a failure and forgets it on a new reset token", async () => {
    let fail = false;
    fake.state.answers.set("live_game", () => {
      if (fail) throw "partie indisponible";
      return { gameData: { gameTime: 10 } };
    });
    const { result, rerender } = renderHook(({ reset }) => useLiveGame(true, 1500, reset), { initialProps: { reset: 1 } });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current).toEqual({ raw: { gameData: { gameTime: 10 } }, failed: false });
    fail = true;
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(result.current).toEqual({ raw: { gameData: { gameTime: 10 } }, failed: true });
    rerender({ reset: 2 });
    expect(result.current.raw).toBeNull();
    expect(calls("live_game").map((c) => c.at - calls("live_game")[0].at)).toEqual([0, 1500, 1500]);
  });
});

describe("useLiveSkills", () => {
  it("never has two calls in flight and keeps an answer only when its text changed", async () => {
    const pending: Array<(v: unknown) => void> = [];
    fake.state.answers.set("live_skills", () => new Promise((resolve) => pending.push(resolve)));
    const { result } = renderHook(() => useLiveSkills(true));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(calls("live_skills")).toHaveLength(1);
    const answer = { level: 6, abilities: { Q: 1, W: 1, E: 1, R: null } };
    await act(async () => pending.shift()!(answer));
    const first = result.current;
    expect(first).toEqual(answer);
    await act(() => vi.advanceTimersByTimeAsync(150));
    expect(calls("live_skills")).toHaveLength(2);
    await act(async () => pending.shift()!({ ...answer, abilities: { ...answer.abilities } }));
    expect(result.current).toBe(first);
  });
});

describe("useGameLookup", () => {
  it("asks every 15 s while the site has no whole game, 8 times at most", async () => {
    fake.state.answers.set("halvo_get", () => ({ status: "idle" }));
    renderHook(() => useGameLookup(PLAYER, true, "fr"));
    await act(() => vi.advanceTimersByTimeAsync(300_000));
    const at = sitePaths("/api/app/partie").map((c) => c.at);
    expect(at).toHaveLength(8);
    expect(at.map((t) => t - at[0])).toEqual([0, 15, 30, 45, 60, 75, 90, 105].map((s) => s * 1000));
    expect(sitePaths("/api/app/partie")[0].args.query).toEqual([["region", "euw"], ["joueur", "Moi#EUW"]]);
  });

  it("stops at a whole game, keeps a partial one while asking again, and clears on leaving the game", async () => {
    let partial = true;
    fake.state.answers.set("halvo_get", () => ({ status: "ok", game: { partial, players: [{ team: 1, isMe: true, championKey: 103 }] } }));
    fake.state.answers.set("game_lineup", () => ({ teamOne: [{ championId: 103, position: "MIDDLE" }], teamTwo: [], queueId: 420 }));
    const { result } = renderHook(() => useGameLookup(PLAYER, true, "fr"));
    inGame("InProgress");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.game?.partial).toBe(true);
    expect(result.current.lineup?.queueId).toBe(420);
    partial = false;
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(sitePaths("/api/app/partie")).toHaveLength(2);
    expect(result.current.game?.players[0].team).toBe(1);
    expect(calls("game_lineup")).toHaveLength(1);
    inGame("EndOfGame");
    expect(result.current).toEqual({ game: null, lineup: null });
  });
});

describe("useScouting", () => {
  it("retries after 2, 3, 4, 6, 10, 15 s then every 15 s, 16 attempts at most", async () => {
    fake.state.answers.set("halvo_get", () => {
      throw siteUnreachable();
    });
    renderHook(() => useScouting(PLAYER, true, "fr"));
    await act(() => vi.advanceTimersByTimeAsync(600_000));
    const at = sitePaths("/api/app/fiche").map((c) => (c.at - sitePaths("/api/app/fiche")[0].at) / 1000);
    expect(at).toEqual([0, 2, 5, 9, 15, 25, 40, 55, 70, 85, 100, 115, 130, 145, 160, 175]);
  });

  it("stores the answer and its forms for every window, a new game replacing an older one's forms", async () => {
    saveStored(KEYS.forms, { gameId: "old", players: { "Vieux#1": { x: 1 } }, loading: false });
    const answers = [
      { status: "ok", partial: true, game: { gameId: 42, twoTeams: true, players: [] }, forms: { "A#1": { wins: 1 } } },
      { status: "ok", partial: false, game: { gameId: 42, twoTeams: true, players: [] }, forms: { "B#2": { wins: 2 } } },
    ];
    fake.state.answers.set("halvo_get", () => answers.shift() ?? { status: "idle" });
    const stored = renderHook(() => useStoredScouting(PLAYER));
    renderHook(() => useScouting(PLAYER, true, "fr"));
    inGame("InProgress");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(readStored(KEYS.forms)).toEqual({ gameId: "42", players: { "A#1": { wins: 1 } }, loading: true });
    expect(stored.result.current?.gameId).toBe("42");
    await act(() => vi.advanceTimersByTimeAsync(6_000));
    expect(readStored(KEYS.forms)).toEqual({ gameId: "42", players: { "A#1": { wins: 1 }, "B#2": { wins: 2 } }, loading: false });
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(sitePaths("/api/app/fiche")).toHaveLength(2);
    // Leaving the game takes the stored scouting away, in this window too.
    inGame("EndOfGame");
    expect(readStored(KEYS.scouting)).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(stored.result.current).toBeNull();

  });
});

describe("the lineup polls", () => {
  // Every hook that asks the League client for the game's lineup, with what it keeps asking for.
  const pollers: Array<[string, () => unknown]> = [
    ["useLineup", () => useLineup(true)],
    ["useGameMode", () => useGameMode(true)],
    ["useGameLookup", () => useGameLookup(null, true, "fr")],
    ["useScouting", () => useScouting(null, true, "fr")],
  ];
  const running = (on: boolean) => act(() => fake.emit("client-state", { running: on, phase: on ? "InProgress" : null, account: null }));
  const lineupAt = () => calls("game_lineup").map((c) => c.at);

  it.each(pollers)("%s waits while the League client is closed and asks at once when it answers", async (_, hook) => {
    fake.state.answers.set("client_state", () => ({ running: false, phase: null, account: null }));
    fake.state.answers.set("game_lineup", () => {
      throw "client fermé";
    });
    renderHook(hook);
    await act(() => vi.advanceTimersByTimeAsync(0));
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    // The call at mount, made before the client state is known, and none after.
    expect(lineupAt()).toHaveLength(1);
    running(true);
    const back = Date.now();
    await act(() => vi.advanceTimersByTimeAsync(6_000));
    expect(lineupAt().slice(1).map((t) => t - back)).toEqual([0, 3_000, 6_000]);
    running(false);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(lineupAt()).toHaveLength(4);
  });

  it.each(pollers)("%s keeps asking every 3 s while the client state is unknown", async (_, hook) => {
    fake.state.answers.set("game_lineup", () => ({ teamOne: [], teamTwo: [], queueId: null }));
    renderHook(hook);
    await act(() => vi.advanceTimersByTimeAsync(9_000));
    expect(lineupAt().map((t) => t - lineupAt()[0])).toEqual([0, 3_000, 6_000, 9_000]);
  });
});

describe("useOverlaySettings", () => {
  it("pushes the native side's values at mount and on change, the Tab mode again once the HUD is known", async () => {
    fake.state.answers.set("hud_settings", () => ({ tabToggles: 1 }));
    const { result } = renderHook(() => useOverlaySettings());
    const sent = () => fake.state.calls.filter((c) => c.cmd.startsWith("set_overlay_")).map((c) => [c.cmd, c.args.value ?? c.args.vk]);
    expect(sent()).toEqual([
      ["set_overlay_enabled", true],
      ["set_overlay_hotkey", 192],
      ["set_overlay_in_captures", false],
      ["set_overlay_screen_check", true],
      ["set_overlay_tab_toggles", false],
    ]);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(sent().slice(5)).toEqual([["set_overlay_tab_toggles", true]]);
    act(() => result.current[1]((s) => ({ ...s, enabled: false, hotkey: { code: 70, label: "F" } })));
    expect(sent().slice(6)).toEqual([["set_overlay_enabled", false], ["set_overlay_hotkey", 70]]);
    expect(calls("hud_settings")).toHaveLength(1);
  });
});
