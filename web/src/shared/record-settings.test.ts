import { describe, expect, it } from "vitest";
import { DEFAULT_RECORD_SETTINGS as D, economyFigures, economyPreset, estimateBitrate, gigabytesPerHour, normaliseRecordSettings } from "./record-settings";

describe("normaliseRecordSettings", () => {
  it.each([
    ["absent", null, {}],
    ["a list", [1, 2], {}],
    ["a text", "full", {}],
    ["older default margins", { before: 12, after: 4 }, { before: 8, after: 3 }],
    ["margins chosen by the user", { before: 12, after: 5 }, { before: 12, after: 5 }],
    ["older record keeping everything", { auto: true, keep: "both" }, { capture: "full" }],
    ["older record keeping the full game", { auto: true, keep: "full" }, { capture: "full" }],
    ["older record without auto", { auto: false, keep: "both" }, { capture: "highlights" }],
    ["fps as a text", { fps: "60" }, { fps: 30 }],
    ["fps 60", { fps: 60 }, { fps: 60 }],
    ["limit rounded", { limitGb: 7.6 }, { limitGb: 8 }],
    ["limit clamped up", { limitGb: 0 }, { limitGb: 1 }],
    ["numbers clamped", { before: 100, after: -3, hotkeySeconds: 2 }, { before: 60, after: 1, hotkeySeconds: 5 }],
    ["numbers not finite", { before: "9", hotkeySeconds: null }, { before: 8, hotkeySeconds: 30 }],
    ["choices outside the lists", { quality: "max", audio: "mic", method: "x", engine: "gpu", capture: "all" }, {}],
    ["valid choices", { quality: "ultra", audio: "none", method: "window", engine: "windows", capture: "off" },
      { quality: "ultra", audio: "none", method: "window", engine: "windows", capture: "off" }],
    ["broken groups", { modes: "all", events: [true] }, {}],
    ["partial groups", { modes: { other: true, rift: "yes" }, events: { deaths: false } },
      { modes: { ...D.modes, other: true }, events: { ...D.events, deaths: false } }],
    ["folder not a text", { folder: 3 }, { folder: "" }],
  ])("%s", (_, stored, changes) => {
    expect(normaliseRecordSettings(stored)).toEqual({ ...D, ...changes });
  });

  it("trims the folder and cuts it to 240 characters", () => {
    const long = "D".repeat(300);
    expect(normaliseRecordSettings({ folder: `   ${long}  ` }).folder).toBe("D".repeat(240));
    expect(normaliseRecordSettings({ folder: "  /home/a/Vidéos  " }).folder).toBe("/home/a/Vidéos");
    // A character outside the basic plane at the cut stays whole: cut by code point, never halved.
    const astral = normaliseRecordSettings({ folder: "D".repeat(239) + "🎮🎮" }).folder;
    expect(astral).toBe("D".repeat(239) + "🎮");
    expect(astral.endsWith("\u{1F3AE}")).toBe(true);
  });

  it("keeps the native record's field order", () => {
    expect(Object.keys(normaliseRecordSettings({}))).toEqual([
      "capture", "modes", "events", "before", "after", "hotkeySeconds", "folder",
      "limitGb", "fps", "quality", "audio", "method", "engine",
    ]);
  });
});

describe("estimates and the economy preset", () => {
  it.each([
    ["balanced", 30, 5.2, 2.4],
    ["ultra", 60, 24, 10.9],
    ["performance", 30, 3.25, 1.5],
    ["quality", 60, 14, 6.4],
  ] as const)("%s at %i fps: about %d Mb/s and %d GB per hour", (quality, fps, mbps, gbh) => {
    const bits = estimateBitrate(quality, 1920, 1080, fps);
    expect(bits / 1_000_000).toBeCloseTo(mbps, 5);
    expect(Number(gigabytesPerHour(bits).toFixed(1))).toBe(gbh);
  });

  it.each([
    ["a small window floors at 1.5 Mb/s", "performance", 320, 240, 30, 1_500_000],
    ["a huge picture caps at 60 Mb/s", "ultra", 7680, 4320, 60, 60_000_000],
  ] as const)("%s", (_, quality, w, h, fps, bits) => {
    expect(estimateBitrate(quality, w, h, fps)).toBe(bits);
  });

  it("replaces its own fields, events whole, and keeps modes, engine, folder and sound", () => {
    const mine = normaliseRecordSettings({
      capture: "full", modes: { other: true }, events: { assists: true, deaths: true }, before: 20, after: 9,
      folder: "/v", limitGb: 50, fps: 60, quality: "ultra", audio: "all", method: "window", engine: "windows", hotkeySeconds: 60,
    });
    expect(economyPreset(mine)).toEqual({
      ...mine,
      capture: "highlights", fps: 30, quality: "performance", before: 6, after: 3, limitGb: 5,
      events: { kills: true, deaths: false, assists: false, objectives: true },
    });
  });

  it("its hint names the clips it makes: 6 s before and 3 s after are 9 s clips", () => {
    expect(economyFigures()).toEqual({ fps: 30, clipSeconds: 9, limitGb: 5 });
  });
});
