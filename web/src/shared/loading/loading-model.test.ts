import { describe, expect, it } from "vitest";
import { columnDuel, damageKindOf, damageVerdict, firstFiveMine, littlePlayed, loadingGeometry } from "./loading-model";

describe("loadingGeometry", () => {
  it("keeps a 2,560 × 1,080 screen at scale 1 with room for both summaries", () => {
    const g = loadingGeometry(2560, 1080);
    expect(g.scale).toBe(1);
    expect(g.canvasWidth).toBe(2560);
    expect(g.layout.side.width).toBeGreaterThanOrEqual(150);
    expect(g.summaries).toBe(true);
  });

  it("scales a 1,280 × 1,024 screen by about 0.948 and leaves the summaries out", () => {
    const g = loadingGeometry(1280, 1024);
    expect(g.scale).toBeCloseTo(0.948, 3);
    expect(g.canvasWidth).toBeCloseTo(1350, 0);
    expect(g.summaries).toBe(false);
  });

  it("keeps the cards centred on the screen", () => {
    const g = loadingGeometry(1920, 1080);
    expect(g.layout.cards[2] + g.layout.cardWidth / 2).toBe(960);
  });
});

const p = (team: number, championKey: number, isMe = false) => ({ team, isMe, championKey });

describe("sides", () => {
  it.each([
    ["nobody marked", [p(0, 1), p(0, 2), null, p(0, 4), p(0, 5), p(1, 6), p(1, 7), p(1, 8), p(1, 9), p(1, 10)], true],
    ["me in the first five", [p(1, 1), p(1, 2, true), p(1, 3), p(1, 4), p(1, 5), p(0, 6), p(0, 7), p(0, 8), p(0, 9), p(0, 10)], true],
    ["me in the last five", [p(0, 1), p(0, 2), p(0, 3), p(0, 4), p(0, 5), p(1, 6), p(1, 7, true), p(1, 8), p(1, 9), p(1, 10)], false],
    ["me in the last five, my team also above", [null, null, p(1, 3), null, null, p(1, 6, true)], true],
  ] as const)("%s", (_name, slots, mine) => {
    expect(firstFiveMine(slots)).toBe(mine);
  });

  it("matches each column's duel from my side, whichever half is mine", () => {
    const ids: Record<number, string> = { 1: "Garen", 6: "Darius", 2: "Ahri" };
    const lanes = [null, { ally: 3 }, { ally: "darius", enemy: "garen", win: 47.5 }, { ally: "Garen", enemy: "Darius", win: 52.5 }];
    const id = (k: number) => ids[k] ?? null;
    const mineTop = [p(0, 1, true), p(0, 2), null, null, null, p(1, 6)];
    const mineBottom = [p(0, 1), p(0, 2), null, null, null, p(1, 6, true)];
    expect(columnDuel(mineTop, 0, id, lanes)?.win).toBe(52.5);
    expect(columnDuel(mineBottom, 0, id, lanes)?.win).toBe(47.5);
    expect(columnDuel(mineTop, 1, id, lanes)).toBeNull();
    expect(columnDuel(mineTop, 0, id, null)).toBeNull();
  });
});

describe("damage", () => {
  const mirror = new Map([[1, "magic" as const]]);
  it.each([
    ["the mirror's kind first", 1, { attack: 9, magic: 1 }, "magic"],
    ["attack 3 above magic", 2, { attack: 8, magic: 5 }, "physical"],
    ["magic 3 above attack", 2, { attack: 2, magic: 5 }, "magic"],
    ["close ratings", 2, { attack: 6, magic: 4 }, "mixed"],
    ["nothing known", 2, undefined, null],
  ] as const)("%s", (_name, key, info, kind) => {
    expect(damageKindOf(key, mirror, info ? { info } : null)).toBe(kind);
  });

  it.each([
    [["physical", "physical", "magic", "magic", "mixed"], 0.5, "balanced"],
    [["physical", "physical", "physical", "magic", "mixed"], 0.7, "physical"],
    [["magic", "magic", "mixed", null, null], 1 / 6, "magic"],
    [[null, null], 0.5, "balanced"],
    [["physical", "physical", "physical", "magic", "magic"], 0.6, "balanced"],
  ] as const)("%j shares %f physical: %s", (kinds, share, verdict) => {
    const v = damageVerdict(kinds);
    expect(v.share).toBeCloseTo(share, 9);
    expect(v.verdict).toBe(verdict);
  });

  it.each([
    [{ bot: false, mastery: { points: 9_999 } }, true],
    [{ bot: false, mastery: { points: 10_000 } }, false],
    [{ bot: true, mastery: { points: 0 } }, false],
    [{ bot: false, mastery: null }, false],
  ])("little played: %j", (player, expected) => {
    expect(littlePlayed(player)).toBe(expected);
  });
});
