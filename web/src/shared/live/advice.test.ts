import { describe, expect, it } from "vitest";
import type { ItemEntry } from "../game-data";
import type { LivePlayer, LiveSnapshot } from "../lanes";
import {
  buyAdvice, damageMix, damageTypeFromMirror, damageTypeFromRatings, goldGapLevel, goldGaps, loadingScreenLayout, maxSkillRank,
  nextSkill, orderProgress,
} from "./advice";

const CATALOGUE: Record<number, ItemEntry> = {
  10: { name: "Lame", from: ["1", "2"], total: 1350, combine: 600 },
  1: { name: "Épée", from: [], total: 400, combine: 400 },
  2: { name: "Dague", from: [], total: 350, combine: 350 },
  20: { name: "Bottes", from: [], total: 300, combine: 300 },
  30: { name: "Grand", from: ["10", "20"], total: 2000, combine: 350 },
};
const lookup = (id: number) => CATALOGUE[id] ?? null;

describe("buyAdvice", () => {
  it("walks the recipe of the next item and buys what the gold allows", () => {
    const a = buyAdvice([10], [], [], 1100, 600, lookup);
    expect(a.phase).toBe("next");
    expect(a.steps).toEqual([{ item: 1, cost: 400 }, { item: 2, cost: 350 }, { item: 10, cost: 600 }]);
    expect(a.buyNow.map((s) => s.item)).toEqual([1, 2]);
    expect(a.missing).toBe(250);
  });

  it("skips owned components, owned order entries and trinkets", () => {
    // One Épée is owned: it is used up inside the recipe of the next item.
    expect(buyAdvice([30], [], [1, 3340], 5000, 600, lookup).steps.map((s) => s.item)).toEqual([2, 10, 20, 30]);
    // The first order entry is owned once; the second copy is next.
    expect(buyAdvice([20, 20], [], [20], 0, 600, lookup)).toMatchObject({ next: 20, missing: 300, buyNow: [] });
    expect(buyAdvice([20], [], [20], 0, 600, lookup).phase).toBe("done");
  });

  it("never counts an item of unknown price as bought, nor anything after it", () => {
    const cases: Array<[string, number[], number[], number, number[], number | null]> = [
      // [case, order, owned, gold, buy now, missing]
      ["unknown item alone", [999], [], 1234, [], null],
      ["unknown component stops the walk of the known ones", [40], [], 5000, [1], null],
      ["an owned unknown component is skipped", [40], [999], 1100, [1, 1], 1650],
      ["known recipe", [10], [], 5000, [1, 2, 10], 0],
    ];
    const withUnknown = (id: number) => (id === 40 ? { name: "Gros", from: ["1", "999", "10"], total: 3000, combine: 1000 } : lookup(id));
    for (const [name, order, owned, gold, buyNow, missing] of cases) {
      const a = buyAdvice(order, [], owned, gold, 600, withUnknown);
      expect(a.buyNow.map((s) => s.item), name).toEqual(buyNow);
      expect(a.missing, name).toBe(missing);
    }
  });

  it("asks for the starting items before 90 s until one is bought", () => {
    const cases: Array<[number, number[], number[], string]> = [
      [60, [1055, 2003], [], "start"],
      [60, [1055, 2003], [2003], "start"],
      [60, [1055, 2003], [1055], "next"],
      [95, [1055], [], "next"],
      [60, [2003], [], "next"],
    ];
    for (const [time, starts, owned, phase] of cases) {
      const a = buyAdvice([20], starts, owned, 0, time, lookup);
      expect(a.phase, `${time} ${starts} ${owned}`).toBe(phase);
      expect(a.starts).not.toContain(2003);
    }
  });

  it("marks the owned entries and the first one missing", () => {
    expect(orderProgress([1, 2, 3], [2])).toEqual([
      { item: 1, owned: false, next: true }, { item: 2, owned: true, next: false }, { item: 3, owned: false, next: false },
    ]);
  });
});

