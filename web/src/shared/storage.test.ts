import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import {
  addRecentSearch,
  followStoredKey,
  fromSlug,
  notifyStoredKey,
  playerKey,
  readRecentSearches,
  readStored,
  removeRecentSearch,
  saveStored,
  toSlug,
  useStoredSetting,
} from "./storage";
import { normaliseInGameSettings, prepareInGameSettings } from "./in-game-settings";

afterEach(() => localStorage.clear());

describe("readStored and saveStored", () => {
  it.each([
    ["absent", null, null],
    ["empty", "", null],
    ["broken JSON", "{oops", null],
    ["a bare word", "fr", null],
    ["a JSON text", '"fr"', "fr"],
    ["an object", '{"a":[1,2]}', { a: [1, 2] }],
    ["false", "false", false],
  ])("%s reads as expected", (_, text, value) => {
    if (text !== null) localStorage.setItem("halvo-app:k", text);
    expect(readStored("halvo-app:k")).toEqual(value);
  });

  it("writes JSON and removes the key for null", () => {
    saveStored("halvo-app:k", { v: 1 });
    expect(localStorage.getItem("halvo-app:k")).toBe('{"v":1}');
    saveStored("halvo-app:k", null);
    expect(localStorage.getItem("halvo-app:k")).toBeNull();
    expect(readStored("halvo-app:k")).toBeNull();
  });

  it("ignores a write the storage refuses", () => {
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    try {
      expect(() => saveStored("halvo-app:k", 1)).not.toThrow();
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});

describe("recent searches", () => {
  const entry = (slug: string, region = "euw") => ({ region, slug });

  it.each([
    ["absent", null, []],
    ["a list of two numbers", "[1,2]", []],
    ["not a list", '{"region":"euw"}', []],
    ["unparsable", "[", []],
    [
      "mixed entries",
      JSON.stringify([entry("A-1"), { region: "euw" }, { region: "na", slug: "B-2", icon: "7" }, { region: "kr", slug: "C-3", icon: 7 }]),
      [entry("A-1"), { region: "kr", slug: "C-3", icon: 7 }],
    ],
  ])("%s reads as expected", (_, text, list) => {
    if (text !== null) localStorage.setItem("halvo:recherches", text);
    expect(readRecentSearches()).toEqual(list);
  });

  it("keeps the first eight of ten", () => {
    const ten = Array.from({ length: 10 }, (_, i) => entry(`P${i}-EUW`));
    localStorage.setItem("halvo:recherches", JSON.stringify(ten));
    expect(readRecentSearches()).toEqual(ten.slice(0, 8));
  });

  it("puts an added entry first, replacing one that differs only by case", () => {
    addRecentSearch(entry("Alpha-EUW"));
    addRecentSearch(entry("Beta-EUW"));
    addRecentSearch(entry("Alpha-EUW", "na"));
    addRecentSearch(entry("ALPHA-euw"));
    expect(readRecentSearches()).toEqual([entry("ALPHA-euw"), entry("Alpha-EUW", "na"), entry("Beta-EUW")]);
    removeRecentSearch(entry("beta-euw"));
    expect(readRecentSearches().map((e) => e.slug)).toEqual(["ALPHA-euw", "Alpha-EUW"]);
  });

  it("turns Riot IDs into slugs at the last separator", () => {
    expect(toSlug("Jean-Luc#EUW")).toBe("Jean-Luc-EUW");
    expect(fromSlug("Jean-Luc-EUW")).toBe("Jean-Luc#EUW");
    expect(playerKey({ region: "euw", riotId: "Jean Luc#EUW" })).toBe("euw|jean luc#euw");
  });
});

describe("useStoredSetting", () => {
  const normalise = (raw: unknown) => ({ on: (raw as { on?: unknown } | null)?.on === true });

  it("starts from the normalised stored value", () => {
    localStorage.setItem("halvo-app:en-jeu", "not json");
    const { result } = renderHook(() => useStoredSetting("halvo-app:en-jeu", normalise));
    expect(result.current[0]).toEqual({ on: false });
  });

  it("reaches the other followers of the window after a write, and survives a refused write", async () => {
    const a = renderHook(() => useStoredSetting("halvo-app:overlays", normalise));
    const b = renderHook(() => useStoredSetting("halvo-app:overlays", normalise));
    await act(async () => {
      a.result.current[1](() => ({ on: true }));
    });
    expect(localStorage.getItem("halvo-app:overlays")).toBe('{"on":true}');
    expect(b.result.current[0]).toEqual({ on: true });

    // The write fails: the next settings event reads the previous value back.
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    try {
      await act(async () => {
        a.result.current[1](() => ({ on: false }));
      });
    } finally {
      Storage.prototype.setItem = original;
    }
    expect(a.result.current[0]).toEqual({ on: true });
    expect(b.result.current[0]).toEqual({ on: true });
  });

  it("re-reads when another window writes", () => {
    const { result } = renderHook(() => useStoredSetting("halvo-app:enregistrement", normalise));
    const first = result.current[0];
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "halvo-app:autre" }));
    });
    expect(result.current[0]).toBe(first); // same content keeps its identity
    localStorage.setItem("halvo-app:enregistrement", '{"on":true}');
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "halvo-app:enregistrement" }));
    });
    expect(result.current[0]).toEqual({ on: true });
  });

  it("stores in-game settings with their version and drops older records", async () => {
    localStorage.setItem("halvo-app:en-jeu", JSON.stringify({ version: 1, autoRunes: true, autoSpells: true }));
    const { result } = renderHook(() =>
      useStoredSetting("halvo-app:en-jeu", normaliseInGameSettings, prepareInGameSettings),
    );
    expect(result.current[0]).toEqual({ autoRunes: false, autoSpells: false });
    await act(async () => {
      result.current[1]((s) => ({ ...s, autoRunes: true }));
    });
    expect(JSON.parse(localStorage.getItem("halvo-app:en-jeu")!)).toEqual({ version: 2, autoRunes: true, autoSpells: false });
    expect(result.current[0]).toEqual({ autoRunes: true, autoSpells: false });
  });
});

describe("followStoredKey", () => {
  it("re-reads on its own key, on a cleared storage and on a notification of its key only", () => {
    let reads = 0;
    const { result } = renderHook(() =>
      followStoredKey("halvo-app:reperage", () => {
        reads++;
        return readStored("halvo-app:reperage");
      }),
    );
    expect(result.current).toBeNull();

    localStorage.setItem("halvo-app:reperage", '{"riotId":"A#B"}');
    const before = reads;
    act(() => notifyStoredKey("halvo-app:forme"));
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: "halvo-app:forme" })));
    expect(reads).toBe(before);
    expect(result.current).toBeNull();

    act(() => notifyStoredKey("halvo-app:reperage"));
    expect(result.current).toEqual({ riotId: "A#B" });

    localStorage.clear();
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: null })));
    expect(result.current).toBeNull();
  });
});
