import { describe, expect, it } from "vitest";
import { analyse, killShare, teamStat } from "./analysis";
import { purchaseGroups, skillGrid } from "./build";
import { readDetail, readDetailAnswer, type MatchDetail } from "./detail-data";
import { leadChart, leadDifferences, MIN_SCALE } from "./lead";
import { formatAmount, placeAmong, placeText, splitShare } from "./numbers";

// Shaped like the site's `detail`: two teams of players, series per player in
// team order, purchases with French kinds.
function p(over: Record<string, unknown> = {}) {
  return { champ: "Ahri", level: 16, spells: ["SummonerFlash.png", "SummonerDot.png"], name: "Kiro", tag: "EUW", keystone: "Electrocute", k: 5, d: 2, a: 7, dmg: 21000, gold: 11000, cs: 200, vision: 20, items: [3157], indexRank: 3, performanceScore: 60, role: "mid", ...over };
}

function detail(over: Record<string, unknown> = {}): MatchDetail {
  return readDetail({
    teams: [
      { win: true, side: "Bleue", kills: 30, gold: 60000, players: [p({ role: "top" }), p({ role: "jungle" }), p({ isMe: true, role: "mid", k: 8, a: 10, gold: 12000 }), p({ role: "adc" }), p({ role: "support" })] },
      { win: false, side: "Rouge", kills: 20, gold: 52000, players: [p({ role: "top" }), p({ role: "jungle" }), p({ role: "mid", champ: "Syndra", gold: 12500 }), p({ role: "adc" }), p({ role: "support" })] },
    ],
    ...over,
  })!;
}

describe("amounts and places", () => {
  it.each([
    [12_345, "fr", "12,3k"],
    [12_345, "en", "12.3k"],
    [900, "en", "0.9k"],
    [12_000, "fr", "12k"],
    [0, "en", "0k"],
  ] as const)("%d in %s", (value, lang, expected) => {
    expect(formatAmount(value, lang)).toBe(expected);
  });

  it.each([
    [30, [30, 20, 10], 1, "1er", "#1"],
    [20, [30, 30, 20, 20], 3, "3e", "#3"],
    [5, [5, 5, 5], 1, "1er", "#1"],
  ])("%d among %j is place %d", (value, values, place, fr, en) => {
    expect(placeAmong(value, values)).toBe(place);
    expect(placeText(place, "fr")).toBe(fr);
    expect(placeText(place, "en")).toBe(en);
  });

  it("splits a bar evenly when both sides are 0", () => {
    expect(splitShare(0, 0)).toBe(0.5);
    expect(splitShare(3, 1)).toBe(0.75);
  });
});

describe("reading the detail", () => {
  it("keeps missing fields at their defaults and hides missing sections", () => {
    const d = readDetail({ teams: [{ players: [{ champ: "Ahri", items: [3157, "x"] }, null] }] })!;
    expect(d.teams[0]).toMatchObject({ win: false, side: "", kills: 0, gold: 0 });
    expect(d.teams[0].players).toHaveLength(1);
    expect(d.teams[0].players[0]).toMatchObject({ dmg: 0, items: [3157, 0], spells: [], isMe: false, axes: [] });
    expect(d).toMatchObject({ series: null, runes: null, purchases: [], skillOrder: [] });
    expect(readDetail(undefined)).toBeNull();
    expect(readDetailAnswer({ status: "ok", match: { id: "EUW1_1" } }).detail).toBeNull();
  });
});

describe("analysis", () => {
  it("finds my lane opponent by role, and none when no one shares it", () => {
    expect(analyse(detail())?.opponent?.champ).toBe("Syndra");
    const roaming = detail();
    roaming.teams[1].players[2].role = "top2";
    expect(analyse(roaming)?.opponent).toBeNull();
  });

  it("sums team figures and takes my share of my team's kills", () => {
    const a = analyse(detail())!;
    expect(killShare(a.me, a.mine)).toBe(60);
    expect(teamStat(a.mine, "kills")).toBe(30);
    expect(teamStat(a.theirs, "dmg")).toBe(105_000);
    expect(teamStat(null, "gold")).toBe(0);
  });

  it("is none without the followed player", () => {
    const d = detail();
    d.teams[0].players[2].isMe = false;
    expect(analyse(d)).toBeNull();
  });
});

