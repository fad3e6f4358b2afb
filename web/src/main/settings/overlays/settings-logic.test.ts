import { describe, expect, it } from "vitest";
import { defaultOverlaySettings, normaliseOverlaySettings } from "../../../shared/overlay-settings";
import { matchesOf, profileOf } from "../../../shared/match-list";
import { exampleGameInputs, exampleLoadingPlayers, killShare } from "./examples";
import { hotkeyOf, keyCodeToVk, moveLine, putBackInPlace, selectionIn } from "./settings-logic";

describe("overlay key", () => {
  it.each([
    ["KeyA", 65], ["KeyZ", 90], ["Digit0", 48], ["Digit9", 57], ["Numpad0", 96], ["Numpad9", 105],
    ["F1", 112], ["F12", 123], ["F13", null], ["F24", null], ["F0", null], ["Backquote", 192], ["Space", 32],
    ["ShiftRight", 16], ["ControlLeft", 17], ["AltRight", 18], ["CapsLock", 20], ["Minus", 189], ["Equal", 187],
    ["BracketLeft", 219], ["BracketRight", 221], ["Semicolon", 186], ["Quote", 222], ["Backslash", 220],
    ["Comma", 188], ["Period", 190], ["Slash", 191], ["IntlBackslash", 226],
    ["Enter", null], ["Escape", null], ["Keya", null], ["KeyAB", null], ["", null], ["toString", null], ["__proto__", null],
  ])("%s → %s", (code, vk) => {
    expect(keyCodeToVk(code)).toBe(vk);
  });

  it.each([
    ["²", "Backquote", { code: 192, label: "²" }],
    ["Shift", "ShiftLeft", { code: 16, label: "Shift" }],
    ["Control", "ControlRight", { code: 17, label: "Control" }],
    [" ", "Space", { code: 32, label: " " }],
    ["q", "KeyA", { code: 65, label: "Q" }],
    ["é", "Digit2", { code: 50, label: "É" }],
    ["F5", "F5", { code: 116, label: "F5" }],
    ["F13", "F13", null],
    ["Unidentified", "Lang1", null],
  ])("key %j with code %s stores %j", (key, code, stored) => {
    expect(hotkeyOf(key, code)).toEqual(stored);
  });
});

describe("settings panel", () => {
  it("drops the first pace line on the fourth row", () => {
    const lines = defaultOverlaySettings().pace.lines;
    const moved = moveLine(lines, 0, 3).map((l) => l.id);
    expect(moved).toEqual(["laneCs", "goldPerMin", "killParticipation", "csPerMin", "kda", "levelGap", "visionPerMin", "deathsPer10"]);
    expect(moveLine(lines, 3, 0).map((l) => l.id).slice(0, 2)).toEqual(["killParticipation", "csPerMin"]);
    expect(moveLine(lines, 0, 99)).toEqual(lines);
  });

  it("puts the objectives back at their corner keeping the size, and HUD widgets back on the HUD", () => {
    const moved = normaliseOverlaySettings({
      widgets: { objectives: { x: 0.7, y: 0.6, scale: 1.2, visibility: "tab" }, gold: { auto: false, x: 0.1, y: 0.1, scale: 0.8 } },
    });
    const back = putBackInPlace(moved, "objectives");
    expect(back.widgets.objectives).toEqual({ enabled: true, visibility: "tab", scale: 1.2, x: 0.445, y: 0.012 });
    expect(putBackInPlace(moved, "gold").widgets.gold).toMatchObject({ auto: true, x: 0.1, y: 0.1, scale: 0.8 });
    expect(back.widgets.gold).toBe(moved.widgets.gold);
  });

  it.each([
    ["loading", "pace", "loading"],
    ["game", "loading", "pace"],
    ["game", "scout", "scout"],
    ["loading", "loading", "loading"],
  ] as const)("the %s tab with %s selected selects %s", (context, selected, expected) => {
    expect(selectionIn(context, selected)).toBe(expected);
  });
});

