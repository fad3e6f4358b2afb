import { describe, expect, it } from "vitest";
import { normaliseInGameSettings } from "./in-game-settings";

describe("normaliseInGameSettings", () => {
  it.each([
    ["version 1", { version: 1, autoRunes: true, autoSpells: true }, false, false],
    ["no version", { autoRunes: true }, false, false],
    ["a text true", { version: 2, autoRunes: "true", autoSpells: true }, false, true],
    ["a number", { version: 2, autoRunes: 1, autoSpells: false }, false, false],
    ["not an object", [true, true], false, false],
    ["both on", { version: 2, autoRunes: true, autoSpells: true }, true, true],
  ])("%s", (_, raw, autoRunes, autoSpells) => {
    expect(normaliseInGameSettings(raw)).toEqual({ autoRunes, autoSpells });
  });
});
