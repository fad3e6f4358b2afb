import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forgetDocuments, itemEntriesOf, runeIconsOf, useAbilityIcons, useItemInfo, useItemNames, useRuneIcons } from "./static-data";
import { LangProvider, type Lang } from "./texts";

type Answer = { ok: boolean; status: number; json: () => Promise<unknown> };
const answers = new Map<string, () => Answer>();
const fetched: string[] = [];

const ok = (body: unknown) => () => ({ ok: true, status: 200, json: async () => body });
const denied = () => ({ ok: false, status: 403, json: async () => ({}) });

function spells(n: number) {
  return Array.from({ length: n }, (_, i) => ({ id: `AhriS${i}`, name: `Sort ${i}`, image: { full: `Ahri${"QWER"[i] ?? i}.png` } }));
}

beforeEach(() => {
  forgetDocuments();
  answers.clear();
  fetched.length = 0;
  vi.stubGlobal("fetch", async (url: string) => {
    fetched.push(url);
    const answer = [...answers].find(([part]) => url.includes(part));
    if (!answer) throw new TypeError("Failed to fetch");
    return answer[1]();
  });
});

afterEach(() => vi.unstubAllGlobals());

const inLang = (lang: Lang) => ({ children }: { children?: ReactNode }) => <LangProvider lang={lang}>{children}</LangProvider>;

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

describe("ability icons", () => {
  it.each([
    [4, ["Q", "W", "E", "R"]],
    [5, ["Q", "W", "E", "R"]],
    [3, null],
  ])("a champion document with %i spells gives %j", async (count, keys) => {
    answers.set("/fr_FR/champion/Ahri.json", ok({ data: { Ahri: { id: "Ahri", spells: spells(count) } } }));
    const { result } = renderHook(() => useAbilityIcons("Ahri"), { wrapper: inLang("fr") });
    await settle();
    expect(result.current?.map((a) => a.key) ?? null).toEqual(keys);
    if (keys) expect(result.current?.[0]).toEqual({ key: "Q", image: "AhriQ.png", name: "Sort 0" });
  });

  it("asks nothing without a champion, and gives nothing when the document is refused", async () => {
    const none = renderHook(() => useAbilityIcons(null), { wrapper: inLang("fr") });
    await settle();
    expect(none.result.current).toBeNull();
    expect(fetched).toEqual([]);
    answers.set("/en_US/champion/Zed.json", denied);
    const zed = renderHook(() => useAbilityIcons("Zed"), { wrapper: inLang("en") });
    await settle();
    expect(zed.result.current).toBeNull();
  });
});

