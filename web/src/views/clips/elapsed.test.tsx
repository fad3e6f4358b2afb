import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { resetSeen } from "../../shared/visibility";
import { useElapsed } from "./ClipsView";

let engineState: DocumentVisibilityState = "visible";
const setEngine = (state: DocumentVisibilityState) =>
  act(() => {
    engineState = state;
    document.dispatchEvent(new Event("visibilitychange"));
  });

beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => engineState });
  engineState = "visible";
});
afterEach(() => {
  resetSeen();
  vi.useRealTimers();
});

it("counts the recording's seconds only while the window is seen, and catches up when it is seen again", async () => {
  const start = Date.now();
  const { result } = renderHook(() => useElapsed(start, true));
  await act(() => vi.advanceTimersByTimeAsync(3_000));
  expect(result.current).toBe(3);
  setEngine("hidden");
  expect(vi.getTimerCount()).toBe(0);
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  expect(result.current).toBe(3);
  setEngine("visible");
  expect(result.current).toBe(13);
  await act(() => vi.advanceTimersByTimeAsync(2_000));
  expect(result.current).toBe(15);
});
