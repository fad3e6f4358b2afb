import { describe, expect, it } from "vitest";
import {
  buildPlayerCard, formOf, groupColour, GROUP_COLOURS, readFormGame, scoutScale, sheetScale, threatScore, type CardInput, type FormGame,
} from "./card-model";

const NOW = Date.UTC(2026, 11, 14, 20, 0, 0);
const HOUR = 3_600_000;

/** A form game as the site stores it, `hoursAgo` before NOW. */
function game(hoursAgo: number, extra: Record<string, unknown> = {}): FormGame {
  return readFormGame({
    id: `EUW1_${hoursAgo}`, champion: "Ahri", win: true, endedAt: NOW - hoursAgo * HOUR, score: null, role: "mid",
    kills: 5, deaths: 3, assists: 7, cs: 180, items: [3089], queueId: 420, remake: false, damageShare: 22,
    vision: 18, duration: 1800, buildingDamage: 2000, accountLevel: 212, ...extra,
  });
}

describe("threatScore", () => {
  // Index 80 from 5 scored games, 6–1 over the week with nothing today, a
  // 4-game winning streak, 120,000 points, 20 solo games.
  const enemy = [
    ...[30, 40, 50, 60].map((h) => game(h, { win: true, score: 80 })),
    game(70, { win: false, score: 80 }),
    game(80, { win: true }),
    game(90, { win: true }),
  ];

  it("adds the index, the week, the streak and the mastery of the worked enemy", () => {
    const t = threatScore({ recent: enemy, intelScore: 30, solo: { wins: 12, losses: 8 }, masteryPoints: 120_000, now: NOW });
    expect(t).toMatchObject({ score: 38.5, index: 80, week: { wins: 6, losses: 1 }, today: null, streak: 4, recentBased: true });
  });

  it.each([
    ["index above its top", [game(30, { score: 100 }), game(31, { score: 100 })], {}, 18 + 5],
    ["index below its bottom", [game(30, { score: 0, win: false }), game(31, { score: 0, win: false })], {}, -12 - 5],
    ["analysis score only (one scored game is no index)", [], { intelScore: 100 }, 12],
    ["analysis score low", [], { intelScore: 0 }, -8],
    ["week far ahead, today capped", Array.from({ length: 10 }, (_, i) => game(i + 1, { win: i > 0 })), {}, 15 + 8],
    ["winning streak capped at 6", Array.from({ length: 10 }, (_, i) => game(30 + i)), {}, 15 + 6],
    ["300,000 points", [], { masteryPoints: 300_000 }, 8],
    ["99,999 points", [], { masteryPoints: 99_999 }, 0],
    ["season at 100 % over 30 games", [], { solo: { wins: 30, losses: 0 } }, 8],
    ["season at 0 % over 30 games", [], { solo: { wins: 0, losses: 30 } }, -6],
    ["season of 29 games", [], { solo: { wins: 29, losses: 0 } }, 0],
  ] as const)("%s", (_name, recent, extra, score) => {
    const t = threatScore({ recent: [...recent], intelScore: null, solo: null, masteryPoints: null, now: NOW, ...extra });
    expect(t.score).toBe(score);
  });

  it("reads only the normal, ranked, quickplay and clash games that were played out", () => {
    const recent = [
      game(1, { queueId: 450 }), // ARAM
      game(2, { queueId: 1700 }), // Arena
      game(3, { remake: true }),
      game(4, { queueId: null }),
      game(5, { queueId: 700, win: false }),
    ];
    const t = threatScore({ recent, intelScore: null, solo: null, masteryPoints: null, now: NOW });
    expect(t).toMatchObject({ week: { wins: 0, losses: 1 }, today: { wins: 0, losses: 1 }, streak: null, score: -4.5 });
    expect(threatScore({ recent: recent.slice(0, 4), intelScore: null, solo: null, masteryPoints: null, now: NOW })).toMatchObject({
      week: null, recentBased: false, score: 0,
    });
  });
});

