import { describe, expect, it } from "vitest";
import {
  axisAverages,
  championPool,
  championRows,
  lastSession,
  matchAfter,
  matchesOf,
  matchTally,
  metricSeries,
  modesPresent,
  mostPlayedRole,
  profileOf,
  roleRows,
  sortMatches,
  type MatchSummary,
} from "./match-list";

const QUEUES = ["Classée solo", "Classée flex", "Classée 5c5", "ARAM", "Draft normale", "Partie rapide"];

const HOUR = 3_600_000;
const MIN = 60_000;
const T0 = Date.UTC(2026, 11, 14, 20, 0, 0);

// Shaped like one entry of the site's "matches": ids, French queue names,
// kill participation as a fraction, axes under `index`.
function raw(over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: "EUW1_7212345678",
    champ: "Ahri",
    role: "mid",
    mode: "Classée solo",
    win: true,
    source: "riot",
    duration: 1800,
    endedAt: T0,
    k: 6,
    d: 3,
    a: 9,
    cs: 210,
    vision: 24,
    gold: 12_000,
    level: 16,
    kp: 0.55,
    items: [3157, 6655, 3020, 0, 0, 3340],
    opponent: "Syndra",
    place: { game: 2, team: 1 },
    performanceScore: 61,
    index: { axes: [{ id: "farm", label: "Farm", score: 55 }] },
    moments: [{ t: 300, kind: "death" }],
    ...over,
  };
}

function list(...entries: Array<Record<string, unknown>>): MatchSummary[] {
  return matchesOf({ status: "ok", matches: entries.map((e, i) => raw({ id: `EUW1_${i}`, ...e })) });
}

describe("reading the site's matches", () => {
  it("fills missing fields with 0 or none and keeps the fields it does not read", () => {
    const [m] = matchesOf({ matches: [{ id: 7, champ: "Ahri", win: "yes", kp: "50", place: {}, index: { axes: [{ score: 40 }, { id: "vision", score: 41 }] }, moments: [1] }] });
    expect(m).toMatchObject({ id: "7", win: false, kp: 0, endedAt: 0, duration: 0, items: [], opponent: null, place: null, moments: [1] });
    expect(m.index.axes).toEqual([{ id: "vision", label: "", score: 41 }]);
  });

  it.each([
    ["no answer", null],
    ["matches not a list", { matches: { a: 1 } }],
    ["entries that are not objects", { matches: [null, 3, "x", []] }],
  ])("gives an empty list for %s", (_, answer) => {
    expect(matchesOf(answer)).toEqual([]);
  });

  it("reads the profile with its standings and defaults", () => {
    const profile = profileOf({ profile: { name: "Kiro", icon: 4021, queues: [{ type: "RANKED_SOLO_5x5", label: "Classée solo", wins: 12 }, "junk"] } });
    expect(profile).toMatchObject({ name: "Kiro", tag: "", icon: 4021, level: 0, rank: "", real: false });
    expect(profile?.queues).toEqual([{ type: "RANKED_SOLO_5x5", queue: "", label: "Classée solo", rankLabel: "", lp: 0, wins: 12, losses: 0 }]);
    expect(profileOf({ status: "ok" })).toBeNull();
  });
});

describe("match order and tally", () => {
  it("puts the newest first and a match without an end time last", () => {
    const sorted = sortMatches(list({ endedAt: T0 - HOUR }, { endedAt: undefined }, { endedAt: T0 }));
    expect(sorted.map((m) => m.id)).toEqual(["EUW1_2", "EUW1_0", "EUW1_1"]);
  });

  it.each([
    ["no game", [], { games: 0, wins: 0, losses: 0, score: 0 }],
    ["mixed results", [{ win: true, performanceScore: 60 }, { win: false, performanceScore: 45 }, { win: true, performanceScore: 50 }], { games: 3, wins: 2, losses: 1, score: 52 }],
  ])("%s", (_, entries, expected) => {
    expect(matchTally(list(...entries))).toEqual(expected);
  });
});