describe("skills", () => {
  it("caps each skill by the champion level", () => {
    const cases: Array<[string, number, number]> = [["R", 5, 0], ["R", 6, 1], ["R", 11, 2], ["R", 16, 3], ["Q", 1, 1], ["Q", 4, 2], ["W", 18, 5]];
    for (const [letter, level, want] of cases) expect(maxSkillRank(letter, level), `${letter}${level}`).toBe(want);
  });

  it("follows the order from the points already spent", () => {
    const order = ["Q", "W", "E", "R", "Q", "Q", "R"];
    const cases: Array<[string, object | null, number, string | null]> = [
      ["level 6 with Q1 W1 E1 R0 takes R", { Q: 1, W: 1, E: 1, R: 0 }, 6, "R"],
      ["every point spent", { Q: 1, W: 1, E: 1, R: 0 }, 3, null],
      ["null levels count 0", { Q: null, W: null, E: null, R: null }, 1, "Q"],
      ["no levels at all", null, 1, "Q"],
      ["the order's letter is capped: the next raisable one", { Q: 1, W: 1, E: 1, R: 0 }, 4, "Q"],
      ["past the order's end: first raisable of QWER", { Q: 5, W: 2, E: 1, R: 1 }, 10, "W"],
    ];
    for (const [name, levels, level, want] of cases) expect(nextSkill(order, levels as never, level), name).toBe(want);
  });
});

describe("gold", () => {
  const p = (itemGold: number, items: number[]): LivePlayer => ({
    champion: "X", riotId: null, level: 1, kills: 0, deaths: 0, assists: 0, cs: 0, vision: 0, itemGold, items, dead: false, respawn: 0, isMe: false,
  });
  it("gives a gap per lane, none where the enemy is missing or has bought nothing", () => {
    const snap: LiveSnapshot = {
      time: 400, mode: "CLASSIC", me: null, myRole: null,
      lanes: [
        { role: "top", ally: p(1200, [1]), enemy: p(800, [2]) },
        { role: "mid", ally: p(500, [1]), enemy: p(0, []) },
        { role: "adc", ally: p(700, [1]), enemy: null },
        { role: "support", ally: null, enemy: p(300, [3]) },
      ],
      kills: { ally: 0, enemy: 0 }, itemGold: { ally: 2400, enemy: 1100 },
    };
    expect(goldGaps(snap)).toEqual({
      ally: 2400, enemy: 1100, hidden: 1,
      lanes: [{ role: "top", diff: 400 }, { role: "mid", diff: null }, { role: "adc", diff: null }, { role: "support", diff: -300 }],
    });
  });
  it("grades a gap", () => {
    const cases: Array<[number, number]> = [[0, 0], [0.9, 0], [-1, 1], [299, 1], [300, 2], [-999, 2], [1000, 3]];
    for (const [gap, want] of cases) expect(goldGapLevel(gap), String(gap)).toBe(want);
  });
});

describe("loading screen layout", () => {
  it("lays the cards out around the centre and the side area after them", () => {
    const l = loadingScreenLayout(1920, 1080);
    expect(l.cards).toEqual([230, 526, 822, 1118, 1414]);
    expect(l.rows).toEqual([{ top: 30, bottom: 535 }, { top: 554, bottom: 1059 }]);
    expect(l.side).toEqual({ left: 1700, width: 210, top: 30, bottom: 1059 });
    expect(l.divider).toBe(544.5);
    const half = loadingScreenLayout(960, 540);
    expect(half.cardWidth).toBe(138);
    expect(half.cards[0]).toBe(115);
    // A window too narrow for a side area gets none.
    expect(loadingScreenLayout(1300, 1080).side.width).toBe(0);
  });
});

describe("damage", () => {
  it("reads the kinds and mixes a team", () => {
    expect(["kPhysical", "kMagic", "kMixed", "kTrue", 3].map(damageTypeFromMirror)).toEqual(["physical", "magic", "mixed", null, null]);
    expect([[8, 5], [5, 8], [7, 5]].map(([attack, magic]) => damageTypeFromRatings({ attack, magic }))).toEqual(["physical", "magic", "mixed"]);
    expect(damageMix(["physical", "mixed", "magic", null])).toEqual({ counts: { physical: 1, magic: 1, mixed: 1 }, physical: 0.5, known: 3 });
    expect(damageMix(["physical", "physical", "mixed", "magic"]).physical).toBeCloseTo(2.5 / 4);
    expect(damageMix(null)).toMatchObject({ physical: 0.5, known: 0 });
  });
});
