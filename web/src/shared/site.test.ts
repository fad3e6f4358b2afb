import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A stand-in for the native side's `halvo_get`: each call waits for the test
// to answer it, so the order of answers is under the test's control.
const site = vi.hoisted(() => {
  type Pending = { args: { path: string; query: Array<[string, string]>; lang: string }; resolve: (v: unknown) => void; reject: (e: unknown) => void };
  const pending: Pending[] = [];
  window.__HALVO__ = {
    invoke(cmd: string, args: object) {
      if (cmd !== "halvo_get") return Promise.resolve(null);
      return new Promise((resolve, reject) => pending.push({ args: args as Pending["args"], resolve, reject }));
    },
    listen: () => () => {},
  };
  return { pending };
});

import { cacheKey, keepAnswer, SITE_CACHE_LIMIT, siteCache, siteGet, useAllMastery, useMastery, usePlayerData, useSiteRequest, type Query } from "./site";
import { RETRY_FIRST_MS } from "./keep-trying";
import { resetSiteReach, siteReach } from "./site-reach";
import { bridgeFailure, siteUnreachable } from "./live/fake-bridge";
import type { Lang } from "./texts";

const ok = (extra: object = {}) => ({ status: "ok", ...extra });

async function answer(i: number, value: unknown) {
  await act(async () => site.pending[i].resolve(value));
}

async function fail(i: number) {
  await act(async () => site.pending[i].reject(siteUnreachable()));
}

