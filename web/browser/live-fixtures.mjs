// The game's live data as the game's local interface gives it (all-game data,
// trimmed to a readable size; `live_game` passes `activePlayer.abilities` on as
// {Q, W, E, R} levels), and the site's game lookup answer.

const item = (itemID, price, slot) => ({ canUse: false, consumable: false, count: 1, displayName: "", itemID, price, rawDescription: "", rawDisplayName: "", slot });

function player(name, team, position, champion, extra = {}) {
  return {
    championName: champion,
    isBot: false,
    isDead: false,
    items: [item(1055, 450, 0)],
    level: 9,
    position,
    rawChampionName: `game_character_displayname_${champion}`,
    rawSkinName: "",
    respawnTimer: 0,
    riotId: `${name}#EUW`,
    riotIdGameName: name,
    riotIdTagLine: "EUW",
    runes: {},
    scores: { assists: 4, creepScore: 90, deaths: 2, kills: 3, wardScore: 9.5 },
    skinID: 0,
    summonerName: `${name}#EUW`,
    summonerSpells: {},
    team,
    ...extra,
  };
}

const ME = "Alice";

/** A game at `time` seconds; `started` adds the game's GameStart event; the player on `myTeam`. */
export function liveGameDoc({ time = 612.4, started = true, myTeam = "ORDER", events = [] } = {}) {
  const other = myTeam === "ORDER" ? "CHAOS" : "ORDER";
  return {
    activePlayer: {
      abilities: { Q: 3, W: 1, E: 1, R: 0 },
      championStats: {},
      currentGold: 1234.5,
      fullRunes: {},
      level: 6,
      riotId: `${ME}#EUW`,
      riotIdGameName: ME,
      riotIdTagLine: "EUW",
      summonerName: `${ME}#EUW`,
      teamRelativeColors: true,
    },
    allPlayers: [
      player("Top1", myTeam, "TOP", "Garen"),
      player("Jgl1", myTeam, "JUNGLE", "LeeSin"),
      player(ME, myTeam, "MIDDLE", "Ahri", { scores: { assists: 5, creepScore: 110, deaths: 1, kills: 4, wardScore: 12 } }),
      player("Adc1", myTeam, "BOTTOM", "Jinx"),
      player("Sup1", myTeam, "UTILITY", "Thresh"),
      player("Top2", other, "TOP", "Darius"),
      player("Jgl2", other, "JUNGLE", "Khazix"),
      player("Mid2", other, "MIDDLE", "Zed", { items: [item(1036, 350, 0), item(1055, 450, 1)], scores: { assists: 1, creepScore: 95, deaths: 4, kills: 1, wardScore: 6 } }),
      player("Adc2", other, "BOTTOM", "Caitlyn", { items: [] }),
      player("Sup2", other, "UTILITY", "Lulu"),
    ],
    events: {
      Events: [
        ...(started ? [{ EventID: 0, EventName: "GameStart", EventTime: 0.031 }] : []),
        ...events,
      ],
    },
    gameData: { gameMode: "CLASSIC", gameTime: time, mapName: "Map11", mapNumber: 11, mapTerrain: "Default" },
  };
}

export const OVERLAY_PLAYER = { region: "euw", riotId: `${ME}#EUW`, rank: "Diamant II", role: "mid", pool: [] };

export const OVERLAY_SHOWN = { visible: true, tab: false, key: false, preview: false, panel: false, sheet: false, edit: false, over: -1, mode: "game" };
