import { describe, expect, it } from "vitest";
import { matchesOf } from "../../shared/match-list";
import { profileFigures } from "../profile/profile-logic";
import { homeFigures, metricDeltaText, metricValueText, weakestAxis } from "./home-logic";

const HOUR = 3_600_000;
const T0 = Date.UTC(2026, 11, 14, 20, 0, 0);

// 25 games, one every 9 hours, the newest first; every fifth is a flex game.
const games = matchesOf({
  matches: Array.from({ length: 25 }, (_, i) => ({
    id: `EUW1_${i}`,
    champ: i % 3 ? "Ahri" : "Jinx",
    role: i % 3 ? "mid" : "adc",
    mode: i % 5 === 4 ? "Classée flex" : "Classée solo",
    win: i % 2 === 0,
    endedAt: T0 - i * 9 * HOUR,
    duration: 1800,
    performanceScore: 40 + i,
  })),
});

describe("home figures", () => {
  it("keeps twenty recent games of 25 and compares the last ten with fifteen earlier", () => {
    const f = homeFigures(games, null);
    expect(f.kept).toHaveLength(25);
    expect(f.recent.map((m) => m.id)).toEqual(games.slice(0, 20).map((m) => m.id));
    expect(f.tally.games).toBe(20);
    expect(f.metrics.kda.series).toHaveLength(25);
    expect(f.metrics.kda.delta).not.toBeNull();
    expect(f.role).toBe("mid");
  });

  it("a queue that hides every game leaves the tiles at 0, the last session still from all games", () => {
    const f = homeFigures(games, "ARAM");
    expect(f.kept).toEqual([]);
    expect(f.tally).toEqual({ games: 0, wins: 0, losses: 0, score: 0 });
    expect(f.weakest).toBeNull();
    expect(f.session?.endedAt).toBe(T0);
  });

  it("has no delta with fewer than 13 games kept", () => {
    expect(homeFigures(games, "Classée flex").metrics.csPerMin.delta).toBeNull();
  });

  it("takes the first of equally weak axes", () => {
    expect(weakestAxis([{ id: "farm", label: "Farm", score: 50 }, { id: "vision", label: "Vision", score: 41 }, { id: "lead", label: "", score: 41 }])?.id).toBe("vision");
  });
});

describe("metric texts", () => {
  it.each([
    ["csPerMin", 7.04, "fr", "7,0", "+0,3"],
    ["kp", 55.4, "fr", "55 %", "+0"],
    ["kp", 55.4, "en", "55%", "+0"],
    ["kda", 3.456, "en", "3.46", "+0.25"],
    ["goldPerMin", 412.6, "en", "413", "+0"],
  ] as const)("%s %d in %s", (metric, value, lang, text, delta) => {
    expect(metricValueText(metric, value, lang)).toBe(text);
    expect(metricDeltaText(metric, 0.25, lang)).toBe(delta);
  });

  it("writes a drop with the true minus sign", () => {
    expect(metricDeltaText("visionPerMin", -0.34, "en")).toBe("−0.3");
  });
});

describe("profile figures", () => {
  it("filters by queue and role, keeps role rows over all games, and draws the strip oldest first", () => {
    const f = profileFigures(games, { mode: "Classée solo", role: "mid" });
    expect(f.kept.every((m) => m.mode === "Classée solo" && m.role === "mid")).toBe(true);
    expect(f.roles.map((r) => [r.role, r.games])).toEqual([["mid", 16], ["adc", 9]]);
    expect(f.strip).toHaveLength(Math.min(15, f.kept.length));
    expect(f.strip).toEqual(f.kept.slice(0, 15).reverse().map((m) => m.win));
    expect(f.champions.map((c) => c.champ)).toEqual(["Ahri"]);
  });
});
