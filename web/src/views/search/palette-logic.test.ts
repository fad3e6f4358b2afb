import { describe, expect, it } from "vitest";
import type { ChampionRecord } from "../../shared/site";
import { cleanRiotId } from "../welcome/welcome-logic";
import { fold, moveSelection, paletteEntries } from "./palette-logic";

const champ = (id: string, name = id): ChampionRecord => ({ id, name, key: 0 });
const CHAMPIONS = ["Ezreal", "Heimerdinger", "Kaisa", "Kennen", "Kled", "Kindred", "KogMaw", "Karma", "Karthus"].map((id) => champ(id));
CHAMPIONS.push(champ("Belveth", "Bel'Veth"), champ("MonkeyKing", "Wukong"));

describe("Riot ID clean-up", () => {
  it.each([
    ["name  #  tag", "name#tag"],
    ["  Hide on bush #KR1 ", "Hide on bush#KR1"],
    ["a # b # c", "a#b # c"],
    ["no tag", "no tag"],
  ])("%j → %j", (typed, clean) => {
    expect(cleanRiotId(typed)).toBe(clean);
  });
});

describe("folding", () => {
  it.each([
    ["Émeraude", "emeraude"],
    ["éz", "ez"],
    ["ÅNGSTRÖM", "angstrom"],
  ])("%s → %s", (text, folded) => expect(fold(text)).toBe(folded));
});

describe("palette entries", () => {
  const recents = [
    { region: "kr", slug: "Bob-KR1", icon: 29 },
    { region: "euw", slug: "Ézio-EUW" },
    { region: "na", slug: "a-b-NA1" },
    { region: "euw", slug: "Carol-EUW" },
    { region: "na", slug: "Dan-NA1" },
  ];
  const describeEntries = (query: string) =>
    paletteEntries(query, recents, CHAMPIONS).map((e) => (e.kind === "champion" ? `champion ${e.champion.id}` : `${e.kind} ${e.riotId}`));

  it.each([
    ["", ["recent Bob#KR1", "recent Ézio#EUW", "recent a-b#NA1", "recent Carol#EUW", "recent Dan#NA1"]],
    ["éz", ["recent Ézio#EUW", "champion Ezreal"]],
    ["ez", ["recent Ézio#EUW", "champion Ezreal"]],
    ["k", ["recent Bob#KR1", "champion Kaisa", "champion Kennen", "champion Kled", "champion Kindred", "champion KogMaw", "champion Karma"]],
    ["monkey", ["champion MonkeyKing"]],
    ["bel'v", ["champion Belveth"]],
    ["Bob # KR1", ["player Bob#KR1"]],
    ["bob#kr1", ["player bob#kr1", "recent Bob#KR1"]],
    ["zzz", []],
  ])("%j lists %j", (query, entries) => {
    expect(describeEntries(query)).toEqual(entries);
  });
});

describe("arrow keys", () => {
  it.each([
    [0, -1, 3, 0],
    [0, 1, 3, 1],
    [2, 1, 3, 2],
    [0, 1, 0, 0],
  ] as const)("from %d by %d among %d → %d", (from, step, count, to) => {
    expect(moveSelection(from, step, count)).toBe(to);
  });
});