describe("item names", () => {
  const items = { data: { 3031: { name: "Lame d'infini" }, 1001: { name: "Bottes" } } };

  it("asks once per language, whatever the number of users", async () => {
    answers.set("/fr_FR/item.json", ok(items));
    answers.set("/en_US/item.json", ok({ data: { 3031: { name: "Infinity Edge" } } }));
    const a = renderHook(() => useItemNames("fr"));
    const b = renderHook(() => useItemNames("fr"));
    const c = renderHook(() => useItemNames("en"));
    expect(a.result.current(3031)).toBe("");
    await settle();
    expect([a.result.current(3031), b.result.current("1001"), c.result.current(3031), c.result.current(1001)]).toEqual([
      "Lame d'infini", "Bottes", "Infinity Edge", "",
    ]);
    expect(fetched.filter((u) => u.includes("/fr_FR/")).length).toBe(1);
    expect(fetched.length).toBe(2);
  });

  it("forgets a failed request, so the next user asks again", async () => {
    const first = renderHook(() => useItemNames("fr"));
    await settle();
    expect(first.result.current(3031)).toBe("");
    answers.set("/fr_FR/item.json", ok(items));
    const second = renderHook(() => useItemNames("fr"));
    await settle();
    expect(second.result.current(3031)).toBe("Lame d'infini");
    expect(fetched.length).toBe(2);
  });

  it("a user waiting on a failed document asks again until it comes; a refused one is not asked again", async () => {
    vi.useFakeTimers();
    try {
      const waiting = renderHook(() => useItemNames("fr"));
      await act(async () => vi.advanceTimersByTimeAsync(0));
      expect(waiting.result.current(3031)).toBe("");
      answers.set("/fr_FR/item.json", ok(items));
      await act(async () => vi.advanceTimersByTimeAsync(2_000));
      expect(waiting.result.current(3031)).toBe("Lame d'infini");
      expect(fetched.length).toBe(2);

      answers.set("/en_US/item.json", denied);
      renderHook(() => useItemNames("en"));
      await act(async () => vi.advanceTimersByTimeAsync(120_000));
      expect(fetched.length).toBe(3);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("item prices", () => {
  // As the publisher's item document has them: gold.base is the last step on top of `from`.
  const doc = {
    data: {
      3031: { name: "Lame d'infini", from: ["1038", "1037", "1018"], gold: { base: 625, purchasable: true, total: 3450, sell: 2415 } },
      1001: { name: "Bottes", gold: { base: 300, purchasable: true, total: 300, sell: 210 } },
      3599: { name: "Lance noire de Kalista", gold: { base: 0, purchasable: false, total: 0, sell: 0 } },
      9001: { name: "Prix négatif", gold: { base: -5, total: 100 } },
      9002: { name: "Prix décimal", gold: { base: 100, total: 100.5 } },
      9003: { name: "Étape plus chère que le tout", gold: { base: 900, total: 500 } },
      9004: { name: "Recette illisible", from: [3031], gold: { base: 100, total: 500 } },
      9005: { name: "Sans prix" },
      9006: null,
    },
  };

  it("takes price and components of the items the shop sells, and leaves the rest out", () => {
    const entries = itemEntriesOf(doc);
    expect([...entries.keys()].sort()).toEqual(["1001", "3031"]);
    expect(entries.get("3031")).toEqual({ name: "Lame d'infini", from: ["1038", "1037", "1018"], total: 3450, combine: 625 });
    expect(entries.get("1001")).toEqual({ name: "Bottes", from: [], total: 300, combine: 300 });
    expect(itemEntriesOf({ data: [1, 2] }).size).toBe(0);
    expect(itemEntriesOf(null).size).toBe(0);
  });

  it("answers from the document once loaded, from the shipped catalogue before, and null for an item neither knows", async () => {
    answers.set("/fr_FR/item.json", ok(doc));
    const { result } = renderHook(() => useItemInfo("fr"));
    expect(result.current(3031)?.total).toBe(3500);
    expect(result.current(6692)).toBeNull();
    await settle();
    expect(result.current(3031)?.total).toBe(3450);
    expect(result.current(3047)?.total).toBe(1200);
    expect(result.current(6692)).toBeNull();
  });
});

describe("rune pictures", () => {
  const doc = [
    {
      id: 8000, key: "Precision", icon: "perk-images/Styles/7201_Precision.png", name: "Précision",
      slots: [
        { runes: [{ id: 8010, key: "Conqueror", icon: "perk-images/Styles/Precision/Conqueror/Conqueror.png", name: "Conquérant" }] },
        { runes: [{ id: 9111, key: "Triumph", icon: "perk-images/Styles/Precision/Triumph.png" }, { id: 9101, icon: "" }, { id: 9103, icon: "../../etc/passwd" }, null] },
        { runes: "aucune" },
      ],
    },
    { id: 8100, key: "Domination", name: "Domination" },
    "pas un arbre",
  ];

  it("takes the picture of every tree and rune by id and by key, and leaves out empty or escaping paths", () => {
    const icons = runeIconsOf(doc);
    expect(Object.fromEntries(icons)).toEqual({
      8000: "perk-images/Styles/7201_Precision.png",
      Precision: "perk-images/Styles/7201_Precision.png",
      8010: "perk-images/Styles/Precision/Conqueror/Conqueror.png",
      Conqueror: "perk-images/Styles/Precision/Conqueror/Conqueror.png",
      9111: "perk-images/Styles/Precision/Triumph.png",
      Triumph: "perk-images/Styles/Precision/Triumph.png",
    });
    expect(runeIconsOf({ data: doc }).size).toBe(0);
  });

  it("asks the rune document once per language and keeps the shipped path for what it lacks", async () => {
    answers.set("/fr_FR/runesReforged.json", ok(doc));
    const a = renderHook(() => useRuneIcons("fr"));
    const b = renderHook(() => useRuneIcons("fr"));
    expect(a.result.current(9111, null)).toBeNull();
    await settle();
    expect([a.result.current(9111, null), b.result.current("Conqueror", null), a.result.current(8128, "shipped.png"), a.result.current(8300, null)]).toEqual([
      "perk-images/Styles/Precision/Triumph.png", "perk-images/Styles/Precision/Conqueror/Conqueror.png", "shipped.png", null,
    ]);
    expect(fetched).toEqual([expect.stringContaining("/fr_FR/runesReforged.json")]);
  });
});
