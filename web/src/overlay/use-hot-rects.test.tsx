import { act, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fake = await vi.hoisted(async () => (await import("../shared/live/fake-bridge")).installFakeBridge("overlay"));

import { HOT_ATTR, useHotRects } from "./use-hot-rects";

// Boxes as the engine lays them out: each element's size is read from `sizes` by its id, so that a
// test can change a box without changing the page (a picture arriving); `reads` counts the looks.
const sizes: Record<string, number> = {};
let reads = 0;

let showToolbar: (on: boolean) => void = () => {};
function Page() {
  useHotRects();
  const [toolbar, setToolbar] = useState(false);
  showToolbar = setToolbar;
  return (
    <div data-widget="pace" id="pace">
      <img alt="" id="icon" />
      {toolbar && <div id="toolbar" {...{ [HOT_ATTR]: "" }} />}
    </div>
  );
}

const sent = () => fake.state.calls.filter((c) => c.cmd === "set_overlay_hot_rects").map((c) => c.args);

beforeEach(() => {
  vi.useFakeTimers();
  fake.reset();
  reads = 0;
  Object.assign(sizes, { pace: 100, toolbar: 20 });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    reads++;
    const w = sizes[this.id] ?? 0;
    return { x: 10, y: 10, left: 10, top: 10, width: w, height: w, right: 10 + w, bottom: 10 + w, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("the overlay's rectangles", () => {
  it("are measured once while the page stays as it is, and again at each change", async () => {
    render(<Page />);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(sent().at(-1)).toEqual({ rects: [], watch: [], drawn: [[10, 10, 100, 100]] });
    const reports = sent().length;
    // Over a game the overlay may stay unchanged for minutes: nothing is measured meanwhile.
    reads = 0;
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(reads).toBe(0);
    expect(sent()).toHaveLength(reports);

    // An element shown by a widget of its own, which the page's root never hears of.
    act(() => showToolbar(true));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(sent().at(-1)).toEqual({ rects: [[10, 10, 20, 20]], watch: [], drawn: [[10, 10, 100, 100]] });

    // A box grown by a picture arriving: no element of the page changed.
    sizes.pace = 140;
    act(() => document.getElementById("icon")!.dispatchEvent(new Event("load")));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(sent().at(-1)).toEqual({ rects: [[10, 10, 20, 20]], watch: [], drawn: [[10, 10, 140, 140]] });
  });

  // The window shows the page only in these rectangles: a part reported before the engine has
  // drawn it shows black over the game without a compositor, and a part gone still reported shows
  // the picture the engine drew there last.
  it("tell what goes at once, and what comes once the page has drawn it", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((f) => frames.push(f));
    const frame = () => act(() => frames.splice(0).forEach((f) => f(0)));
    render(<Page />);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    // Nothing of the page was shown yet: nothing is reported drawn before its frames.
    expect(sent().at(-1)).toEqual({ rects: [], watch: [], drawn: [[10, 10, 0, 0]] });
    frame();
    expect(sent().at(-1)?.drawn).toEqual([[10, 10, 0, 0]]);
    frame();
    expect(sent().at(-1)?.drawn).toEqual([[10, 10, 100, 100]]);

    // Grown: first cut to the box already shown, whole after two frames.
    sizes.pace = 140;
    act(() => showToolbar(true));
    await act(() => Promise.resolve());
    expect(sent().at(-1)).toEqual({ rects: [[10, 10, 20, 20]], watch: [], drawn: [[10, 10, 100, 100]] });
    frame();
    frame();
    expect(sent().at(-1)).toEqual({ rects: [[10, 10, 20, 20]], watch: [], drawn: [[10, 10, 140, 140]] });

    // Shrunk: reported before any frame.
    sizes.pace = 60;
    act(() => showToolbar(false));
    await act(() => Promise.resolve());
    expect(sent().at(-1)).toEqual({ rects: [], watch: [], drawn: [[10, 10, 60, 60]] });
  });
});
