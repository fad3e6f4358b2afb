import { describe, expect, it } from "vitest";
import {
  freezeAutoPlacement, goldRowGap, hudScale, isWidgetVisible, minimapRect, scoreboardToggles, snapPosition, widgetAnchor, widgetStyle,
} from "./overlay-geometry";
import { defaultOverlaySettings, normaliseOverlaySettings, WIDGET_IDS, type OverlaySettings } from "./overlay-settings";

const DEFAULTS = defaultOverlaySettings();

describe("normaliseOverlaySettings", () => {
  it("brings an old layout to the current widgets", () => {
    const s = normaliseOverlaySettings({ widgets: { build: { x: 0.2, y: 0.3 } } });
    expect(s.version).toBe(3);
    expect(s.widgets.shop).toMatchObject({ x: 0.2, y: 0.3, enabled: true });
    expect(s.widgets.goal).toMatchObject({ x: 0.004, y: 0.012, enabled: false });
    for (const id of WIDGET_IDS.filter((w) => w !== "shop" && w !== "goal")) expect(s.widgets[id], id).toEqual(DEFAULTS.widgets[id]);
    // The buy order's former default place moves to the current one.
    expect(normaliseOverlaySettings({ version: 3, widgets: { objectives: {}, shop: { x: 0.83, y: 0.5 } } }).widgets.shop).toMatchObject({ x: 0.004, y: 0.5 });
    // A current layout keeps its instruction widget as it was.
    const kept = normaliseOverlaySettings({ version: 3, widgets: { objectives: {}, goal: { enabled: true, x: 0.5, y: 0.6 } } });
    expect(kept.widgets.goal).toMatchObject({ enabled: true, x: 0.5, y: 0.6 });
  });

  it("clamps, rounds and defaults field by field", () => {
    const cases: Array<[string, unknown, (s: OverlaySettings) => unknown, unknown]> = [
      ["hotkey above the range, empty label", { hotkey: { code: 300.4, label: "" } }, (s) => s.hotkey, { code: 254, label: "²" }],
      ["hotkey rounded", { hotkey: { code: 65.6, label: "A" } }, (s) => s.hotkey.code, 66],
      ["label cut to 12 characters", { hotkey: { code: 1, label: "abcdefghijklmnop" } }, (s) => s.hotkey.label, "abcdefghijkl"],
      ["opacity below the range", { opacity: 0.1 }, (s) => s.opacity, 0.4],
      ["opacity not a number", { opacity: "0.5" }, (s) => s.opacity, 0.88],
      ["infinite row gap", { gold: { rowGap: Infinity } }, (s) => s.gold.rowGap, 76],
      ["row gap above the range", { gold: { rowGap: 500 } }, (s) => s.gold.rowGap, 140],
      ["unknown scoreboard mode", { scoreboard: "sometimes" }, (s) => s.scoreboard, "auto"],
      ["scale and position clamped", { widgets: { pace: { scale: 9, x: -1, y: 2 } } }, (s) => s.widgets.pace, { ...DEFAULTS.widgets.pace, scale: 1.5, x: 0, y: 0.98 }],
      ["auto only where it exists", { widgets: { pace: { auto: true }, gold: { auto: false } } }, (s) => [s.widgets.pace.auto, s.widgets.gold.auto], [undefined, false]],
      ["choices only when stored so", { pace: { compare: "x", indicator: "arrow" }, minimap: { side: "LEFT" } }, (s) => [s.pace.compare, s.pace.indicator, s.minimap.side], ["rank", "arrow", "right"]],
      ["minimap size", { minimap: { size: 0.01 } }, (s) => s.minimap.size, 0.12],
    ];
    for (const [name, stored, pick, want] of cases) expect(pick(normaliseOverlaySettings(stored)), name).toEqual(want);
  });

  it("reads the pace lines in their stored order, each once, the rest appended", () => {
    const s = normaliseOverlaySettings({ pace: { lines: [{ id: "kda", on: false }, { id: "kda" }, { id: "foo" }, null] } });
    expect(s.pace.lines[0]).toEqual({ id: "kda", on: false });
    expect(s.pace.lines.slice(1)).toEqual(DEFAULTS.pace.lines.filter((l) => l.id !== "kda"));
    // The older object form: default order, each switch read.
    const old = normaliseOverlaySettings({ pace: { lines: { csPerMin: false, kda: "no" } } });
    expect(old.pace.lines.map((l) => l.on)).toEqual([false, true, true, true, true, true, true, true]);
  });

  it("turns anything into a complete record", () => {
    for (const bad of [null, undefined, 3, "x", [], [1, 2], { widgets: [] }, { widgets: { pace: "x" } }, { pace: { lines: "x" } }]) {
      expect(normaliseOverlaySettings(bad), JSON.stringify(bad)).toEqual(DEFAULTS);
    }
    // A normalised record reads back the same.
    const s = normaliseOverlaySettings({ widgets: { build: { x: 0.2, y: 0.3 } }, hotkey: { code: 70, label: "F" } });
    expect(normaliseOverlaySettings(JSON.parse(JSON.stringify(s)))).toEqual(s);
  });
});

