import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forgetDocuments, useAbilityIcons, useItemNames } from "./static-data";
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
