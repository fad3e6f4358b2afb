import { describe, expect, it } from "vitest";
import { normaliseMatch, type MatchSummary } from "../../shared/match-list";
import { summariseSelf } from "./self-summary";

const NOW = Date.UTC(2026, 11, 14, 20, 0);
const HOUR = 3_600_000;

interface Spec { champ?: string; role?: string; win?: boolean; hoursAgo?: number; duration?: number; axis?: number }

/** Games as the site sends them, newest first in the list order given. */
function games(...specs: Spec[]): MatchSummary[] {
  return specs.map((s, i) => normaliseMatch({
    id: `EUW1_${i}`, champ: s.champ ?? "Ahri", role: s.role ?? "mid", win: s.win ?? true,
    duration: s.duration ?? 1800, endedAt: NOW - (s.hoursAgo ?? i + 1) * HOUR, performanceScore: 50,
    index: { axes: [{ id: "farm", label: "Farm", score: s.axis ?? 50 }, { id: "vision", label: "Vision", score: 50 }] },
  }) as MatchSummary);
}

const n = (count: number, spec: Spec): Spec[] => Array.from({ length: count }, () => spec);
const tagIds = (s: ReturnType<typeof summariseSelf>) => s.tags.map((t) => t.id);

describe("summariseSelf", () => {
  it.each([
    ["300 000 points", [], [{ id: "Ahri", level: 7, points: 300_000 }], "specialist"],
    ["299 999 points and nothing else", [], [{ id: "Ahri", level: 7, points: 299_999 }], null],
    ["4 games of 6 (67 %)", [...n(4, { champ: "Ahri", win: false }), ...n(2, { champ: "Zed" })], null, null],
    ["3 games of 3 (under 4)", n(3, { champ: "Ahri", win: false }), null, null],
    ["4 games of 5 (80 %)", [...n(4, { champ: "Ahri", win: false }), { champ: "Zed" }], null, "specialist"],
    ["specialist before comfortable", [...n(5, { champ: "Ahri" }), ...n(2, { champ: "Zed" })], null, "specialist"],
    ["5 games at 60 %, 50 % of games", [...n(3, { champ: "Ahri" }), ...n(2, { champ: "Ahri", win: false }), ...n(5, { champ: "Zed", win: false })], null, "comfortable"],
    ["4 games at 75 %, 40 % of games", [...n(3, { champ: "Ahri" }), { champ: "Ahri", win: false }, ...n(6, { champ: "Zed", win: false })], null, null],
    ["5 games at 40 %", [...n(2, { champ: "Ahri" }), ...n(3, { champ: "Ahri", win: false }), ...n(6, { champ: "Zed" })], null, null],
    ["no game, 1 999 points", n(1, { champ: "Zed" }), [{ id: "ahri", level: 1, points: 1_999 }], "new-champion"],
    ["no game, 2 000 points", n(1, { champ: "Zed" }), [{ id: "Ahri", level: 2, points: 2_000 }], null],
    ["no game, no entry", n(1, { champ: "Zed" }), [], "new-champion"],
    ["no game, list unread", n(1, { champ: "Zed" }), null, null],
  ])("champion tag: %s", (_, specs, mastery, tag) => {
    const s = summariseSelf(games(...(specs as Spec[])), "Ahri", "mid", mastery as unknown[] | null, NOW);
    const own = s.tags.find((t) => ["specialist", "comfortable", "new-champion"].includes(t.id));
    expect(own?.id ?? null).toBe(tag);
  });

  it.each([
    ["three wins", [true, true, true, false], "win-streak", 3],
    ["two wins", [true, true, false, false], null, 0],
    ["four losses", [false, false, false, false], "loss-streak", 4],
  ])("streak: %s", (_, results, tag, count) => {
    const s = summariseSelf(games(...results.map((win) => ({ win, champ: "Zed" }))), null, null, null, NOW);
    const streak = s.tags.find((t) => t.id.endsWith("streak"));
    expect(streak?.id ?? null).toBe(tag);
    if (tag) expect(streak?.count).toBe(count);
  });

  it("main role at 60 % of at least 3 games, and off-role against it", () => {
    const s = summariseSelf(games(...n(3, { role: "mid" }), ...n(2, { role: "top" })), null, "top", null, NOW);
    expect(s.mainRole).toBe("mid");
    expect(tagIds(s)).toContain("off-role");
    expect(s.atRole).toEqual({ role: "top", games: 2, wins: 2 });
    expect(summariseSelf(games(...n(2, { role: "mid" })), null, "top", null, NOW).mainRole).toBeNull();
    expect(summariseSelf(games(...n(3, { role: "mid" }), ...n(3, { role: "top" })), null, "top", null, NOW).mainRole).toBeNull();
  });

  it("axes from the position at 5 games, else from all; tags at 60 and 40", () => {
    const four = summariseSelf(games(...n(4, { role: "top", axis: 70 }), ...n(4, { role: "mid", axis: 30 })), null, "top", null, NOW);
    expect(four.axesAtRole).toBe(false);
    expect(four.axes.find((a) => a.id === "farm")?.score).toBe(50);
    const five = summariseSelf(games(...n(5, { role: "top", axis: 60 }), ...n(4, { role: "mid", axis: 10 })), null, "top", null, NOW);
    expect(five.axesAtRole).toBe(true);
    expect(five.tags.find((t) => t.id === "strong-axis")?.axis?.id).toBe("farm");
    const weak = summariseSelf(games(...n(5, { axis: 40 })), null, "mid", null, NOW);
    expect(weak.tags.find((t) => t.id === "weak-axis")?.axis?.id).toBe("farm");
    expect(tagIds(summariseSelf(games(...n(5, { axis: 41 })), null, "mid", null, NOW))).not.toContain("weak-axis");
    expect(tagIds(summariseSelf(games(...n(5, { axis: 59 })), null, "mid", null, NOW))).not.toContain("strong-axis");
  });

  it("drops remakes and counts the last 12 hours and 7 days", () => {
    const s = summariseSelf(games(
      { hoursAgo: 1 }, { hoursAgo: 11, win: false }, { hoursAgo: 13 }, { hoursAgo: 200 }, { hoursAgo: 2, duration: 299 },
    ), "Ahri", "mid", null, NOW);
    expect(s.games).toBe(4);
    expect(s.hours12).toEqual({ wins: 1, losses: 1 });
    expect(s.week).toEqual({ wins: 2, losses: 1 });
    expect(summariseSelf(games({ hoursAgo: 200 }), null, null, null, NOW).hours12).toBeNull();
  });
});