describe("geometry", () => {
  it("scales with the game's HUD", () => {
    expect(hudScale(null)).toBe(1);
    expect(hudScale({ globalScale: 1 })).toBeCloseTo(1 / 0.72);
    expect(hudScale({ globalScale: 5 })).toBeCloseTo(1 / 0.72);
  });

  it("finds the game's minimap", () => {
    const r = minimapRect(DEFAULTS.minimap, { flipMinimap: 1, minimapScale: 3 }, 1920, 1080);
    expect(r.h * 1080).toBeCloseTo(378);
    expect(r.w * 1920).toBeCloseTo(378);
    expect(r.x * 1920).toBeCloseTo(15);
    expect((1 - r.y - r.h) * 1080).toBeCloseTo(10);
    // Without HUD settings, the stored side and size.
    const own = minimapRect({ auto: true, side: "right", size: 0.3 }, null, 1920, 1080);
    expect(own.h).toBe(0.3);
    expect(own.x + own.w).toBeLessThan(1);
  });

  it("anchors the skill and gold widgets on the HUD and freezes them where drawn", () => {
    const skill = widgetAnchor("skill", DEFAULTS, null, 1920, 1080);
    expect(skill).toEqual({ x: (960 - 176) / 1920, y: (1080 - 102) / 1080, scale: 1 });
    const gold = widgetAnchor("gold", DEFAULTS, { globalScale: 1 }, 1920, 1080);
    const frozen = freezeAutoPlacement("gold", DEFAULTS, { globalScale: 1 }, 1920, 1080);
    expect(frozen.widgets.gold).toMatchObject({ auto: false, x: gold.x, y: gold.y, scale: 1 });
    expect(frozen.gold.rowGap).toBeCloseTo(76 / 0.72);
    expect(goldRowGap(frozen, { globalScale: 0 })).toBe(frozen.gold.rowGap);
    // The drawn place stays the same after freezing.
    expect(widgetStyle("gold", frozen, { globalScale: 1 }, 1920, 1080)).toEqual(widgetStyle("gold", DEFAULTS, { globalScale: 1 }, 1920, 1080));
    expect(freezeAutoPlacement("pace", DEFAULTS, null, 1920, 1080)).toBe(DEFAULTS);
  });

  it("decides each widget's visibility", () => {
    const s = { ...DEFAULTS, widgets: { ...DEFAULTS.widgets, goal: { ...DEFAULTS.widgets.goal, enabled: true, visibility: "key" as const } } };
    const cases: Array<[string, Parameters<typeof isWidgetVisible>[1], boolean, boolean, boolean, boolean]> = [
      ["always, scoreboard closed", "pace", false, false, false, true],
      ["always steps aside for the scoreboard", "pace", true, false, false, false],
      ["tab shows with the scoreboard", "gold", true, false, false, true],
      ["tab hidden otherwise", "gold", false, false, false, false],
      ["key", "goal", false, true, false, true],
      ["the sheet preview hides the rest", "pace", false, false, true, false],
      ["the sheet preview shows the sheet", "scout", false, false, true, true],
      ["loading always", "loading", true, false, true, true],
    ];
    for (const [name, id, tab, key, panel, want] of cases) expect(isWidgetVisible(s, id, tab, key, panel), name).toBe(want);
    expect(isWidgetVisible({ ...s, yieldToScoreboard: false }, "pace", true, false, false)).toBe(true);
    expect(isWidgetVisible({ ...s, enabled: false }, "loading", false, false, false)).toBe(false);
    expect(scoreboardToggles(DEFAULTS, { tabToggles: 1 })).toBe(true);
    expect(scoreboardToggles(DEFAULTS, null)).toBe(false);
    expect(scoreboardToggles({ ...DEFAULTS, scoreboard: "hold" }, { tabToggles: 1 })).toBe(false);
  });

  it("snaps to the centre, edges and other boxes within 0.012", () => {
    const cases: Array<[string, number, number, boolean, { x: number; y: number }]> = [
      ["centre target", 0.4449, 0.2, true, { x: 0.45, y: 0.2 }],
      ["too far to snap", 0.43, 0.2, true, { x: 0.43, y: 0.2 }],
      ["Alt: no snap", 0.4449, 0.2, false, { x: 0.4449, y: 0.2 }],
      ["Alt still keeps it on screen", 0.97, -0.1, false, { x: 0.9, y: 0 }],
      ["an edge of another box", 0.605, 0.2, true, { x: 0.6, y: 0.2 }],
    ];
    const others = [{ x: 0.5, y: 0.6, w: 0.1, h: 0.1 }];
    for (const [name, x, y, magnet, want] of cases) expect(snapPosition(x, y, 0.1, 0.05, magnet, others), name).toEqual(want);
  });
});