describe("last play session", () => {
  // Games of 30 minutes: the newer game's start is its end minus 30 min.
  const at = (endedAt: number, win = true) => ({ endedAt, duration: 1800, win });

  it.each([
    ["1 h 59 between games: one session", [at(T0), at(T0 - 30 * MIN - 119 * MIN, false)], { games: 2, wins: 1, losses: 1 }],
    ["exactly two hours: one session", [at(T0), at(T0 - 30 * MIN - 120 * MIN)], { games: 2, wins: 2, losses: 0 }],
    ["2 h 30 between games: split", [at(T0), at(T0 - 30 * MIN - 150 * MIN, false)], { games: 1, wins: 1, losses: 0 }],
    ["the gap counts from the game kept last", [at(T0), at(T0 - 90 * MIN), at(T0 - 90 * MIN - 30 * MIN - 100 * MIN), at(T0 - 10 * HOUR)], { games: 3, wins: 3, losses: 0 }],
    ["games without an end time are left out", [at(T0), { endedAt: 0, win: false }], { games: 1, wins: 1, losses: 0 }],
  ])("%s", (_, entries, expected) => {
    expect(lastSession(list(...entries))).toMatchObject({ ...expected, endedAt: T0 });
  });

  it("is none when no match has an end time", () => {
    expect(lastSession(list({ endedAt: 0 }, { endedAt: undefined }))).toBeNull();
    expect(lastSession([])).toBeNull();
  });

  it("averages the session's scores only", () => {
    expect(lastSession(list({ ...at(T0), performanceScore: 70 }, { ...at(T0 - HOUR), performanceScore: 51 }, { ...at(T0 - 20 * HOUR), performanceScore: 0 }))?.score).toBe(61);
  });
});

describe("champion, role and pool rows", () => {
  it("orders champions by games, then score, then first appearance", () => {
    const rows = championRows(
      list(
        { champ: "Zed", performanceScore: 40 },
        { champ: "Ahri", performanceScore: 70, k: 10, d: 0, a: 2 },
        { champ: "Zed", performanceScore: 50, win: false },
        { champ: "Ahri", performanceScore: 30, k: 4, d: 5, a: 6, win: false },
        { champ: "Lux", performanceScore: 55 },
        { champ: "Syndra", performanceScore: 55 },
      ),
    );
    expect(rows.map((r) => [r.champ, r.games, r.score])).toEqual([
      ["Ahri", 2, 50],
      ["Zed", 2, 45],
      ["Lux", 1, 55],
      ["Syndra", 1, 55],
    ]);
    expect(rows[0]).toMatchObject({ wins: 1, kills: 7, deaths: 2.5, assists: 4 });
  });

  it("orders roles by games, equal counts in order of first appearance", () => {
    const matches = list({ role: "support" }, { role: "mid", win: false }, { role: "mid" }, { role: "top" }, { role: "support", win: false });
    expect(roleRows(matches)).toEqual([
      { role: "support", games: 2, wins: 1 },
      { role: "mid", games: 2, wins: 1 },
      { role: "top", games: 1, wins: 1 },
    ]);
    expect(mostPlayedRole(matches)).toBe("support");
    expect(mostPlayedRole([])).toBeNull();
  });

  it("pools champions by games, then games at their main role, then first appearance", () => {
    const pool = championPool(
      list(
        { champ: "Sett", role: "top" },
        { champ: "Sett", role: "support" },
        { champ: "Sett", role: "top" },
        { champ: "Pyke", role: "support" },
        { champ: "Pyke", role: "mid" },
        { champ: "Pyke", role: "jungle" },
        { champ: "Ahri", role: "mid" },
        { champ: "Ahri", role: "mid" },
        { champ: "Ahri", role: "mid" },
        { champ: "Lux", role: "support" },
      ),
    );
    expect(pool).toEqual([
      { champion: "Ahri", role: "mid", games: 3 },
      { champion: "Sett", role: "top", games: 3 },
      { champion: "Pyke", role: "support", games: 3 },
      { champion: "Lux", role: "support", games: 1 },
    ]);
  });
});

