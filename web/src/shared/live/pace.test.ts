import { describe, expect, it } from "vitest";
import type { LivePlayer, LiveSnapshot } from "../lanes";
import { builtReference, referenceFor } from "../scores";
import {
  comparisonRank, gameValues, paceAgainstRank, paceComparisons, paceReference, paceSeries, paceTrend, paceValues, rankGroup, recordPace,
  type PacePoint,
} from "./pace";

function player(extra: Partial<LivePlayer> = {}): LivePlayer {
  return {
    champion: "Ahri", riotId: "Moi#EUW", level: 9, kills: 3, deaths: 2, assists: 5, cs: 120, vision: 12, itemGold: 3000,
    items: [1056], dead: false, respawn: 0, isMe: false, ...extra,
  };
}

function snapshot(time: number, enemy: LivePlayer | null = player({ cs: 100, level: 10 })): LiveSnapshot {
  const me = player({ isMe: true });
  return {
    time, mode: "CLASSIC", me, myRole: "mid",
    lanes: [{ role: "top", ally: player(), enemy: player() }, { role: "mid", ally: me, enemy }],
    kills: { ally: 16, enemy: 10 }, itemGold: { ally: 15000, enemy: 14000 },
  };
}

describe("rank groups", () => {
  it("reduces a profile rank to the eight groups before comparison and lookup", () => {
    const cases: Array<[string, string]> = [
      ["Diamant II", "Diamant"],
      ["Émeraude IV 45 LP", "Émeraude"],
      ["Or", "Or"],
      ["Maître", "Maître+"],
      ["Grand Maître 310 LP", "Maître+"],
      ["Challenger", "Maître+"],
      ["Maître+", "Maître+"],
      ["Non classé", "Non classé"],
      ["Orange", "Orange"],
      ["", ""],
    ];
    for (const [rank, want] of cases) expect(rankGroup(rank), rank).toBe(want);
    // The lookup keeps its exact match: a reduced rank finds its group's reference.
    expect(referenceFor(rankGroup("Diamant I"), "mid").metrics.csPerMin.mean).toBe(builtReference("Diamant", "mid").metrics.csPerMin.mean);
  });

  it("compares with the player's group or the next one up", () => {
    const cases: Array<[string, string, string]> = [
      ["Or II", "rank", "Or"],
      ["Or II", "next", "Platine"],
      ["Diamant I", "next", "Maître+"],
      ["Grand Maître", "next", "Maître+"],
      ["Challenger", "rank", "Maître+"],
      ["Non classé", "next", "Fer"],
    ];
    for (const [rank, compare, want] of cases) expect(comparisonRank(rank, compare), `${rank} ${compare}`).toBe(want);
  });
});

describe("pace", () => {
  const ref = builtReference("Or", "mid");

  it("shows the live view's rows only from 300 s on", () => {
    expect(paceAgainstRank(snapshot(299), ref)).toEqual([]);
    const rows = paceAgainstRank(snapshot(600), ref);
    expect(rows.map((r) => r.id)).toEqual(["csPerMin", "killParticipation", "visionPerMin", "deathsPer10"]);
    expect(rows[0].value).toBeCloseTo(12);
    expect(rows[1].value).toBeCloseTo(50);
    expect(rows[3].value).toBeCloseTo(2);
    // Fewer deaths than the mean is good; more cs than the mean is good.
    expect(rows[3].good).toBe(rows[3].value <= ref.metrics.deathsPer10.mean);
    expect(rows[0].good).toBe(true);
  });

  it("gives the lane gaps at once and the rest from 300 s on", () => {
    const early = paceValues(snapshot(120), 0);
    expect(early).toEqual({ laneCs: 20, levelGap: -1 });
    expect(paceValues(snapshot(120, null), 0)).toEqual({});
    const late = paceValues(snapshot(600), 500);
    expect(late.goldPerMin).toBeCloseTo(350);
    expect(late.kda).toBeCloseTo(4);
    expect(Object.keys(late)).toHaveLength(8);
    expect(paceValues({ ...snapshot(600), me: null }, 0)).toEqual({});
  });

  it("compares each switched-on line that has a value", () => {
    const lines = [
      { id: "laneCs", on: true }, { id: "deathsPer10", on: true }, { id: "kda", on: true }, { id: "csPerMin", on: false }, { id: "goldPerMin", on: true },
    ] as const;
    const got = paceComparisons({ laneCs: -3, deathsPer10: 1, kda: 3, csPerMin: 9 }, ref, lines);
    expect(got.map((c) => [c.id, c.good])).toEqual([["laneCs", false], ["deathsPer10", true], ["kda", paceReference("kda", ref)! <= 3]]);
    expect(got[0].reference).toBe(0);
    // Without a reference at all, 0 is the bar.
    expect(paceComparisons({ deathsPer10: 1 }, null, lines).map((c) => [c.reference, c.good])).toEqual([[0, true]]);
    const kda = (ref.metrics.killsPer10.mean + ref.metrics.assistsPer10.mean) / ref.metrics.deathsPer10.mean;
    expect(paceReference("kda", ref)).toBeCloseTo(kda);
  });

  it("reads a finished game", () => {
    const v = gameValues({ duration: 30, cs: 10, gold: 600, kp: 40, k: 1, d: 0, a: 2, vision: 3 });
    expect(v).toEqual({ csPerMin: 10, goldPerMin: 600, killParticipation: 40, kda: 3, visionPerMin: 3, deathsPer10: 0 });
  });
});

describe("pace history", () => {
  const at = (time: number, cs = time / 60): PacePoint => ({ time, values: { csPerMin: cs } });

  it("samples every 30 s, restarts with a new game and keeps 60 points", () => {
    const one = recordPace([], 300, { csPerMin: 5 });
    expect(one).toEqual([at(300, 5)]);
    expect(recordPace(one, 329, { csPerMin: 6 })).toBe(one);
    expect(recordPace(one, 330, { csPerMin: 6 })).toHaveLength(2);
    expect(recordPace(one, 100, { csPerMin: 1 })).toEqual([at(100, 1)]);
    let long: PacePoint[] = [];
    for (let t = 0; t < 65 * 30; t += 30) long = recordPace(long, t, { csPerMin: t });
    expect(long).toHaveLength(60);
    expect(long[0].time).toBe(5 * 30);
    expect(paceSeries([at(0, 1), { time: 30, values: {} }, at(60, 2)], "csPerMin")).toEqual([1, 2]);
  });

  it("tells the trend over two minutes with a floor of 0.05", () => {
    const h = [at(0, 0), at(60, 5), at(200, 7)];
    const cases: Array<[string, PacePoint[], number | null, number, string]> = [
      ["old value 0, change 0.04: flat", h, 0.04, 150, "flat"],
      ["old value 0, change 0.06: up", h, 0.06, 150, "up"],
      ["within 2 % of 5: flat", h, 5.09, 180, "flat"],
      ["above 2 % of 5: up", h, 5.2, 180, "up"],
      ["down", h, 4, 180, "down"],
      ["no point old enough", h, 9, 100, "flat"],
      ["no current value", h, null, 400, "flat"],
    ];
    for (const [name, history, current, now, want] of cases) expect(paceTrend(history, "csPerMin", current, now), name).toBe(want);
  });
});