// A match and a profile shaped like the site's player answer.
const NOW = Date.UTC(2026, 11, 14, 19, 0, 0);
const answer = {
  status: "ok",
  profile: {
    name: "Alice", tag: "EUW", icon: 4568, level: 211, rank: "Émeraude", rankLabel: "Émeraude II", real: true, lp: 43, seasonWins: 61, seasonLosses: 54,
    queues: [
      { type: "RANKED_FLEX_SR", queue: "flex", label: "Classée flex", rankLabel: "Or I", lp: 10, wins: 5, losses: 5 },
      { type: "RANKED_SOLO_5x5", queue: "solo", label: "Classée solo", rankLabel: "Émeraude II", lp: 43, wins: 61, losses: 54 },
    ],
  },
  matches: [
    { id: "EUW1_7001", champ: "Ahri", role: "mid", mode: "Classée solo", win: true, source: "ranked", duration: 1800, endedAt: NOW - 3_600_000,
      k: 8, d: 2, a: 10, cs: 240, vision: 27, gold: 13_500, level: 16, kp: 0.625, items: [3089, 3020], performanceScore: 71, index: { axes: [] } },
    { id: "EUW1_7000", champ: "Zed", role: "mid", mode: "Classée solo", win: false, source: "ranked", duration: 1500, endedAt: NOW - 9_000_000,
      k: 2, d: 6, a: 3, cs: 160, vision: 12, gold: 9_000, level: 13, kp: 45, items: [], performanceScore: 40, index: { axes: [] } },
    { id: "EUW1_6999", champ: "Ahri", role: "mid", mode: "ARAM", win: false, source: "aram", duration: 1200, endedAt: NOW - 90_000_000,
      k: 9, d: 9, a: 20, cs: 50, vision: 2, gold: 11_000, level: 18, kp: 0.7, items: [], performanceScore: 0, index: { axes: [] } },
  ],
};

describe("example inputs", () => {
  const matches = matchesOf(answer);
  const profile = profileOf(answer);

  it("takes the pace values, champion and role from the last match", () => {
    const inputs = exampleGameInputs({ match: matches[0], profile, goal: "Pas de mort avant 10 min", card: null });
    expect(inputs).toMatchObject({
      waiting: false, rank: "Émeraude", role: "mid", champion: "Ahri", goal: "Pas de mort avant 10 min", gold: 1150, time: 754, level: 7,
      abilities: { Q: 3, W: 1, E: 2, R: 0 }, example: true, owned: [],
    });
    expect(inputs.values.csPerMin).toBeCloseTo(8, 9);
    expect(inputs.values.killParticipation).toBe(63);
    expect(inputs.values.kda).toBe(9);
    expect(inputs.laneGold?.lanes.map((l) => l.diff)).toEqual([750, -300, 1500, 400, -50]);
    expect(inputs.objectives).toMatchObject({ dragons: { ally: ["Fire"], enemy: ["Water"] }, grubs: { ally: 3, enemy: 0 } });
  });

  it("waits without a match and falls back to gold rank", () => {
    const inputs = exampleGameInputs({ match: null, profile: null, goal: null, card: null });
    expect(inputs).toMatchObject({ values: {}, waiting: true, rank: "Or", role: null, champion: null });
    expect(inputs.scout.map((r) => r.role)).toEqual(["top", "jungle", "mid", "adc", "support"]);
  });

  it.each([[0.625, 63], [1, 100], [45, 45], [0, 0]])("kill participation %f reads %i %", (kp, percent) => {
    expect(killShare(kp)).toBe(percent);
  });

  const keys: Record<string, number> = { Ahri: 103, Zed: 238 };
  const sources = { profile, riotId: "Alice#EUW", mastery: [{ id: "Ahri", level: 7, points: 245_000 }], matches, championKey: (id: string) => keys[id] ?? null };

  it("makes my own loading card from my first mastery champion, solo queue and analysed games", () => {
    const [card, ...rest] = exampleLoadingPlayers(sources);
    expect(rest).toEqual([]);
    expect(card).toEqual({
      riotId: "Alice#EUW", championKey: 103, spells: [], team: 0, isMe: true, bot: false, role: null,
      solo: { rankLabel: "Émeraude II", lp: 43, wins: 61, losses: 54 },
      mastery: { points: 245_000, level: 7 },
      intel: { games: 2, score: 56, champGames: 1, champWins: 1 },
    });
    const inputs = exampleGameInputs({ match: matches[0], profile, goal: null, card });
    expect(inputs.scout.find((r) => r.role === "mid")?.ally).toBe(card);
    expect(inputs.scout.filter((r) => r.ally !== null)).toHaveLength(1);
  });

  it.each([
    ["no profile", { profile: null }],
    ["no Riot ID", { riotId: null }],
    ["no mastery", { mastery: [] }],
    ["an unknown champion", { mastery: [{ id: "Nobody" }] }],
    ["a damaged mastery list", { mastery: [null, 3] }],
  ])("has no loading card with %s", (_name, change) => {
    expect(exampleLoadingPlayers({ ...sources, ...change })).toEqual([]);
  });

  it("leaves the solo rank and the analysis out when the player has neither", () => {
    const [card] = exampleLoadingPlayers({ ...sources, profile: { ...profile!, queues: [] }, matches: [] });
    expect(card).toMatchObject({ solo: null, intel: null });
  });
});
