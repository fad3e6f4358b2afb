import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { siteGet } from "./site";
import { noteSiteReach, resetSiteReach, siteReach, useSiteReach } from "./site-reach";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  resetSiteReach();
});

describe("the site's reach", () => {
  // Only a request that did not get through says the site is away; any answer, even a refusal, says it is there.
  it.each([
    ["an answer", () => Promise.resolve(new Response('{"status":"ok"}')), "reachable"],
    ["a refusal", () => Promise.resolve(new Response('{"status":"refus","message":"non"}')), "reachable"],
    ["no network", () => Promise.reject(new TypeError("Failed to fetch")), "unreachable"],
  ] as const)("%s", async (_, answer, reach) => {
    vi.stubGlobal("fetch", vi.fn(answer));
    await siteGet("/api/app/version", {}, "fr").catch(() => null);
    expect(siteReach()).toBe(reach);
  });

  it("while away, asks again when the network comes back, and only then", async () => {
    vi.useFakeTimers();
    let network = false;
    const probe = vi.fn(async () => noteSiteReach(network));
    noteSiteReach(false);
    const { result } = renderHook(() => useSiteReach(probe));
    expect(result.current).toBe("unreachable");
    await act(async () => {});
    expect(probe).toHaveBeenCalledTimes(1);
    // Still away, the next try waits: the network's return does not.
    network = true;
    await act(async () => void window.dispatchEvent(new Event("online")));
    expect(probe).toHaveBeenCalledTimes(2);
    expect(result.current).toBe("reachable");
    // There: nothing more is asked.
    await act(async () => {
      window.dispatchEvent(new Event("online"));
      await vi.advanceTimersByTimeAsync(120_000);
    });
    expect(probe).toHaveBeenCalledTimes(2);
  });
});
