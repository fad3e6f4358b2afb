import { describe, expect, it } from "vitest";
import type { LookupGame, ScoutPlayer } from "../live/scouting";
import { gamePlayers, loadingInputs } from "./game-players";

// Shaped like the game's all-game-data document, trimmed to the fields read.
const live = (riotId: string, team: string, position: string, champion: string, extra: Record<string, unknown> = {}) => ({
  championName: champion, rawChampionName: `game_character_displayname_${champion}`, riotId, summonerName: riotId, team, position, ...extra,
});
const DOC = {
  activePlayer: { riotId: "Alice#EUW", summonerName: "Alice#EUW" },
  allPlayers: [
    live("Tom#EUW", "ORDER", "TOP", "Garen"),
    live("Jay#EUW", "ORDER", "JUNGLE", "LeeSin"),
    live("", "ORDER", "MIDDLE", "Zed", { summonerName: "Ancien Nom" }),
    live("", "ORDER", "BOTTOM", "Jinx", { summonerName: "Jinx Bot", isBot: true }),
    live("Sam#EUW", "ORDER", "UTILITY", "Thresh"),
    live("Ray#EUW", "CHAOS", "TOP", "MonkeyKing", { championName: "Wukong" }),
    live("Kim#EUW", "CHAOS", "JUNGLE", "FiddleSticks", { championName: "Fiddlesticks" }),
    live("Alice#EUW", "CHAOS", "MIDDLE", "Ahri"),
    live("Lou#EUW", "CHAOS", "BOTTOM", "MissFortune", { championName: "Miss Fortune" }),
    live("Ana#EUW", "CHAOS", "UTILITY", "Garen"),
  ],
  gameData: { gameMode: "CLASSIC", gameTime: 0 },
};
const KEYS: Record<string, number> = { Garen: 86, LeeSin: 64, Zed: 238, Jinx: 222, Thresh: 412, MonkeyKing: 62, Fiddlesticks: 9, Ahri: 103, MissFortune: 21 };
const champions = { all: Object.entries(KEYS).map(([id, key]) => ({ id, key })), byKey: () => null };

describe("the game's own players", () => {
  const players = gamePlayers(DOC, champions);

  it("names each player, my side first, with champion and position", () => {
    expect(players.map((p) => [p.riotId, p.team, p.championKey, p.role])).toEqual([
      ["Tom#EUW", 1, 86, "top"], ["Jay#EUW", 1, 64, "jungle"], ["Ancien Nom", 1, 238, "mid"], ["Jinx Bot", 1, 222, "adc"], ["Sam#EUW", 1, 412, "support"],
      ["Ray#EUW", 0, 62, "top"], ["Kim#EUW", 0, 9, "jungle"], ["Alice#EUW", 0, 103, "mid"], ["Lou#EUW", 0, 21, "adc"], ["Ana#EUW", 0, 86, "support"],
    ]);
    expect(players.filter((p) => p.isMe).map((p) => p.riotId)).toEqual(["Alice#EUW"]);
    expect(players.filter((p) => p.bot).map((p) => p.riotId)).toEqual(["Jinx Bot"]);
    // Nothing the site alone knows is made up.
    expect(players.every((p) => p.solo === null && p.mastery === null && p.intel === null && p.pending === true)).toBe(true);
  });

  it.each([null, {}, { allPlayers: "x" }, { allPlayers: [null, 3] }])("reads nothing from %j", (doc) => {
    expect(gamePlayers(doc, champions)).toEqual([]);
  });
});

describe("the loading widget's sources", () => {
  const scouted: LookupGame = { partial: false, twoTeams: true, gameId: "1", players: [{ team: 0, isMe: true, championKey: 103, bot: false, riotId: "Alice#EUW", mastery: null, intel: null, solo: null, spells: [], role: "mid" }] };
  const base = { scouted: null, lineup: null, duels: null, siteAway: false, doc: DOC, champions, lang: "fr" as const };
  const names = (players: Array<ScoutPlayer | null>) => players.map((p) => p?.riotId ?? null);

  it("waits for the site while it answers: no players, no word", () => {
    expect(loadingInputs(base)).toEqual({ players: [], loadingDuels: null });
  });

  it("with the site away, names the ten from the game in its card order and says why nothing more comes", () => {
    for (const [lang, text] of [["fr", "Le site HALVO ne répond pas. Vérifie ta connexion."], ["en", "The HALVO site isn't responding. Check your connection."]] as const) {
      const got = loadingInputs({ ...base, siteAway: true, lang });
      expect(names(got.players)).toEqual(["Ray#EUW", "Kim#EUW", "Alice#EUW", "Lou#EUW", "Ana#EUW", "Tom#EUW", "Jay#EUW", "Ancien Nom", "Jinx Bot", "Sam#EUW"]);
      expect(got.loadingDuels).toEqual({ lanes: [], estimate: null, failure: text });
    }
  });

  it("keeps the scouted players and the duels' own outcome when it has them", () => {
    const duels = { lanes: [{ ally: "Ahri", enemy: "Zed", win: 51 }], estimate: 50 };
    const got = loadingInputs({ ...base, siteAway: true, scouted, duels });
    expect(names(got.players)).toEqual(["Alice#EUW", null, null, null, null, null, null, null, null, null]);
    expect(got.loadingDuels).toBe(duels);
  });
});
