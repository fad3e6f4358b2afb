import { describe, expect, it } from "vitest";
import {
  assembleBuild, borrowedNotice, BUILD_PARTS, modeBuild, modeOfGame, needsBorrowing, sixItems, type BuildPart,
} from "./champion-build";
import { normaliseDraft } from "./draft";

describe("normaliseDraft", () => {
  const member = (cellId: number | undefined, championId: number, intent: number, assignedPosition: string) =>
    ({ cellId, championId, championPickIntent: intent, assignedPosition, spell1Id: 4, spell2Id: 14 });

  it.each([
    ["top", "top"], ["JUNGLE", "jungle"], ["middle", "mid"], ["Mid", "mid"], ["bottom", "adc"], ["bot", "adc"],
    ["utility", "support"], ["SUPPORT", "support"], ["", null], ["fill", null],
  ])("reads the position %s", (text, position) => {
    expect(normaliseDraft({ localPlayerCellId: 0, myTeam: [member(0, 1, 0, text)] }).me?.role).toBe(position);
  });

  it("hovered and locked champions, slots numbered around me, enemies and bans above 0", () => {
    const d = normaliseDraft({
      localPlayerCellId: 2,
      myTeam: [member(1, 0, 103, "top"), member(2, 0, 157, "middle"), member(3, 64, 0, "jungle"), member(4, 0, 0, "")],
      theirTeam: [{ championId: 0 }, { championId: 238 }, "broken"],
      bans: { mine: [0, 55], theirs: [-1, 12] },
      phase: "BAN_PICK",
    });
    expect(d.allies.map((s) => [s.championKey, s.locked, s.ally, s.isMe])).toEqual([
      [103, false, 1, false], [157, false, 0, true], [64, true, 2, false], [0, false, 3, false],
    ]);
    expect(d.me?.championKey).toBe(157);
    expect(d.enemies).toEqual([238]);
    expect(d.bans).toEqual({ mine: [55], theirs: [12] });
    expect(d.phase).toBe("BAN_PICK");
  });

  it("a missing local cell id stands for -1", () => {
    expect(normaliseDraft({ myTeam: [member(-1, 1, 0, "top"), member(0, 2, 0, "mid")] }).me?.championKey).toBe(1);
    expect(normaliseDraft({ myTeam: [member(undefined, 1, 0, "top")] }).me).toBeNull();
    expect(normaliseDraft(null)).toEqual({ me: null, allies: [], enemies: [], bans: { mine: [], theirs: [] }, phase: null });
  });
});

describe("modeOfGame", () => {
  it.each([
    [450, "", "aram"], [2400, "CLASSIC", "mayhem"], [1700, "", "arena"], [1710, "", "arena"],
    [420, "ARAM", null], [490, "KIWI", null], [0, "aram", "aram"], [null, "Cherry", "arena"], [999, "KIWI", "mayhem"],
    [999, "CLASSIC", null], [null, null, null],
  ])("queue %s, mode %s → %s", (queue, text, mode) => {
    expect(modeOfGame(queue, text)).toBe(mode);
  });
});

// A champion answer shaped like the site's, with the games of each part.
function answer(games: Partial<Record<BuildPart, number>>, tag: string, role = "top") {
  return {
    status: "ok",
    roles: [{ role }],
    buildGames: (games.items ?? 0) + 100,
    variants: [{
      games: games.items ?? 0,
      runePage: { primary: { id: 8000 }, secondary: { id: 8100 }, primaryIds: [], tag },
      items: [tag === "all" ? 3031 : 6672],
      boots: 3006,
      skillOrder: tag === "all" ? ["Q", "E"] : "QWE",
    }],
    build: {
      runes: { games: games.runes ?? 0 },
      spells: { games: games.spells ?? 0, ids: tag === "all" ? ["SummonerFlash", "SummonerDot"] : ["SummonerFlash", "SummonerHeal"] },
      starts: { games: games.starts ?? 0, items: [tag === "all" ? 1055 : 1054] },
      skills: { games: games.skills ?? 0, order: ["Q", "W"] },
      slots: {},
      options: [],
    },
  };
}

