import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useWindowSize } from "./use-window-size";

// The window's size as the native side sets it; `reads` counts the page's looks at it.
function viewport(width: number, height: number) {
  const size = { width, height, reads: 0 };
  Object.defineProperty(window, "innerWidth", { configurable: true, get: () => (size.reads++, size.width) });
  Object.defineProperty(window, "innerHeight", { configurable: true, get: () => size.height });
  return size;
}

afterEach(() => viewport(1024, 768));

describe("useWindowSize", () => {
  it("takes a size given between the first render and the listener, whose resize nobody heard", () => {
    const size = viewport(960, 540);
    const { result } = renderHook(() => {
      const seen = useWindowSize();
      // The window is given the game's size right after the first render, before any effect runs.
      if (size.reads === 1) Object.assign(size, { width: 1920, height: 1080 });
      return seen;
    });
    expect(result.current).toEqual({ width: 1920, height: 1080 });
  });

  it("follows every resize", () => {
    const size = viewport(1600, 900);
    const { result } = renderHook(() => useWindowSize());
    act(() => {
      Object.assign(size, { width: 1280, height: 720 });
      window.dispatchEvent(new Event("resize"));
    });
    expect(result.current).toEqual({ width: 1280, height: 720 });
  });
});
