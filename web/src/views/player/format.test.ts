import { describe, expect, it } from "vitest";
import { clock, fixed, gamePageUrl, matchupPageUrl, placement, playerPageUrl, pluralS, relativeTime, winPercent } from "./format";

const NOW = Date.UTC(2026, 11, 14, 20, 0, 0);
const MIN = 60_000;

describe("relative time", () => {
  it.each([
    [59 * MIN, "il y a 59 min", "59 min ago"],
    [60 * MIN, "il y a 1 h", "1 h ago"],
    [10 * 1000, "il y a 1 min", "1 min ago"],
    [23 * 60 * MIN, "il y a 23 h", "23 h ago"],
    [24 * 60 * MIN, "hier", "yesterday"],
    [36 * 60 * MIN, "il y a 2 j", "2 d ago"],
    [9 * 24 * 60 * MIN, "il y a 9 j", "9 d ago"],
  ])("%i ms ago", (ago, fr, en) => {
    expect(relativeTime(NOW - ago, NOW, "fr")).toBe(fr);
    expect(relativeTime(NOW - ago, NOW, "en")).toBe(en);
  });

  it("is empty without a time", () => {
    expect(relativeTime(0, NOW, "fr")).toBe("");
    expect(relativeTime(undefined, NOW, "en")).toBe("");
  });
});

describe("placement badge", () => {
  it.each([
    ["best of the ten, first of the team", { game: 1, team: 1 }, false, "fr", { crown: true, label: "1er", highlight: true, tooltip: "1re note HALVO de la partie sur 10 joueurs, 1re de son équipe" }],
    ["best of the ten, compact", { game: 1, team: 1 }, true, "en", { crown: true, label: "", highlight: false, tooltip: "#1 HALVO score of the game out of 10 players, #1 in their team" }],
    ["second, first of the team", { game: 2, team: 1 }, false, "en", { crown: false, label: "2nd", highlight: true, tooltip: "#2 HALVO score of the game out of 10 players, #1 in their team" }],
    ["third", { game: 3, team: 2 }, false, "en", { crown: false, label: "3rd", highlight: false }],
    ["seventh", { game: 7, team: 4 }, false, "en", { crown: false, label: "7th", highlight: false }],
    ["seventh in French", { game: 7, team: 4 }, false, "fr", { crown: false, label: "7e", tooltip: "7e note HALVO de la partie sur 10 joueurs, 4e de son équipe" }],
    ["compact never stands out", { game: 4, team: 1 }, true, "fr", { crown: false, label: "4e", highlight: false }],
  ] as const)("%s", (_, place, compact, lang, expected) => {
    expect(placement(place, compact, lang)).toMatchObject(expected);
  });

  it("is a blank slot without a place", () => {
    expect(placement(null, false, "fr")).toBeNull();
  });
});

describe("small formats", () => {
  it.each([
    [0, "0:00"],
    [65, "1:05"],
    [1834.7, "30:34"],
  ])("clock %d", (s, text) => expect(clock(s)).toBe(text));

  it.each([
    [0, 0, 0],
    [2, 3, 67],
    [1, 2, 50],
    [5, 5, 100],
  ])("%d wins of %d", (wins, games, pct) => expect(winPercent(wins, games)).toBe(pct));


  it.each([
    [0, "", "s"],
    [1, "", ""],
    [1.5, "s", "s"],
    [2, "s", "s"],
  ])("plural of %d", (n, fr, en) => {
    expect(pluralS(n, "fr")).toBe(fr);
    expect(pluralS(n, "en")).toBe(en);
  });

  it("writes a fixed number of decimals in each language", () => {
    expect(fixed("fr", 7, 1)).toBe("7,0");
    expect(fixed("en", 3.456, 2)).toBe("3.46");
  });
});

describe("site links", () => {
  it("encodes every part and turns the last # of the Riot ID into -", () => {
    expect(playerPageUrl("euw", "Le Héros#1#EUW")).toBe("https://halvo.gg/joueur/euw/Le%20H%C3%A9ros%231-EUW");
    expect(gamePageUrl("na", "a/b#c?d", "NA1_42")).toBe("https://halvo.gg/joueur/na/a%2Fb-c%3Fd/partie/NA1_42");
    expect(matchupPageUrl("Kaisa", "Lee Sin/..")).toBe("https://halvo.gg/champions/Kaisa/contre/Lee%20Sin%2F..");
  });
});