describe("axis averages and modes", () => {
  it("keeps the first label and the order of first appearance", () => {
    const averages = axisAverages(
      list(
        { index: { axes: [{ id: "vision", label: "Vision", score: 40 }, { id: "farm", label: "Farm", score: 61 }] } },
        { index: { axes: [{ id: "farm", label: "Farm (v2)", score: 70 }, { id: "combat", label: "Combats", score: 33 }] } },
        { index: undefined },
      ),
    );
    expect(averages).toEqual([
      { id: "vision", label: "Vision", score: 40 },
      { id: "farm", label: "Farm", score: 66 },
      { id: "combat", label: "Combats", score: 33 },
    ]);
  });

  it("lists the queues present in their fixed order, never an unknown one", () => {
    const matches = list({ mode: "ARAM" }, { mode: "Arena" }, { mode: "Classée flex" }, { mode: "ARAM" }, { mode: "Classée solo" });
    expect(modesPresent(matches, QUEUES)).toEqual(["Classée solo", "Classée flex", "ARAM"]);
  });
});

describe("the five metric series", () => {
  // Game i ends i hours after T0, so the list order does not matter.
  const games = (n: number, each: (i: number) => Record<string, unknown>) =>
    list(...Array.from({ length: n }, (_, i) => ({ endedAt: T0 + i * HOUR, ...each(i) }))).reverse();

  it("compares the last 10 of 25 games with the 15 earlier ones", () => {
    const s = metricSeries(games(25, (i) => ({ cs: i < 15 ? 150 : 240, duration: 1800 })));
    expect(s.csPerMin.series).toHaveLength(25);
    expect(s.csPerMin.series[0]).toBe(5);
    expect(s.csPerMin.value).toBe(8);
    expect(s.csPerMin.delta).toBeCloseTo(3);
  });

  it.each([
    ["12 games: two earlier", 12, null],
    ["10 games: none earlier", 10, null],
    ["13 games: three earlier", 13, 0],
  ])("%s", (_, n, delta) => {
    expect(metricSeries(games(n, () => ({}))).kda.delta).toBe(delta);
  });

  it.each([
    ["kp as a fraction", { kp: 0.5 }, "kp", 50],
    ["kp as a percentage", { kp: 50 }, "kp", 50],
    ["kp of exactly 1 is a fraction", { kp: 1 }, "kp", 100],
    ["a 20 s remake counts one minute", { duration: 20, cs: 3 }, "csPerMin", 3],
    ["90 s", { duration: 90, gold: 900 }, "goldPerMin", 600],
    ["vision per minute", { duration: 1500, vision: 25 }, "visionPerMin", 1],
    ["deathless KDA divides by 1", { k: 4, d: 0, a: 5 }, "kda", 9],
    ["KDA", { k: 4, d: 3, a: 5 }, "kda", 3],
  ] as const)("%s", (_, over, metric, expected) => {
    expect(metricSeries(list(over))[metric].value).toBeCloseTo(expected);
  });

  it("is empty and 0 without games", () => {
    expect(metricSeries([]).goldPerMin).toEqual({ series: [], value: 0, delta: null });
  });
});

describe("match after a moment", () => {
  const matches = list({ endedAt: T0 - 9 * MIN }, { endedAt: T0 - 40 * MIN }, { endedAt: 0 });

  it.each([
    ["a game that ended 9 minutes before counts", T0, "EUW1_0"],
    ["the newest one wins", T0 - 45 * MIN, "EUW1_0"],
    ["11 minutes before does not count", T0 + 2 * MIN, null],
  ])("%s", (_, time, id) => {
    expect(matchAfter(matches, time)?.id ?? null).toBe(id);
  });
});
