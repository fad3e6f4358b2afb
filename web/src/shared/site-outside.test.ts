import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { parseChampions, siteGet, splitChampionId, useChampionList, useDamageTypes } from "./site";

afterEach(() => {
  vi.unstubAllGlobals();
});

function respond(body: unknown, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

describe("siteGet in a plain browser", () => {
  it("asks the page's own origin with the language in a header", async () => {
    const fetch = vi.fn(async () => respond({ status: "ok", v: 1 }));
    vi.stubGlobal("fetch", fetch);
    await expect(siteGet("/api/app/matchups", { champion: "Ahri", niveau: "Émeraude+" }, "en")).resolves.toEqual({ status: "ok", v: 1 });
    expect(fetch).toHaveBeenCalledWith("/api/app/matchups?champion=Ahri&niveau=%C3%89meraude%2B", {
      headers: { "x-halvo-lang": "en" },
    });
  });
});

const championDoc = {
  data: {
    MissFortune: { id: "MissFortune", name: "Miss Fortune", key: "21", info: { attack: 8, magic: 5 } },
    Ahri: { id: "Ahri", name: "Ahri", key: "103", info: { attack: 3, magic: 8 } },
    Ezreal: { id: "Ezreal", name: "Ézreal", key: "81" },
    Broken: { id: "Broken", name: "Broken", key: "x" },
  },
};

describe("champion list", () => {
  it("reads one record per entry, keyed by number", () => {
    expect(parseChampions(championDoc).map((c) => [c.id, c.key, c.info ?? null])).toEqual([
      ["MissFortune", 21, { attack: 8, magic: 5 }],
      ["Ahri", 103, { attack: 3, magic: 8 }],
      ["Ezreal", 81, null],
    ]);
    expect(parseChampions(null)).toEqual([]);
  });

  it.each([
    ["MissFortune", "Miss Fortune"],
    ["AurelionSol", "Aurelion Sol"],
    ["JarvanIV", "Jarvan IV"],
    ["KSante", "KSante"],
    ["Ahri", "Ahri"],
  ])("names %s %s before the list is known", (id, name) => {
    expect(splitChampionId(id)).toBe(name);
  });

  it("falls back to split identifiers while the service is unreachable, then asks again", async () => {
    const fetch = vi.fn(async (): Promise<Response> => {
      throw new TypeError("network");
    });
    vi.stubGlobal("fetch", fetch);
    const { result } = renderHook(() => useChampionList("en"));
    await act(async () => {});
    expect(result.current.all).toEqual([]);
    expect(result.current.name("MissFortune")).toBe("Miss Fortune");
    expect(result.current.byKey(21)).toBeNull();

    fetch.mockImplementation(async () => respond(championDoc));
    const again = renderHook(() => useChampionList("en"));
    await waitFor(() => expect(again.result.current.all).toHaveLength(3));
    expect(fetch).toHaveBeenLastCalledWith(expect.stringMatching(/\/16\.23\.1\/data\/en_US\/champion\.json$/));
    expect(again.result.current.byKey(103)?.id).toBe("Ahri");
    // Sorted with the language's collation: É sorts with E.
    expect(again.result.current.all.map((c) => c.name)).toEqual(["Ahri", "Ézreal", "Miss Fortune"]);
  });
});

describe("damage types", () => {
  it("keeps the keys with a known type only, asking each distinct positive key once", async () => {
    const types: Record<string, unknown> = { "1": "kMagic", "2": "kPhysical", "3": "kTrue" };
    const fetch = vi.fn(async (url: string) => {
      const key = /\/(\d+)\.json$/.exec(url)![1];
      if (key === "4") return respond({}, 404);
      if (key === "5") throw new TypeError("refused");
      return respond({ tacticalInfo: { damageType: types[key] } });
    });
    vi.stubGlobal("fetch", fetch);
    const { result } = renderHook(() => useDamageTypes([2, 1, 0, -7, 2, 3, 4, 5]));
    await waitFor(() => expect(result.current.size).toBe(2));
    expect([...result.current]).toEqual([
      [1, "magic"],
      [2, "physical"],
    ]);
    expect(fetch).toHaveBeenCalledTimes(5);
  });
});
