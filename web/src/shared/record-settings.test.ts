import { describe, expect, it } from "vitest";
import { DEFAULT_RECORD_SETTINGS as D, normaliseRecordSettings } from "./record-settings";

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
  });

  it("keeps the native record's field order", () => {
    expect(Object.keys(normaliseRecordSettings({}))).toEqual([
      "capture", "modes", "events", "before", "after", "hotkeySeconds", "folder",
      "limitGb", "fps", "quality", "audio", "method", "engine",
    ]);
  });
});