describe("main-position borrowing", () => {
  const plenty = { items: 40, runes: 40, spells: 40, starts: 40, skills: 40 };

  it("skills only thin: only skills borrowed, the notice names only them", () => {
    const here = answer({ ...plenty, skills: 2 }, "here");
    const all = answer({ ...plenty, skills: 50 }, "all");
    expect(needsBorrowing(here, "mid", null)).toBe(true);
    const b = assembleBuild(here, all, null);
    expect(b.borrowed).toEqual(["skills"]);
    expect(b.skills).toEqual(["Q", "E"]);
    expect(b.spells).toEqual(["SummonerFlash", "SummonerHeal"]);
    expect(b.fallback).toBe(true);
    expect(b.games).toBe(140);
    expect(borrowedNotice(b.borrowed, "fr")).toBe(
      "Trop peu de parties à ce poste pour : compétences. Repris de son poste principal ; le reste est mesuré à ce poste.",
    );
  });

  it("every part thin: all borrowed and the whole-build notice", () => {
    const b = assembleBuild(answer({ items: 1 }, "here"), answer(plenty, "all"), null);
    expect(b.borrowed).toEqual(BUILD_PARTS);
    expect(b.order[0]).toBe(3031);
    expect(borrowedNotice(b.borrowed, "fr")).toBe("Trop peu de parties à ce poste : c'est le build de son poste principal.");
    expect(borrowedNotice([], "fr")).toBeNull();
  });

  it.each([
    ["main position asked", "top", null, false],
    ["no position", null, null, false],
    ["a special mode", "mid", "aram", false],
    ["another position", "mid", null, true],
  ] as const)("asks the main position only for %s", (_, role, mode, expected) => {
    expect(needsBorrowing(answer({ items: 1 }, "here"), role, mode)).toBe(expected);
  });

  it("a thin part whose all-position count is not larger stays", () => {
    const b = assembleBuild(answer({ ...plenty, runes: 2 }, "here"), answer({ ...plenty, runes: 2 }, "all"), null);
    expect(b.borrowed).toEqual([]);
    expect(b.fallback).toBe(false);
  });
});

describe("sixItems", () => {
  const slots = { fourth: [{ id: 3089 }, { id: 3020 }], fifth: [{ id: 3135 }], sixth: [] };
  it.each([
    ["duplicates and empties dropped, boots second", { items: [6655, 0, 6655, 3020], boots: 3020 }, { slots }, [6655, 3020, 3089, 3135]],
    ["boots first on an empty list", { items: [], boots: 3158 }, { slots: {} }, [3158]],
    ["boots already present stay put", { items: [1, 2, 3158], boots: 3158 }, {}, [1, 2, 3158]],
    ["options fill three times", { items: [1, 2], boots: 3 }, { slots, options: [{ id: 9, games: 4 }, { id: 10 }, 11, { id: 12 }] },
      [1, 3, 2, 3089, 3135, 9]],
    ["cut to six", { items: [1, 2, 3, 4, 5, 6, 7], boots: 8 }, {}, [1, 8, 2, 3, 4, 5]],
  ])("%s", (_, variant, build, order) => {
    expect(sixItems(variant, build)).toEqual(order);
  });

  it("options are offered once per turn, so three turns add up to three", () => {
    expect(sixItems({ items: [1] }, { options: [{ id: 9 }, { id: 10 }, { id: 11 }, { id: 12 }] })).toEqual([1, 9, 10, 11]);
  });
});

describe("modeBuild", () => {
  it("takes an ok answer with an order; an empty order means the Rift build", () => {
    const ok = { status: "ok", order: [3089, 3020], starts: [1056], priority: ["Q", "E"], spells: ["SummonerFlash", "SummonerSnowball"], runes: { primary: { id: 8200 } }, games: 812, mode: "aram" };
    expect(modeBuild(ok, "aram")).toMatchObject({ order: [3089, 3020], starts: [1056], skills: [], spells: ["SummonerFlash", "SummonerSnowball"], games: 812, mode: "aram", fallback: false });
    expect(modeBuild({ ...ok, order: [] }, "aram")).toBeNull();
    expect(modeBuild({ status: "erreur", message: "x" }, "aram")).toBeNull();
    const rift = assembleBuild(answer({ items: 40 }, "here"), null, "aram");
    expect(rift).toMatchObject({ modeMissing: "aram", fallback: true });
  });
});
