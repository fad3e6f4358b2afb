import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { matchesOf } from "../match-list";
import { INSTRUCTIONS_EVENT, KEYS } from "../storage";
import type { Instruction } from "./engine";
import {
  closeInstruction,
  currentInstruction,
  keepInstruction,
  NOTEBOOK_LIMIT,
  readInstructions,
  readNotebook,
  setAnswer,
  useInstruction,
  useInstructionText,
} from "./instructions";

const KEY = "euw/kiro-euw";
const T0 = Date.UTC(2026, 11, 14, 20, 0, 0);
const MIN = 60_000;

function instruction(over: Partial<Instruction> = {}): Instruction {
  return {
    player: KEY,
    role: "mid",
    intent: "took",
    measure: "duel",
    instruction: { fr: "Reste hors de portée.", en: "Stay out of range." },
    setAt: T0,
    matchId: "EUW1_1",
    champ: "Ahri",
    second: 300,
    origin: 2,
    answers: {},
    ...over,
  };
}

let events = 0;
const count = () => events++;

beforeEach(() => {
  localStorage.clear();
  events = 0;
  window.addEventListener(INSTRUCTIONS_EVENT, count);
});
afterEach(() => {
  window.removeEventListener(INSTRUCTIONS_EVENT, count);
  vi.restoreAllMocks();
});

describe("reading stored instructions", () => {
  it.each([
    ["absent", null],
    ["not JSON", "{nope"],
    ["a list", "[1,2]"],
    ["a number", "7"],
  ])("%s storage reads as nothing", (_, text) => {
    if (text !== null) {
      localStorage.setItem(KEYS.instructions, text);
      localStorage.setItem(KEYS.notebook, text);
    }
    expect(readInstructions()).toEqual({});
    expect(readNotebook()).toEqual({});
  });

  it("drops malformed entries and keeps the valid ones, older ones with their measure", () => {
    const { measure: _m, ...older } = instruction();
    localStorage.setItem(
      KEYS.instructions,
      JSON.stringify({
        [KEY]: instruction({ answers: { a: "yes", b: "maybe" } as never }),
        "euw/old-1": { ...older, intent: "objective" },
        "euw/old-2": { ...older, intent: "unsure" },
        "euw/old-3": { ...older, intent: "pushing" },
        "euw/bad-measure": instruction({ measure: "kills" as never }),
        "euw/bad-text": { ...instruction(), instruction: "Reste" },
        "euw/bad-second": { ...instruction(), second: "300" },
        "euw/deep": { a: { b: { c: [[[[{}]]]] } } },
      }),
    );
    const all = readInstructions();
    expect(Object.keys(all).sort()).toEqual([KEY, "euw/old-1", "euw/old-2", "euw/old-3"]);
    expect(all[KEY].answers).toEqual({ a: "yes" });
    expect([all["euw/old-1"].measure, all["euw/old-2"].measure, all["euw/old-3"].measure]).toEqual(["objective", "deaths", "isolated"]);
  });

  it("reads a notebook entry by entry, a non-list account as empty, at most 30", () => {
    const entry = { player: KEY, role: "mid", champ: "Ahri", instruction: { fr: "a", en: "b" }, measure: "duel", setAt: 1, closedAt: 2, status: "done", games: 3, counted: 3, total: 2, applied: 1, partly: 1, notApplied: 1 };
    localStorage.setItem(
      KEYS.notebook,
      JSON.stringify({
        [KEY]: [entry, { ...entry, status: "lost" }, { ...entry, measure: "kills" }, { ...entry, games: null }, ...Array(40).fill(entry)],
        "euw/other": { not: "a list" },
      }),
    );
    const notebook = readNotebook();
    expect(notebook[KEY]).toHaveLength(NOTEBOOK_LIMIT);
    expect(notebook[KEY][0]).toEqual(entry);
    expect(notebook["euw/other"]).toEqual([]);
  });
});

describe("keeping, answering and closing", () => {
  it("keeping the same death twice writes no replaced entry; another death does", () => {
    keepInstruction(instruction(), T0);
    keepInstruction(instruction({ intent: "forced" }), T0 + MIN);
    expect(readNotebook()[KEY] ?? []).toEqual([]);
    expect(currentInstruction(KEY)?.intent).toBe("forced");

    keepInstruction(instruction({ second: 420 }), T0 + 2 * MIN);
    const [replaced] = readNotebook()[KEY];
    expect(replaced).toMatchObject({ status: "replaced", closedAt: T0 + 2 * MIN, games: 0, counted: 0, total: 0, origin: 2 });
    expect(currentInstruction(KEY)?.second).toBe(420);
    expect(events).toBeGreaterThanOrEqual(4);
  });

  it("closing writes the summary newest first, cut at 30, and removes the instruction", () => {
    const later = (id: string, m: number, d: number) => ({ id, champ: "Ahri", role: "mid", mode: "Classée solo", source: "riot", duration: 1800, endedAt: T0 + m * MIN, d, momentsVersion: 4, moments: [] });
    const games = matchesOf({ matches: [later("g1", 40, 1), later("g2", 80, 0), later("g3", 120, 2)] });
    for (let i = 0; i < NOTEBOOK_LIMIT; i++) {
      keepInstruction(instruction({ second: i }), T0);
    }
    keepInstruction(instruction({ second: 999, measure: "deaths" }), T0);
    setAnswer(KEY, "g1", "yes");
    setAnswer(KEY, "g2", "no");
    closeInstruction(KEY, "done", games, T0 + 200 * MIN);
    const notebook = readNotebook()[KEY];
    expect(notebook).toHaveLength(NOTEBOOK_LIMIT);
    expect(notebook[0]).toMatchObject({ status: "done", games: 3, counted: 3, total: 3, applied: 1, partly: 0, notApplied: 1, measure: "deaths" });
    expect(notebook[1]).toMatchObject({ status: "replaced" });
    expect(currentInstruction(KEY)).toBeNull();
  });

  it("a write that fails is ignored and tells nobody", () => {
    keepInstruction(instruction(), T0);
    events = 0;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => setAnswer(KEY, "g1", "yes")).not.toThrow();
    expect(events).toBe(0);
    vi.restoreAllMocks();
    expect(currentInstruction(KEY)?.answers).toEqual({});
  });

  it("an instruction whose summary cannot be written is neither closed nor replaced", () => {
    keepInstruction(instruction(), T0);
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === KEYS.notebook) throw new DOMException("full", "QuotaExceededError");
      setItem.call(this, key, value);
    });
    closeInstruction(KEY, "dropped", [], T0 + MIN);
    keepInstruction(instruction({ second: 999 }), T0 + MIN);
    vi.restoreAllMocks();
    expect(currentInstruction(KEY)?.second).toBe(300);
    expect(readNotebook()[KEY] ?? []).toEqual([]);
  });
});

describe("current-instruction readers", () => {
  it("follow writes in this window and storage events from the others", () => {
    const player = { riotId: "Kiro#EUW", region: "euw" };
    const whole = renderHook(() => useInstruction(player));
    const text = renderHook(() => useInstructionText(player, "en"));
    expect(whole.result.current).toBeNull();
    act(() => keepInstruction(instruction(), T0));
    expect(whole.result.current?.matchId).toBe("EUW1_1");
    expect(text.result.current).toBe("Stay out of range.");
    act(() => {
      localStorage.removeItem(KEYS.instructions);
      window.dispatchEvent(new StorageEvent("storage", { key: KEYS.instructions }));
    });
    expect(text.result.current).toBeNull();
  });
});
