import { describe, expect, it } from "vitest";
import type { LivePlayer } from "../lanes";
import { formsOf, lanePairs, liveDraftQuery, mergeForms, readLookupGame, readScoutPlayer, scoutDelayMs } from "./scouting";

const CHAMPIONS = [{ id: "Ahri", key: 103 }, { id: "Zed", key: 238 }, { id: "Garen", key: 86 }, { id: "Darius", key: 122 }];
const champions = { all: CHAMPIONS, byKey: (k: number) => CHAMPIONS.find((c) => c.key === k) ?? null };

const live = (champion: string, isMe = false): LivePlayer => ({
  champion, riotId: `${champion}#1`, level: 1, kills: 0, deaths: 0, assists: 0, cs: 0, vision: 0, itemGold: 0, items: [], dead: false, respawn: 0, isMe,
});

describe("lanePairs", () => {
  it("matches each side to the scouted player of its team, else a pending placeholder", () => {
    // The player is on team 1 here: allies are team 1, enemies team 0.
    const game = readLookupGame({
      players: [
        { team: 1, isMe: true, championKey: 103, riotId: "Moi#EUW", solo: { rankLabel: "Or II", wins: 3, losses: 1 } },
        { team: 0, championKey: 238, riotId: "Foe#EUW" },
        { team: 0, championKey: 86, riotId: "Other#EUW" },
      ],
    })!;
    const pairs = lanePairs(
      [{ role: "mid", ally: live("ahri", true), enemy: live("Zed") }, { role: "top", ally: live("Garen"), enemy: live("Darius") }, { role: "adc", ally: null, enemy: null }],
      game.players,
      champions,
      [{ role: "mid", win: 53.5 }, { role: "top", win: "x" }],
    );
    expect(pairs[0]).toMatchObject({ role: "mid", ally: { riotId: "Moi#EUW", team: 1 }, enemy: { riotId: "Foe#EUW" }, win: 53.5 });
    // Garen is scouted on the other team: not an ally, so a placeholder stands in.
    expect(pairs[1].ally).toMatchObject({ pending: true, riotId: "Garen#1", championKey: 86, team: 0, isMe: false, solo: null });
    expect(pairs[1].enemy).toMatchObject({ pending: true, championKey: 122, team: 1 });
    expect(pairs[1].win).toBeNull();
    expect(pairs[2]).toEqual({ role: "adc", ally: null, enemy: null, win: null });
  });
});

describe("live draft query", () => {
  it("asks only with both teams known", () => {
    const game = readLookupGame({
      twoTeams: true,
      players: [{ team: 0, isMe: true, championKey: 103, role: "mid" }, { team: 0, championKey: 999 }, { team: 1, championKey: 238 }],
    });
    expect(liveDraftQuery(game, champions, "mid")).toEqual({ allies: "Ahri:mid", ennemis: "Zed:", role: "mid" });
    expect(liveDraftQuery({ ...game!, twoTeams: false }, champions, null)).toBeNull();
    expect(liveDraftQuery(readLookupGame({ twoTeams: true, players: [{ team: 0, championKey: 103 }] }), champions, null)).toBeNull();
  });
});

describe("stored forms and delays", () => {
  it("merges within one game and replaces another game's forms", () => {
    const one = mergeForms(null, "1", { "A#1": 1 }, true);
    expect(mergeForms(one, "1", { "B#1": 2 }, false)).toEqual({ gameId: "1", players: { "A#1": 1, "B#1": 2 }, loading: false });
    expect(mergeForms(one, "2", { "C#1": 3 }, false).players).toEqual({ "C#1": 3 });
    expect(formsOf(one, "1")).toEqual({ players: { "A#1": 1 }, loading: true });
    expect(formsOf(one, "2")).toEqual({ players: {}, loading: true });
    expect(formsOf(null, null)).toEqual({ players: {}, loading: false });
  });
  it("waits by attempt, the last value past the list", () => {
    expect([1, 2, 6, 7, 30].map((n) => scoutDelayMs(n, false))).toEqual([2000, 3000, 15000, 15000, 15000]);
    expect([1, 4, 9].map((n) => scoutDelayMs(n, true))).toEqual([6000, 20000, 20000]);
  });
});

describe("site numbers out of range count as missing", () => {
  const read = (over: object) => readScoutPlayer({ team: 0, championKey: 86, riotId: "Ana#EUW", ...over });
  it.each([
    // [case, intel, kept champion games and wins]
    ["wins within games", { champGames: 10, champWins: 7 }, [10, 7]],
    ["more wins than games (a ratio above 1)", { champGames: 10, champWins: 130 }, [undefined, undefined]],
    ["negative wins", { champGames: 10, champWins: -12 }, [undefined, undefined]],
    ["fractional games", { champGames: 10.5, champWins: 2 }, [undefined, undefined]],
    ["text", { champGames: "10", champWins: 2 }, [undefined, undefined]],
    ["no games", { champGames: 0, champWins: 0 }, [0, 0]],
  ])("champion record: %s", (_name, intel, [games, wins]) => {
    const read1 = read({ intel: { ...intel, weakAxis: { id: "vision" } } }).intel;
    expect([read1?.champGames, read1?.champWins]).toEqual([games, wins]);
    expect(read1?.weakAxis).toEqual({ id: "vision" });
  });

  it("drops a negative count, a score off the scale and a season record with a count out of range", () => {
    const p = read({
      intel: { games: -3, score: 130 },
      mastery: { points: -45_000, level: 6 },
      solo: { rankLabel: "Or II", lp: -5, wins: 61, losses: -12 },
    });
    expect(p.intel).toEqual({});
    expect(p.mastery).toBeNull();
    expect(p.solo).toEqual({ rankLabel: "Or II", lp: null, wins: 0, losses: 0 });
    const fine = read({ intel: { games: 12, score: 72 }, mastery: { points: 45_000, level: 6 }, solo: { rankLabel: "Or II", lp: 40, wins: 61, losses: 54 } });
    expect(fine.intel).toEqual({ games: 12, score: 72 });
    expect(fine.mastery).toEqual({ points: 45_000, level: 6 });
    expect(fine.solo).toEqual({ rankLabel: "Or II", lp: 40, wins: 61, losses: 54 });
  });
});