beforeEach(() => {
  vi.useFakeTimers();
  resetSiteReach();
  siteCache.clear();
  site.pending.length = 0;
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("siteGet", () => {
  it.each([
    ["the unreachable code", "site injoignable", "unreachable", "unreachable"],
    ["the code with other wording", "plus de réseau", "unreachable", "unreachable"],
    ["the wording without the code", "site injoignable", undefined, "unknown"],
    ["a refused path", "adresse refusée", undefined, "unknown"],
    ["an unreadable answer", "réponse illisible", undefined, "unknown"],
    ["another code", "site injoignable", "other", "unknown"],
  ])("notes the site's reach from %s, never from the wording", async (_name, text, code, reach) => {
    const p = siteGet("/api/app/joueur", {}, "fr");
    site.pending[0].reject(bridgeFailure(text, code));
    // The views keep reading the failure as its plain text.
    await expect(p).rejects.toBe(text);
    expect(siteReach()).toBe(reach);
  });

  it("sends the query as ordered pairs through the native side", async () => {
    const p = siteGet("/api/app/selection", { champion: "Ahri", role: "mid", adversaires: "Zed,Yone" }, "en");
    expect(site.pending[0].args).toEqual({
      path: "/api/app/selection",
      query: [["champion", "Ahri"], ["role", "mid"], ["adversaires", "Zed,Yone"]],
      lang: "en",
    });
    site.pending[0].resolve(ok({ picks: [] }));
    await expect(p).resolves.toEqual(ok({ picks: [] }));
  });

  it("keys the cache by language, path and exact query", () => {
    expect(cacheKey("fr", "/api/app/tier", { role: "mid", rang: "Grand Maître" })).toBe("fr|/api/app/tier?role=mid&rang=Grand+Ma%C3%AEtre");
    expect(cacheKey("fr", "/api/app/tier", { rang: "Or", role: "mid" })).not.toBe(cacheKey("fr", "/api/app/tier", { role: "mid", rang: "Or" }));
  });
});

describe("useSiteRequest", () => {
  const tier: Query = { role: "mid", rang: "Or" };

  it("asks nothing without a query", () => {
    const { result } = renderHook(() => useSiteRequest("/api/app/tier", null, "fr"));
    expect(result.current).toEqual({ data: null, loading: false });
    expect(site.pending).toHaveLength(0);
  });

  it("serves a second view from the cache within its time to live, and asks again after it", async () => {
    const first = renderHook(() => useSiteRequest("/api/app/tier", tier, "fr"));
    expect(first.result.current).toEqual({ data: null, loading: true });
    await answer(0, ok({ rows: [1] }));
    expect(first.result.current).toEqual({ data: ok({ rows: [1] }), loading: false });

    await act(async () => vi.advanceTimersByTime(299_000));
    const second = renderHook(() => useSiteRequest("/api/app/tier", tier, "fr"));
    expect(second.result.current).toEqual({ data: ok({ rows: [1] }), loading: false });
    expect(site.pending).toHaveLength(1);

    await act(async () => vi.advanceTimersByTime(1_000));
    const third = renderHook(() => useSiteRequest("/api/app/tier", tier, "fr"));
    expect(third.result.current.loading).toBe(true);
    expect(site.pending).toHaveLength(2);
  });

  it("asks once per language and caches both answers", async () => {
    renderHook(() => useSiteRequest("/api/app/tier", tier, "fr"));
    renderHook(() => useSiteRequest("/api/app/tier", tier, "en"));
    expect(site.pending.map((p) => p.args.lang)).toEqual(["fr", "en"]);
    await answer(0, ok({ message: "fr" }));
    await answer(1, ok({ message: "en" }));
    expect(siteCache.size).toBe(2);
  });

  it("caches answers that are not ok", async () => {
    const { result } = renderHook(() => useSiteRequest("/api/app/tier", tier, "fr"));
    await answer(0, { status: "introuvable", message: "Aucune donnée." });
    expect(result.current).toEqual({ data: { status: "introuvable", message: "Aucune donnée." }, loading: false });
    expect(siteCache.get(cacheKey("fr", "/api/app/tier", tier))?.value.status).toBe("introuvable");
  });

  it("retries after 2 s and 6 s, then gives up about 8 s after the first failure", async () => {
    const { result } = renderHook(() => useSiteRequest("/api/app/tier", tier, "fr"));
    await fail(0);
    await act(async () => vi.advanceTimersByTime(1_999));
    expect(site.pending).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(site.pending).toHaveLength(2);
    await fail(1);
    await act(async () => vi.advanceTimersByTime(5_999));
    expect(site.pending).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(site.pending).toHaveLength(3);
    expect(result.current).toEqual({ data: null, loading: true });
    await fail(2);
    expect(result.current).toEqual({ data: null, loading: false });
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(site.pending).toHaveLength(3);
  });

  it("caches an answer that succeeds at the third try", async () => {
    const { result } = renderHook(() => useSiteRequest("/api/app/tier", tier, "fr"));
    await fail(0);
    await act(async () => vi.advanceTimersByTime(2_000));
    await fail(1);
    await act(async () => vi.advanceTimersByTime(6_000));
    await answer(2, ok({ rows: [] }));
    expect(result.current).toEqual({ data: ok({ rows: [] }), loading: false });
    expect(siteCache.has(cacheKey("fr", "/api/app/tier", tier))).toBe(true);
  });

  it("never shows the previous key's answer, and drops the retry of a key it left", async () => {
    const { result, rerender } = renderHook(({ role }) => useSiteRequest("/api/app/tier", { role, rang: "Or" }, "fr"), {
      initialProps: { role: "mid" },
    });
    await fail(0);
    rerender({ role: "top" });
    expect(result.current).toEqual({ data: null, loading: true });
    await act(async () => vi.advanceTimersByTime(10_000));
    // Only the request of the new key: the retry of "mid" was cleared.
    expect(site.pending.map((p) => p.args.query[0][1])).toEqual(["mid", "top"]);

    rerender({ role: "adc" });
    await answer(1, ok({ role: "top" }));
    expect(result.current).toEqual({ data: null, loading: true });
    // The late answer is cached all the same.
    expect(siteCache.has(cacheKey("fr", "/api/app/tier", { role: "top", rang: "Or" }))).toBe(true);
    await answer(2, ok({ role: "adc" }));
    expect(result.current.data).toEqual(ok({ role: "adc" }));
  });
});

describe("usePlayerData", () => {
  const alice = { region: "euw", riotId: "Alice#EUW" };
  const bob = { region: "na", riotId: "Bob#NA1" };

  it("shows the stored copy at once, then the fresh answer, and stores it", async () => {
    localStorage.setItem("halvo-app:joueur:euw|alice#euw", JSON.stringify(ok({ profile: "stored" })));
    const { result } = renderHook(() => usePlayerData(alice, "fr"));
    expect(result.current.data).toEqual(ok({ profile: "stored" }));
    expect(result.current.loading).toBe(true);
    expect(site.pending[0].args.query).toEqual([["region", "euw"], ["joueur", "Alice#EUW"], ["frais", "0"]]);
    await answer(0, ok({ profile: "new" }));
    expect(result.current).toMatchObject({ data: ok({ profile: "new" }), loading: false, error: null });
    expect(JSON.parse(localStorage.getItem("halvo-app:joueur:euw|alice#euw")!)).toEqual(ok({ profile: "new" }));
  });

  it.each<[string, (i: number) => Promise<void>, Lang, string]>([
    ["a site message", (i) => answer(i, { status: "inconnu", message: "Joueur introuvable." }), "fr", "Joueur introuvable."],
    ["a refusal without message", (i) => answer(i, { status: "erreur" }), "fr", ""],
    ["a refusal with a message that is no text", (i) => answer(i, { status: "erreur", message: 3 }), "en", ""],
    ["no answer, in French", (i) => fail(i), "fr", "Le site HALVO ne répond pas. Vérifie ta connexion."],
    ["no answer, in English", (i) => fail(i), "en", "The HALVO site isn't responding. Check your connection."],
  ])("keeps the stored copy beside %s", async (_, settle, lang, message) => {
    localStorage.setItem("halvo-app:joueur:euw|alice#euw", JSON.stringify(ok({ profile: "stored" })));
    const { result } = renderHook(() => usePlayerData(alice, lang));
    await settle(0);
    expect(result.current).toMatchObject({ data: ok({ profile: "stored" }), loading: false, error: message });
  });

  it("asks a fresh read on refresh(true) and returns the answer", async () => {
    const { result } = renderHook(() => usePlayerData(alice, "fr"));
    await answer(0, ok());
    let returned: unknown;
    await act(async () => {
      const p = result.current.refresh(true);
      site.pending[1].resolve(ok({ matches: [1] }));
      returned = await p;
    });
    expect(site.pending[1].args.query).toContainEqual(["frais", "1"]);
    expect(returned).toEqual(ok({ matches: [1] }));
  });

  it("never shows the previous player's answer or error for the new player", async () => {
    const { result, rerender } = renderHook(({ p }) => usePlayerData(p, "fr"), { initialProps: { p: alice } });
    rerender({ p: bob });
    expect(result.current.data).toBeNull();
    await fail(0);
    expect(result.current).toMatchObject({ data: null, error: null, loading: true });
    await answer(1, ok({ who: "bob" }));
    expect(result.current).toMatchObject({ data: ok({ who: "bob" }), error: null, loading: false });

    rerender({ p: alice });
    await answer(2, ok({ who: "alice" }));
    expect(result.current.data).toEqual(ok({ who: "alice" }));
  });

  it("reads the player again once the site answers again, not before", async () => {
    const { result } = renderHook(() => usePlayerData(alice, "fr"));
    await fail(0);
    expect(result.current.error).toBe("Le site HALVO ne répond pas. Vérifie ta connexion.");
    // Another view's request still fails: nothing more is asked for the player.
    void siteGet("/api/app/version", {}, "fr").catch(() => null);
    await fail(1);
    expect(site.pending).toHaveLength(2);
    void siteGet("/api/app/version", {}, "fr");
    await answer(2, ok());
    await act(async () => void vi.advanceTimersByTime(RETRY_FIRST_MS));
    expect(site.pending[3].args.path).toBe("/api/app/joueur");
    // Still failing while other requests get through: the next try waits twice as long.
    await fail(3);
    void siteGet("/api/app/version", {}, "fr");
    await answer(4, ok());
    await act(async () => void vi.advanceTimersByTime(2 * RETRY_FIRST_MS - 1));
    expect(site.pending).toHaveLength(5);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(site.pending[5].args.path).toBe("/api/app/joueur");
    await answer(5, ok({ who: "alice" }));
    expect(result.current).toMatchObject({ data: ok({ who: "alice" }), error: null });
  });

  it("does nothing without a player", async () => {
    const { result } = renderHook(() => usePlayerData(null, "fr"));
    await expect(result.current.refresh(true)).resolves.toBeNull();
    expect(site.pending).toHaveLength(0);
    expect(result.current).toMatchObject({ data: null, loading: false, error: null });
  });
});

describe("mastery", () => {
  const alice = { region: "euw", riotId: "Alice#EUW" };
  const stored = "halvo-app:maitrise:euw|alice#euw";

  it("shows the stored copy until the answer arrives, then stores the answer", async () => {
    localStorage.setItem(stored, JSON.stringify(ok({ champions: [{ id: "Ahri" }] })));
    const { result } = renderHook(() => useMastery(alice, "fr"));
    expect(result.current).toEqual([{ id: "Ahri" }]);
    expect(site.pending[0].args).toMatchObject({ path: "/api/app/maitrise", query: [["region", "euw"], ["joueur", "Alice#EUW"]] });
    await answer(0, ok({ champions: [{ id: "Zed" }] }));
    expect(result.current).toEqual([{ id: "Zed" }]);
    expect(JSON.parse(localStorage.getItem(stored)!)).toEqual(ok({ champions: [{ id: "Zed" }] }));
  });

  it("gives an empty list for an answer that is not ok, and keeps the stored copy", async () => {
    localStorage.setItem(stored, JSON.stringify(ok({ champions: [{ id: "Ahri" }] })));
    const { result } = renderHook(() => useMastery(alice, "fr"));
    await answer(0, { status: "erreur", message: "Plus tard." });
    expect(result.current).toEqual([]);
    expect(localStorage.getItem(stored)).toContain("Ahri");
  });

  it("asks every champion separately and stores nothing", async () => {
    const { result } = renderHook(() => useAllMastery(alice, "fr"));
    expect(result.current).toBeNull();
    expect(site.pending[0].args.query).toContainEqual(["tous", "1"]);
    await answer(0, ok({ champions: [{ id: "Ahri", level: 7 }] }));
    expect(result.current).toEqual([{ id: "Ahri", level: 7 }]);
    expect(localStorage.getItem(stored)).toBeNull();
  });
});

describe("the answers kept", () => {
  const ok = { status: "ok" };
  it.each<[string, Array<[string, number, number]>, string[]]>([
    ["an answer past its time to live goes at the next keeping", [["a", 1_000, 0], ["b", 1_000, 1_000]], ["b"]],
    ["one still alive stays", [["a", 1_000, 0], ["b", 1_000, 999]], ["a", "b"]],
    ["a long-lived one outlives a short one", [["long", 3_600_000, 0], ["short", 1_000, 0], ["c", 1_000, 5_000]], ["long", "c"]],
    ["kept again, an answer counts as the newest", [["a", 60_000, 0], ["b", 60_000, 1], ["a", 60_000, 2]], ["b", "a"]],
  ])("%s", (_name, steps, left) => {
    for (const [key, ttl, at] of steps) keepAnswer(key, ok, ttl, at);
    expect([...siteCache.keys()]).toEqual(left);
  });

  it(`keeps at most ${SITE_CACHE_LIMIT}, letting the oldest go`, () => {
    for (let i = 0; i < SITE_CACHE_LIMIT + 5; i++) keepAnswer(`k${i}`, ok, 60_000, i);
    expect(siteCache.size).toBe(SITE_CACHE_LIMIT);
    expect(siteCache.has("k4")).toBe(false);
    expect(siteCache.has("k5")).toBe(true);
    expect(siteCache.has(`k${SITE_CACHE_LIMIT + 4}`)).toBe(true);
  });
});
