import { describe, expect, it } from "vitest";
import { normaliseMatch, type MatchSummary } from "../../shared/match-list";
import {
  boardQuery, counterPicks, easiestAndHardest, gapText, levelLabel, levelOf, mapPlaces, mineTables, ownRecords, plural, readBoard, readDetail,
  type MatchupRow,
} from "./matchup-logic";

const row = (id: string, gap: number, games = 100, share = 4, win = 50 + gap): MatchupRow => ({
  id, gap, games, share, win, verdict: gap >= 2 ? "favorable" : gap <= -2 ? "hard" : "even",
});

describe("skill levels", () => {
  it.each([
    ["Émeraude", "mid", "Émeraude, chiffres Platine à Diamant", "Emerald, Platinum to Diamond figures"],
    ["Maître", "high", "Maître et plus", "Master and above"],
    ["Fer", "low", "Fer, chiffres Fer à Or", "Iron, Iron to Gold figures"],
    ["Challenger", "all", "Tous les rangs", "All ranks"],
    ["Grand Maître", "all", "Tous les rangs", "All ranks"],
    [null, "all", "Tous les rangs", "All ranks"],
  ])("%s → %s", (rank, level, fr, en) => {
    expect(levelOf(rank).id).toBe(level);
    expect(levelLabel(rank, "fr")).toBe(fr);
    expect(levelLabel(rank, "en")).toBe(en);
  });

  it.each([
    ["Ahri", "mid", "Émeraude", { champion: "Ahri", role: "mid", niveau: "mid" }],
    ["Ahri", null, "Maître", { champion: "Ahri", niveau: "high" }],
    ["Ahri", "top", "Challenger", { champion: "Ahri", role: "top" }],
    ["Ahri", null, null, { champion: "Ahri" }],
  ])("the board of %s at %s for %s asks %j", (champion, role, rank, query) => {
    expect(boardQuery(champion, role, rank)).toEqual(query);
  });
});

describe("easiest and hardest", () => {
  it.each([
    ["among the rows of 20 games or more", [row("Zed", 5, 12), row("Lux", 3, 40), row("Yasuo", 0, 25), row("Fizz", -4, 30), row("Akali", -6, 19)], "Lux", "Fizz"],
    ["first and last when no row has 20 games", [row("Zed", 5, 12), row("Lux", 3, 4), row("Akali", -6, 19)], "Zed", "Akali"],
    ["one solid row is both", [row("Zed", 5, 2), row("Lux", 3, 20)], "Lux", "Lux"],
  ])("%s", (_name, rows, easiest, hardest) => {
    expect(easiestAndHardest(rows)).toEqual({ easiest: expect.objectContaining({ id: easiest }), hardest: expect.objectContaining({ id: hardest }) });
  });
  it("none without rows", () => expect(easiestAndHardest([])).toBeNull());
});

describe("map", () => {
  it("spreads by the largest gap and the largest square root of share", () => {
    const places = mapPlaces([row("A", 8, 100, 16), row("B", -4, 100, 4), row("C", 0, 100, 0)]);
    expect(places.map((p) => [p.row.id, p.left, p.top])).toEqual([
      ["A", 96, 12],
      ["B", 27, 51],
      ["C", 50, 90],
    ]);
  });
  it("keeps small gaps near the middle and survives a board of zero shares", () => {
    const places = mapPlaces([row("A", 1, 5, 0), row("B", -2, 5, 0)]);
    expect(places.map((p) => [p.left, p.top])).toEqual([[61.5, 90], [27, 90]]);
  });
});

describe("gap text and plurals", () => {
  it.each([
    [2.46, "fr", "+2,5"],
    [-1, "fr", "−1,0"],
    [0, "fr", "0,0"],
    [-12.34, "en", "−12.3"],
  ] as const)("%d in %s → %s", (gap, lang, text) => {
    expect(gapText(gap, lang)).toBe(text);
  });
  it.each([
    [0, "", "s"],
    [1, "", ""],
    [2, "s", "s"],
  ])("%d → fr %j en %j", (n, fr, en) => {
    expect(plural(n, "fr")).toBe(fr);
    expect(plural(n, "en")).toBe(en);
  });
});

describe("the tables of my champion", () => {
  const rows = [row("Zed", 4), row("Lux", 0.5), row("Yasuo", 0), row("Fizz", -3), row("Akali", -1)];
  const name = (id: string) => ({ Zed: "Zed", Lux: "Lux", Yasuo: "Yasuo", Fizz: "Fizz", Akali: "Akali" })[id] ?? id;

  it("puts a gap of 0 with the struggles, hardest first", () => {
    const { edge, struggle } = mineTables(rows, "", name);
    expect(edge.map((r) => r.id)).toEqual(["Zed", "Lux"]);
    expect(struggle.map((r) => r.id)).toEqual(["Fizz", "Akali", "Yasuo"]);
  });
  it("filters on the display name, trimmed, whatever the case", () => {
    const { edge, struggle } = mineTables(rows, "  A ", name);
    expect([...edge, ...struggle].map((r) => r.id)).toEqual(["Akali", "Yasuo"]);
  });
});

describe("counter picks", () => {
  it("turns each row to the pick's side, best pick first", () => {
    const picks = counterPicks([row("Zed", 3, 50, 4, 53), row("Lux", -5, 50, 4, 45), row("Fizz", -1, 50, 4, 49)]);
    expect(picks.map((p) => [p.id, p.win, p.gap])).toEqual([["Lux", 55, 5], ["Fizz", 51, 1], ["Zed", 47, -3]]);
  });
});

describe("reading the answers", () => {
  it("drops rows without an id and keeps the site's order", () => {
    const board = readBoard({
      status: "ok", champion: "Ahri", role: "mid", roles: [{ role: "mid" }, { role: "top" }, {}], patches: ["25.24", "25.23"],
      games: 1200, base: 51.2, rows: [{ id: "Zed", win: 54, gap: 2.8, games: 80, share: 9, verdict: "favorable" }, { win: 1 }, { id: "Lux", verdict: "?" }],
    });
    expect(board).toMatchObject({ roles: ["mid", "top"], levels: false, rows: [{ id: "Zed", verdict: "favorable" }, { id: "Lux", verdict: "even", games: 0 }] });
    expect(readBoard({ status: "indisponible", message: "…" })).toBeNull();
  });
  it("keeps usual null and a lane without some buckets", () => {
    expect(readDetail({ status: "ok", win: 48.3, games: 40, margin: 7.7, usual: null, lane: { share: 41, even: { win: 50, games: 12 } } })).toEqual({
      win: 48.3, games: 40, margin: 7.7, usual: null, lane: { share: 41, ahead: null, even: { win: 50, games: 12 }, behind: null },
    });
  });
});

describe("own record", () => {
  const games = [
    { champ: "Ahri", role: "mid", opponent: "Zed", win: true },
    { champ: "Ahri", role: "mid", opponent: "Zed", win: false },
    { champ: "Ahri", role: "mid", opponent: "Zed", win: true },
    { champ: "Ahri", role: "top", opponent: "Zed", win: true },
    { champ: "Jinx", role: "mid", opponent: "Zed", win: true },
    { champ: "Ahri", role: "mid", win: false },
  ].map((m, i) => normaliseMatch({ id: `m${i}`, ...m }) as MatchSummary);

  it("counts only this champion at this position against a known opponent", () => {
    expect([...ownRecords(games, "Ahri", "mid")]).toEqual([["Zed", { wins: 2, losses: 1 }]]);
  });
});
