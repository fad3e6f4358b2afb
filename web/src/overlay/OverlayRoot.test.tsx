import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The bridge must exist before the modules load: that is when the pages decide
// whether they run inside the desktop program.
const fake = await vi.hoisted(async () => (await import("../shared/live/fake-bridge")).installFakeBridge("overlay"));

import { KEYS, saveStored } from "../shared/storage";
import { OverlayRoot } from "./OverlayRoot";
import { DRAWN_SELECTOR } from "./use-hot-rects";
import { defaultInputs } from "./widgets/inputs";

const HIDDEN = { visible: false, tab: false, key: false, preview: false, panel: false, sheet: false, edit: false, over: -1, mode: "" };
const PREVIEW = { ...HIDDEN, visible: true, preview: true, mode: "game" };
const widgets = (root: HTMLElement) => root.querySelectorAll("[data-widget]").length;

beforeEach(() => {
  vi.useFakeTimers();
  fake.reset();
  localStorage.clear();
  saveStored(KEYS.overlayPreview, { context: "game", inputs: defaultInputs(), myTeam: "ORDER" });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the overlay's state when the page starts listening", () => {
  it("draws a state sent before the page listened, as soon as the page can draw", async () => {
    fake.state.answers.set("overlay_state", () => PREVIEW);
    const { container } = render(<OverlayRoot />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(widgets(container)).toBeGreaterThan(0);
  });

  it("keeps a state heard while its question was on the way over the older answer", async () => {
    let answer: (s: unknown) => void = () => {};
    fake.state.answers.set("overlay_state", () => new Promise((resolve) => (answer = resolve)));
    const { container } = render(<OverlayRoot />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => fake.emit("overlay-state", PREVIEW));
    await act(async () => answer(HIDDEN));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(widgets(container)).toBeGreaterThan(0);
  });

  it("draws nothing before the native side has sent anything", async () => {
    const { container } = render(<OverlayRoot />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(widgets(container)).toBe(0);
  });
});

describe("what the overlay draws, which is all the game loses without a compositor", () => {
  const inputs = {
    ...defaultInputs(),
    time: 100,
    objectives: {
      dragons: { ally: [], enemy: [] }, barons: { ally: 0, enemy: 0 }, heralds: { ally: 0, enemy: 0 }, grubs: { ally: 0, enemy: 0 },
      timers: [{ kind: "dragon", at: 300 }], inhibitors: [{ side: "enemy", lane: "mid", at: 400 }],
    },
    laneGold: { ally: 12000, enemy: 11500, hidden: 0, lanes: [{ role: "TOP", diff: 300 }, { role: "MIDDLE", diff: -200 }, { role: "BOTTOM", diff: 0 }] },
  };
  const drawn = (root: HTMLElement) => [...root.querySelectorAll(DRAWN_SELECTOR)];

  it("counts the minimap's timers and the gold bars, not the boxes around them", async () => {
    saveStored(KEYS.overlayPreview, { context: "game", inputs, myTeam: "ORDER" });
    fake.state.answers.set("overlay_state", () => PREVIEW);
    const { container } = render(<OverlayRoot />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const parts = drawn(container);
    const minimap = container.querySelector('[data-widget="minimap"]');
    const gold = container.querySelector('[data-widget="gold"]');
    expect(minimap).not.toBeNull();
    expect(gold).not.toBeNull();
    expect(parts).not.toContain(minimap);
    expect(parts).not.toContain(gold);
    // The icon and the clock of the dragon, the grubs and the two scuttles still to come, apart so
    // that the game shows between them, and the inhibitor; the plate, three bars, the legend.
    expect(parts.filter((e) => minimap!.contains(e))).toHaveLength(9);
    expect(parts.filter((e) => e.closest("[data-minimap-timer]") === e)).toEqual([]);
    expect(parts.filter((e) => gold!.contains(e)).length).toBeGreaterThanOrEqual(5);
    // Widgets drawn whole stay whole.
    expect(parts).toContain(container.querySelector('[data-widget="pace"]'));
  });

  async function renderPlacementMode(): Promise<HTMLElement> {
    saveStored(KEYS.overlayPreview, { context: "game", inputs, myTeam: "ORDER" });
    fake.state.answers.set("overlay_state", () => ({ ...PREVIEW, preview: false, edit: true }));
    fake.state.answers.set("live_game", () => ({ gameData: { gameTime: 100 }, events: { Events: [{ EventName: "GameStart", EventTime: 0 }] } }));
    const { container } = render(<OverlayRoot />);
    await act(() => vi.advanceTimersByTimeAsync(3000));
    return container;
  }

  it("in placement mode counts the widgets' frames, their labels and the banner, not the dimmed screen", async () => {
    const container = await renderPlacementMode();
    const screen = container.querySelector("[data-placement-mode]");
    if (!screen) return expect.unreachable("placement mode not drawn");
    const parts = drawn(container);
    expect(parts).not.toContain(screen);
    expect(parts).toContain(screen.querySelector("[data-placement-banner]"));
    expect(parts.filter((e) => e.hasAttribute("data-label")).length).toBeGreaterThan(0);
  });

  it("in placement mode puts the shop's label bar where it covers no other widget", async () => {
    // The widgets as drawn on a 720-pixel screen: the pace widget's last line just above the shop.
    const frames: Record<string, [number, number, number, number]> = { pace: [5, 216, 140, 140], shop: [5, 360, 160, 80] };
    const spy = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const label = this.getAttribute("data-label");
      const owner = this.hasAttribute("data-frame") ? this.nextElementSibling?.getAttribute("data-label") : null;
      const [x, y, w, h] = label ? [0, 0, 130, 16] : (owner && frames[owner]) || [0, 0, 0, 0];
      return { x, y, left: x, top: y, width: w, height: h, right: x + w, bottom: y + h, toJSON: () => ({}) } as DOMRect;
    });
    try {
      const container = await renderPlacementMode();
      const shop = container.querySelector('[data-label="shop"]');
      const pace = container.querySelector('[data-label="pace"]');
      if (!shop || !pace) return expect.unreachable("labels not drawn");
      expect(shop.className).toContain("top-full");
      expect(pace.className).toContain("bottom-full");
      expect(drawn(container)).toContain(shop);
    } finally {
      spy.mockRestore();
    }
  });
});

// The window shows the page only in the rectangles the native side holds: a widget the page draws
// anew shows once the native side holds its rectangle whole, and one the page stops drawing is
// gone at once. The scoreboard's widget comes in with Tab and the others go, the other way round
// on release; the game must never be left with neither over it, however slow the answers.
describe("Tab swaps the widgets and the scoreboard in one step", () => {
  const BOXES: Record<string, [number, number, number, number]> = {
    pace: [10, 200, 140, 140], objectives: [1600, 10, 300, 60], shop: [10, 400, 160, 80], skill: [800, 900, 300, 60],
    minimap: [1650, 800, 260, 260], gold: [600, 300, 700, 60],
  };
  const GAME = { ...HIDDEN, visible: true, mode: "game" };
  const SWAPS: Array<[tab: boolean, comes: string, goes: string]> = [[true, "gold", "pace"], [false, "pace", "gold"]];

  // The overlay over a game, its frames run by the test, every box where BOXES puts its widget.
  async function overGame() {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((f) => frames.push(f));
    const frame = () => act(() => frames.splice(0).forEach((f) => f(0)));
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const [x, y, w, h] = BOXES[this.closest("[data-widget]")?.getAttribute("data-widget") ?? ""] ?? [0, 0, 0, 0];
      return { x, y, left: x, top: y, width: w, height: h, right: x + w, bottom: y + h, toJSON: () => ({}) } as DOMRect;
    });
    fake.state.answers.set("overlay_state", () => GAME);
    fake.state.answers.set("live_game", () => ({ gameData: { gameTime: 100 }, events: { Events: [{ EventName: "GameStart", EventTime: 0 }] } }));
    const { container } = render(<OverlayRoot />);
    const settle = async (also: () => void = () => {}) => {
      for (let i = 0; i < 4; i++) {
        frame();
        await act(() => vi.advanceTimersByTimeAsync(100));
        also();
      }
    };
    const names = () => [...container.querySelectorAll("[data-widget]")].map((e) => e.getAttribute("data-widget"));
    const told = () => fake.state.calls.filter((c) => c.cmd === "set_overlay_hot_rects").at(-1)?.args.drawn;
    // Tab pressed or let go: both drawn at once, the newcomer told whole once drawn, the others kept
    // while the native side has not set it.
    const swap = async (tab: boolean, comes: string, goes: string) => {
      act(() => fake.emit("overlay-tab", tab));
      await act(() => Promise.resolve());
      expect(names()).toEqual(expect.arrayContaining([comes, goes]));
      frame();
      frame();
      expect(told()).toContainEqual(BOXES[comes]);
      await settle();
      expect(names()).toEqual(expect.arrayContaining([comes, goes]));
    };
    return { settle, names, told, swap };
  }
  afterEach(() => vi.restoreAllMocks());

  it("draws the newcomers before the others go, these going once the window's regions hold the newcomers", async () => {
    // The native side counts the reports and tells when the window's regions follow them.
    let count = 0;
    fake.state.answers.set("set_overlay_hot_rects", () => ++count);
    const regionsSet = () => act(() => fake.emit("overlay-rects-set", count));
    const { settle, names, told, swap } = await overGame();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    await settle(regionsSet);
    expect(names()).toContain("pace");
    expect(names()).not.toContain("gold");

    for (const [tab, comes, goes] of SWAPS) {
      // Answered, but not yet in the window's regions: the others stay.
      await swap(tab, comes, goes);
      // Set: the others go, and only then.
      regionsSet();
      await settle(regionsSet);
      expect(names()).toContain(comes);
      expect(names()).not.toContain(goes);
      expect(told()).not.toContainEqual(BOXES[goes]);
    }
  });

  it("without a count from the native side, lets the others go two frames after its answer", async () => {
    let slow = false;
    const held: Array<() => void> = [];
    fake.state.answers.set("set_overlay_hot_rects", () => (slow ? new Promise<void>((resolve) => held.push(resolve)) : null));
    const { settle, names, swap } = await overGame();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    await settle();
    for (const [tab, comes, goes] of SWAPS) {
      slow = true;
      await swap(tab, comes, goes);
      slow = false;
      await act(async () => held.splice(0).forEach((answer) => answer()));
      expect(names()).toContain(goes);
      await settle();
      expect(names()).toContain(comes);
      expect(names()).not.toContain(goes);
    }
  });
});
