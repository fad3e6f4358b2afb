import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { COVERED_EVENT, onSeenChange, pageSeen, resetSeen, stillWhenUnseen, UNSEEN_ATTR } from "./visibility";

let engineState: DocumentVisibilityState = "visible";
let emitNative: (event: string, payload: unknown) => void = () => {};

function setEngine(state: DocumentVisibilityState) {
  engineState = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

/** A video whose play and pause only flip its state (jsdom plays nothing). */
function video(playing: boolean): HTMLVideoElement {
  const v = document.createElement("video");
  let paused = !playing;
  Object.defineProperty(v, "paused", { get: () => paused });
  v.pause = () => {
    paused = true;
  };
  v.play = () => {
    paused = false;
    v.dispatchEvent(new Event("play"));
    return Promise.resolve();
  };
  return v;
}

beforeEach(() => {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => engineState });
  const handlers = new Map<string, Array<(p: unknown) => void>>();
  emitNative = (event, payload) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  window.__HALVO__ = {
    invoke: () => Promise.resolve(null),
    listen: (event, handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== handler));
    },
  };
  engineState = "visible";
});

afterEach(() => {
  resetSeen();
  delete window.__HALVO__;
  document.body.innerHTML = "";
});

describe("whether the page is seen", () => {
  it.each<[string, Array<["engine", DocumentVisibilityState] | ["covered", unknown]>, boolean[]]>([
    ["hidden by the engine, then shown", [["engine", "hidden"], ["engine", "visible"]], [false, true]],
    ["covered, then uncovered", [["covered", true], ["covered", false]], [false, true]],
    ["uncovered while still minimised stays unseen", [["covered", true], ["engine", "hidden"], ["covered", false], ["engine", "visible"]], [false, false, false, true]],
    ["a repeated covered event changes nothing", [["covered", true], ["covered", true]], [false, false]],
    ["a malformed payload counts as uncovered", [["covered", true], ["covered", "oui"]], [false, true]],
  ])("%s", (_name, steps, expected) => {
    const told: boolean[] = [];
    onSeenChange((s) => told.push(s));
    const after: boolean[] = [];
    for (const [kind, value] of steps) {
      if (kind === "engine") setEngine(value as DocumentVisibilityState);
      else emitNative(COVERED_EVENT, value);
      after.push(pageSeen());
    }
    expect(after).toEqual(expected);
    expect(told[told.length - 1]).toBe(expected[expected.length - 1]);
  });
});

describe("a page kept still while unseen", () => {
  it("pauses its animations and its playing videos, and resumes only those", () => {
    const playing = video(true);
    const stopped = video(false);
    document.body.append(playing, stopped);
    stillWhenUnseen();
    expect(document.documentElement.hasAttribute(UNSEEN_ATTR)).toBe(false);

    emitNative(COVERED_EVENT, true);
    expect(document.documentElement.hasAttribute(UNSEEN_ATTR)).toBe(true);
    expect([playing.paused, stopped.paused]).toEqual([true, true]);

    emitNative(COVERED_EVENT, false);
    expect(document.documentElement.hasAttribute(UNSEEN_ATTR)).toBe(false);
    expect([playing.paused, stopped.paused]).toEqual([false, true]);
  });

  it("holds a video that starts while unseen until the page is seen", () => {
    stillWhenUnseen();
    setEngine("hidden");
    const late = video(false);
    document.body.append(late);
    void late.play();
    expect(late.paused).toBe(true);
    setEngine("visible");
    expect(late.paused).toBe(false);
  });

  it("starts unseen when the page loads hidden", () => {
    engineState = "hidden";
    stillWhenUnseen();
    expect(document.documentElement.hasAttribute(UNSEEN_ATTR)).toBe(true);
  });
});
