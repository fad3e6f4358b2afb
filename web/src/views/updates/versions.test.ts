import { describe, expect, it } from "vitest";
import { afterProgress } from "./use-updates";
import { isAvailable, isNewerVersion, marqueeSeconds, progressText } from "./versions";
import type { InstallState } from "../../main/view-props";

describe("isNewerVersion", () => {
  it.each([
    ["v0.19.10", "0.19.3", true],
    ["V0.19.10", "0.19.3", true],
    ["0.19.3-beta", "0.19.3", false],
    ["0.19.3", "0.19.3", false],
    [" 0.19.3 ", "0.19.3", false],
    ["0.19.2", "0.19.3", false],
    ["1.0", "0.99.99", true],
    ["0.20.0-beta", "0.19.3", true],
    ["0.19.x", "0.19.0", false],
    ["0.19.1", "0.19.x", true],
    ["abc", "0.0.0", false],
    ["vv1.0.0", "0.0.1", false],
    ["0.19.3.9", "0.19.3", false],
  ])("%s newer than %s: %s", (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });
});

describe("what counts as available", () => {
  const newest = (version: string) => ({ version });
  it.each([
    ["an offer over the running version", { current: "0.19.3", installable: "0.20.0", newest: null }, true],
    ["the site's version without offer", { current: "0.19.3", installable: null, newest: newest("0.19.4") }, true],
    ["the offer wins over an older site answer", { current: "0.19.3", installable: "0.19.3", newest: newest("0.20.0") }, false],
    ["outside the desktop program", { current: "dev", installable: null, newest: newest("9.0.0") }, false],
    ["running version not known yet", { current: null, installable: "9.0.0", newest: null }, false],
    ["nothing known", { current: "0.19.3", installable: null, newest: null }, false],
  ])("%s", (_name, info, available) => {
    expect(isAvailable(info)).toBe(available);
  });
});

describe("install progress", () => {
  const run = (reports: Parameters<typeof afterProgress>[1][]) =>
    reports.reduce<InstallState>((s, r) => afterProgress(s, r), { state: "downloading", received: 0, total: null });

  it("adds the chunks to the announced length, then installs", () => {
    const mid = run([{ event: "Started", contentLength: 4000 }, { event: "Progress", chunkLength: 1000 }, { event: "Progress", chunkLength: 999 }]);
    expect(mid).toEqual({ state: "downloading", received: 1999, total: 4000 });
    expect(progressText(mid, "fr")).toBe("Téléchargement… 49 %");
    expect(progressText(mid, "en")).toBe("Downloading… 49%");
    expect(run([{ event: "Started", contentLength: 10 }, { event: "Progress", chunkLength: 10 }, { event: "Finished" }])).toEqual({ state: "installing" });
  });

  it("without a length says only that it downloads, throughout", () => {
    const states = [run([{ event: "Started", contentLength: null }]), run([{ event: "Started", contentLength: null }, { event: "Progress", chunkLength: 5_000_000 }])];
    for (const s of states) expect(progressText(s, "fr")).toBe("Téléchargement…");
  });

  it.each<[InstallState, string | null]>([
    [{ state: "idle" }, null],
    [{ state: "installing" }, "Installation : HALVO va se relancer…"],
    [{ state: "error", message: "signature du paquet refusée" }, "L'installation a échoué ; réessaie, ou télécharge l'installateur sur le site."],
    [{ state: "downloading", received: 123_456_789, total: 123_456_789 }, "Téléchargement… 100 %"],
  ])("%j → %s", (state, text) => {
    expect(progressText(state, "fr")).toBe(text);
  });
});

describe("banner line speed", () => {
  it.each([
    [["court"], 22],
    [["x".repeat(200)], 32],
    [["a".repeat(100), "b".repeat(99)], 32],
  ])("%j takes %d s", (items, seconds) => {
    expect(marqueeSeconds(items)).toBe(seconds);
  });
});