describe("lead", () => {
  const series = (gold: number[][], t = [0, 60, 120]) => ({ series: { t, gold, xp: [], cs: [] } });

  it("subtracts the other team's sum from mine at each time", () => {
    const gold = [...Array(5).fill([500, 1000, 2000]), ...Array(5).fill([500, 900, 1800])];
    expect(leadDifferences(detail(series(gold)), "gold")).toEqual([0, 500, 1000]);
  });

  it("counts from my side when I play in the second team", () => {
    const d = detail(series([...Array(5).fill([0, 100]), ...Array(5).fill([0, 0])], [0, 60]));
    d.teams[0].players[2].isMe = false;
    d.teams[1].players[0].isMe = true;
    expect(leadDifferences(d, "gold")).toEqual([0, -500]);
  });

  it("splits the series after four players when my team lost one", () => {
    const d = detail(series([[10, 10], [10, 10], [10, 10], [10, 10], [1, 1], [1, 1], [1, 1], [1, 1], [1, 1]], [0, 60]));
    d.teams[0].players.pop();
    d.teams[0].players[0].isMe = true;
    // Four of mine at 10 against five of theirs at 1.
    expect(leadDifferences(d, "gold")).toEqual([35, 35]);
  });

  it("counts a missing team as five and a missing value as 0", () => {
    const d = readDetail({ teams: [{ players: [p({ isMe: true })] }], series: { t: [0, 60], gold: [[100, 200], [1, 1], [1, 1], [1, 1], [1, 1], [1]] } })!;
    // One of mine against five of theirs, the last of them without its second value.
    expect(leadDifferences(d, "gold")).toEqual([95, 196]);
  });

  it.each([
    ["no series", {}],
    ["a single point", { series: { t: [0], gold: [[1]] } }],
  ])("is not available with %s", (_, over) => {
    expect(leadDifferences(detail(over), "gold")).toBeNull();
  });

  it("keeps the scale at 1000 for small leads, so the curve uses under half the height", () => {
    const chart = leadChart([0, 600, 1200], [0, 400, -250]);
    expect(chart.scale).toBe(MIN_SCALE);
    expect(chart.points.map((pt) => pt.x)).toEqual([0, 450, 900]);
    expect(chart.points[1].y).toBeCloseTo(110 - 0.4 * 92);
    expect(chart.points[2].y).toBeCloseTo(110 + 0.25 * 92);
    expect(Math.min(...chart.points.map((pt) => pt.y))).toBeGreaterThan(55);
  });

  it("scales to the largest difference and marks every five minutes", () => {
    const chart = leadChart([0, 700, 1400], [0, -3000, 1500]);
    expect(chart.scale).toBe(3000);
    expect(chart.points[1].y).toBeCloseTo(202);
    expect(chart.labels.map((l) => l.text)).toEqual(["0:00", "5:00", "10:00", "15:00", "20:00"]);
    expect(chart.marks[1]).toBeCloseTo((300 / 1400) * 900);
  });

  it("survives a last time of 0", () => {
    expect(leadChart([0, 0], [0, 0]).points.every((pt) => Number.isFinite(pt.x))).toBe(true);
  });
});

describe("purchase order", () => {
  const buy = (item: number, seconds: number, kind = "Objet terminé", cost = 400, visit?: number) => ({ item, cost, seconds, kind, visit });
  const groups = (list: unknown[]) => purchaseGroups(readDetail({ purchases: list })!.purchases);

  it("keeps the starting purchase with its companions, pairs 8:00 and 8:30, and starts anew with a third", () => {
    expect(groups([buy(1055, 0, "Départ", 450), buy(2003, 0, "Départ", 50), buy(3340, 0, "Départ", 0), buy(1036, 480, "Composant", 350), buy(1037, 510, "Composant"), buy(3133, 560)])).toEqual([
      { seconds: 0, items: [1055, 2003] },
      { seconds: 480, items: [1036, 1037] },
      { seconds: 560, items: [3133] },
    ]);
  });

  it("joins a late purchase marked as a start to the group before it", () => {
    expect(groups([buy(1055, 10), buy(2003, 200, "Départ")])).toEqual([{ seconds: 10, items: [1055, 2003] }]);
  });

  it("groups consecutive purchases of one shop visit, timed by the first (0 under 90 s)", () => {
    expect(groups([buy(1055, 5, "Départ", 450, 1), buy(2003, 80, "Départ", 50, 1), buy(1036, 480, "x", 350, 2), buy(1037, 485, "x", 400, 2), buy(3133, 700, "x", 400, 3), buy(1001, 89.9, "x", 300, 4), buy(1002, 720, "x", 300, 3)])).toEqual([
      { seconds: 0, items: [1055, 2003] },
      { seconds: 480, items: [1036, 1037] },
      { seconds: 700, items: [3133] },
      { seconds: 0, items: [1001] },
      { seconds: 720, items: [1002] },
    ]);
  });
});

describe("skill grid", () => {
  it("marks the level of each key taken, over 18 cells", () => {
    const grid = skillGrid(["Q", "E", "W", "Q", "Q", "R"]);
    expect(grid.map((r) => r.key)).toEqual(["Q", "W", "E", "R"]);
    expect(grid[0].cells.slice(0, 6)).toEqual([1, null, null, 4, 5, null]);
    expect(grid[3].cells[5]).toBe(6);
    expect(grid[0].cells).toHaveLength(18);
    expect(skillGrid(["Q", "W"], 2)[1].cells).toEqual([null, 2]);
  });
});
