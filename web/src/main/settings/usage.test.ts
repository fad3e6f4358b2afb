import { describe, expect, it } from "vitest";
import { usageLine, usageSummary, type UsageSummary } from "./usage";

const NOW = Date.UTC(2026, 11, 14, 12);
const HOUR = 3_600_000;

function storage(entries: Record<string, string>, failAt = Infinity) {
  const keys = Object.keys(entries);
  return {
    get length() {
      return keys.length;
    },
    key: (i: number) => {
      if (i >= failAt) throw new DOMException("denied", "SecurityError");
      return keys[i] ?? null;
    },
    getItem: (k: string) => entries[k] ?? null,
  };
}

const player = (endedAts: number[]) => JSON.stringify({ status: "ok", updatedAt: NOW - HOUR, matches: endedAts.map((e, i) => ({ id: `EUW1_${i}`, endedAt: e })) });

describe("usage summary", () => {
  it("counts own and other profiles, games, the oldest game and the bytes of HALVO's keys only", () => {
    const entries = {
      "halvo-app:joueur:euw|alice#euw": player([NOW - 2 * HOUR, NOW - 50 * HOUR]),
      "halvo-app:joueur:kr|faker#kr1": player([NOW - 12 * HOUR]),
      "halvo-app:joueur:na|broken#na1": "{not json",
      "halvo-app:langue": '"fr"',
      "halvo:consignes": "[]",
      "halvo:recherches": '[{"region":"euw","slug":"Bob-EUW"}]',
      "autre:clé": "x",
    };
    const s = usageSummary(storage(entries), "halvo-app:joueur:euw|alice#euw");
    expect(s.own).toEqual({ games: 2, updatedAt: NOW - HOUR });
    expect(s.others).toEqual(["halvo-app:joueur:kr|faker#kr1", "halvo-app:joueur:na|broken#na1"]);
    expect(s.games).toBe(3);
    expect(s.oldest).toBe(NOW - 50 * HOUR);
    const counted = ["halvo-app:joueur:euw|alice#euw", "halvo-app:joueur:kr|faker#kr1", "halvo-app:joueur:na|broken#na1", "halvo-app:langue", "halvo:consignes"];
    expect(s.bytes).toBe(counted.reduce((b, k) => b + 2 * (k.length + entries[k as keyof typeof entries].length), 0));
  });

  it("stops counting at a storage error and keeps what it counted", () => {
    const s = usageSummary(storage({ "halvo-app:langue": '"fr"', "halvo-app:joueur:kr|faker#kr1": player([NOW]) }, 1), null);
    expect([s.bytes, s.others.length]).toEqual([2 * ("halvo-app:langue".length + 4), 0]);
  });
});

describe("usage line", () => {
  const summary = (over: Partial<UsageSummary>): UsageSummary => ({ own: null, others: [], games: 0, oldest: null, bytes: 0, ...over });

  it.each([
    [summary({ own: { games: 3, updatedAt: null }, others: ["a"], games: 4, bytes: 9_800 }), "fr", "1 compte suivi, 1 autre profil, 4 parties, 9,6 Ko"],
    [summary({ own: { games: 3, updatedAt: null }, others: ["a"], games: 4, bytes: 9_800 }), "en", "1 followed account, 1 other profile, 4 games, 9.6 KB"],
    [summary({ bytes: 10_300 }), "fr", "0 compte suivi, 0 autre profil, 0 parties, 10 Ko"],
    [summary({ bytes: 10_300 }), "en", "0 followed account, 0 other profiles, 0 games, 10 KB"],
    [summary({ others: ["a", "b"], bytes: 2048 }), "fr", "0 compte suivi, 2 autres profils, 0 parties, 2,0 Ko"],
    [summary({ others: ["a", "b"], bytes: 2048 }), "en", "0 followed account, 2 other profiles, 0 games, 2.0 KB"],
    [summary({ oldest: NOW - 12 * HOUR, games: 1 }), "fr", "0 compte suivi, 0 autre profil, 1 parties, 0,0 Ko, plus ancienne partie il y a 1 j."],
    [summary({ oldest: NOW - 80 * HOUR, games: 1 }), "en", "0 followed account, 0 other profiles, 1 games, 0.0 KB, oldest game 3 d ago."],
  ] as const)("%j in %s", (s, lang, line) => {
    expect(usageLine(s, lang, NOW)).toBe(line);
  });
});