describe("buildPlayerCard", () => {
  const base: Omit<CardInput, "recent"> = { player: { bot: false, mastery: { points: 50_000 } }, champion: "Ahri", role: "mid", masteryRead: true, now: NOW };
  const ids = (recent: FormGame[], extra: Partial<typeof base> = {}) => buildPlayerCard({ ...base, recent, ...extra }).tags.map((t) => t.id);

  it("calls five games on the champion a specialty even with 1,500 points", () => {
    const recent = [1, 2, 3, 4, 5].map((h) => game(h, { win: h % 2 === 0 }));
    expect(ids(recent, { player: { bot: false, mastery: { points: 1_500 } } })).toEqual(["specialist"]);
  });

  it.each([
    ["points unknown, mastery read", { mastery: null }, true, ["new-champion"]],
    ["points unknown, mastery not read (placeholder)", { mastery: null }, false, []],
    ["1,999 points", { mastery: { points: 1_999 } }, true, ["new-champion"]],
    ["2,000 points", { mastery: { points: 2_000 } }, true, []],
    ["300,000 points without games on it", { mastery: { points: 300_000 } }, true, ["specialist"]],
    ["a bot", { mastery: null, bot: true }, true, []],
  ] as const)("first tag with %s", (_name, player, masteryRead, tags) => {
    const recent = [game(1, { champion: "Zed" }), game(2, { champion: "Yone", win: false })];
    expect(ids(recent, { player: { bot: false, ...player }, masteryRead })).toEqual(tags);
  });

  it("needs three games with a role and a 60 % share for a main role", () => {
    const two = [game(1, { role: "top" }), game(2, { role: "top" }), game(3, { role: null, win: false })];
    expect(buildPlayerCard({ ...base, recent: two, champion: "Zed" })).toMatchObject({ mainRole: null });
    expect(ids(two, { champion: "Zed" })).not.toContain("off-role");
    const split = [game(1, { role: "top" }), game(2, { role: "top" }), game(3, { role: "mid", win: false }), game(4, { role: "jungle" })];
    expect(buildPlayerCard({ ...base, recent: split }).mainRole).toBeNull();
    const three = [game(1, { role: "top" }), game(2, { role: "top", win: false }), game(3, { role: "top" })];
    expect(buildPlayerCard({ ...base, recent: three, champion: "Zed" }).mainRole).toBe("top");
    expect(ids(three, { champion: "Zed" })).toEqual(["off-role"]);
  });

  it("lists the tags in their order and keeps the first five", () => {
    const recent = [1, 2, 3, 4].map((h) =>
      game(h, { champion: "Garen", role: "top", damageShare: 31, vision: 30, duration: 1200, buildingDamage: 8000, accountLevel: 12 }),
    );
    const card = buildPlayerCard({ ...base, player: { bot: false, mastery: null }, recent });
    expect(card.tags).toEqual([
      { id: "new-champion", tone: "warn" },
      { id: "off-role", tone: "warn" },
      { id: "win-streak", tone: "good", count: 4 },
      { id: "damage", tone: "info" },
      { id: "vision", tone: "good" },
    ]);
  });

  it.each([
    ["loss streak of 3", [game(1, { win: false }), game(2, { win: false }), game(3, { win: false }), game(4)], "loss-streak"],
    ["damage share of 29", [game(1, { damageShare: 29 })], "damage"],
    ["vision 1 per minute on mid", [game(1, { vision: 30, duration: 1800 })], "vision"],
    ["350 building damage per minute", [game(1, { buildingDamage: 350 * 30, duration: 1800 })], "towers"],
    ["account level 39", [game(1, { accountLevel: 39 })], "new-account"],
  ] as const)("tags %s", (_name, recent, tag) => {
    expect(ids([...recent], { champion: "Zed" })).toContain(tag);
  });

  it.each([
    ["damage share of 28.9", [game(1, { damageShare: 28.9 })], "damage"],
    ["damage on a support main", [1, 2, 3].map((h) => game(h, { damageShare: 40, role: "support" })), "damage"],
    ["vision under the support mark", [1, 2, 3].map((h) => game(h, { vision: 60, duration: 1800, role: "support" })), "vision"],
    ["vision without a duration", [game(1, { vision: 300, duration: null })], "vision"],
    ["account level 40", [game(1, { accountLevel: 40 })], "new-account"],
    ["account level 12 on a bot", [game(1, { accountLevel: 12 })], "new-account"],
  ] as const)("no tag for %s", (name, recent, tag) => {
    const bot = name.includes("bot");
    expect(ids([...recent], { champion: "Zed", player: { bot, mastery: { points: 50_000 } } })).not.toContain(tag);
  });

  it("counts records, the index and the champion's KDA over the games that were played out", () => {
    const recent = [
      game(2, { win: true, score: 61, kills: 10, deaths: 0, assists: 4 }),
      game(13, { win: false, score: 40, champion: "ahri", kills: 1, deaths: 5, assists: 2 }),
      game(20, { win: true, champion: "Zed", kills: 4, deaths: 4, assists: 4 }),
      game(1, { remake: true, win: false }),
    ];
    const card = buildPlayerCard({ ...base, recent });
    expect(card).toMatchObject({
      hours12: { wins: 1, losses: 0 },
      week: { wins: 2, losses: 1 },
      index: { value: 51, games: 2 },
      onChampion: { games: 2, wins: 1, kda: 3.4 },
      kda: { kills: 5, deaths: 3, assists: 3.3 },
      level: 212,
    });
    expect(card.games.map((g) => g.id)).toEqual(["EUW1_2", "EUW1_13", "EUW1_20"]);
    expect(buildPlayerCard({ ...base, recent: [] })).toMatchObject({ hours12: null, week: null, index: null, onChampion: null, kda: null, level: null });
  });
});

describe("stored forms", () => {
  it("finds a form by the Riot ID in lower case and survives damaged records", () => {
    const players = { "faker#kr1": { games: [{ win: true, endedAt: "x", items: [1, "a", null] }, 3, null], group: 2.7 }, "bad#1": "text" };
    const form = formOf(players, "Faker#KR1");
    expect(form?.group).toBe(2);
    expect(form?.games).toHaveLength(1);
    expect(form?.games[0]).toMatchObject({ win: true, endedAt: 0, items: [1], score: null, queueId: null });
    expect(formOf(players, "bad#1")).toBeNull();
    expect(formOf(players, null)).toBeNull();
    expect(formOf(players, "toString")).toBeNull();
  });
});

describe("geometry and colours", () => {
  it.each([
    [1, 0], [2, 1], [3, 2], [4, 3], [5, 0], [0, 3], [-3, 0],
  ])("group %i takes colour %i", (group, i) => {
    expect(groupColour(group)).toBe(GROUP_COLOURS[i]);
  });

  it.each([
    [1600, 812, 1],
    [2560, 1400, 1.25],
    [800, 812, 0.5],
    [1920, 406, 0.5],
  ])("sheet in a %i × %i window scales by %f", (w, h, scale) => {
    expect(sheetScale(w, h)).toBeCloseTo(scale, 6);
  });

  it.each([
    [1920, 1080, Math.min((1920 * 0.94) / 1600, (1080 * 0.84) / 812)],
    [3840, 1080, (1080 * 0.84) / 812],
    [1280, 1440, (1280 * 0.94) / 1600],
  ])("scout widget on %i × %i", (w, h, scale) => {
    expect(scoutScale(w, h)).toBeCloseTo(scale, 9);
  });
});
