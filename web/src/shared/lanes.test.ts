import { describe, expect, it } from "vitest";
import {
  gameKey, liveSnapshot, moveChampion, orderPlayers, positionOf, reassignLanes,
  type LiveSnapshot, type SideMap, type TeamPlayer,
} from "./lanes";

// Shaped like the game's all-game-data document (fields trimmed to the ones read).
function player(name: string, team: "ORDER" | "CHAOS", position: string, id: string, extra: object = {}, display = id) {
  return {
    championName: display,
    rawChampionName: `game_character_displayname_${id}`,
    isDead: false,
    items: [],
    level: 7,
    position,
    respawnTimer: 0,
    riotId: `${name}#EUW`,
    riotIdGameName: name,
    riotIdTagLine: "EUW",
    scores: { assists: 1, creepScore: 50, deaths: 2, kills: 3, wardScore: 4.5 },
    summonerName: `${name}#EUW`,
    team,
    ...extra,
  };
}

function game(players: object[], active: object = { riotId: "Moi#EUW", summonerName: "Moi#EUW" }, gameMode = "CLASSIC") {
  return { activePlayer: active, allPlayers: players, events: { Events: [] }, gameData: { gameMode, gameTime: 612.6 } };
}

const FULL = [
  player("Moi", "CHAOS", "MIDDLE", "Ahri"),
  player("A2", "CHAOS", "TOP", "Garen"),
  player("A3", "CHAOS", "JUNGLE", "Khazix", {}, "Kha'Zix"),
  player("A4", "CHAOS", "BOTTOM", "Jinx"),
  player("A5", "CHAOS", "UTILITY", "Lulu"),
  player("E1", "ORDER", "TOP", "Darius"),
  player("E2", "ORDER", "JUNGLE", "LeeSin", {}, "Lee Sin"),
  player("E3", "ORDER", "MIDDLE", "Zed"),
  player("E4", "ORDER", "BOTTOM", "Caitlyn"),
  player("E5", "ORDER", "UTILITY", "Thresh"),
];

const champs = (s: LiveSnapshot, side: "ally" | "enemy") => s.lanes.map((r) => r[side]?.champion ?? null);

describe("liveSnapshot", () => {
  it.each([
    ["riotId", { riotId: "moi#euw ", summonerName: "" }],
    ["summonerName", { riotId: "", summonerName: "Moi#EUW" }],
    ["riotIdGameName", { riotId: "MOI#other" }],
  ])("finds me by %s and takes my side", (_, active) => {
    const s = liveSnapshot(game(FULL, active));
    expect(s.me?.champion).toBe("Ahri");
    expect(s.me?.isMe).toBe(true);
    expect(s.myRole).toBe("mid");
    expect(champs(s, "ally")).toEqual(["Garen", "Khazix", "Ahri", "Jinx", "Lulu"]);
    expect(champs(s, "enemy")).toEqual(["Darius", "LeeSin", "Zed", "Caitlyn", "Thresh"]);
    expect(s.time).toBe(613);
    expect(s.mode).toBe("CLASSIC");
  });

  it("without me found, ORDER is my side and me is null", () => {
    const s = liveSnapshot(game(FULL, { riotId: "Personne#X", summonerName: "Personne" }));
    expect(s.me).toBeNull();
    expect(s.myRole).toBeNull();
    expect(champs(s, "ally")[0]).toBe("Darius");
  });

  it.each([
    ["display name word", { rawChampionName: "game_character_displayname_MonkeyKing", championName: "Wukong" }, "MonkeyKing"],
    ["letters of the name", { rawChampionName: "", championName: "Kai'Sa" }, "KaiSa"],
    ["nothing", { rawChampionName: "", championName: "" }, null],
  ])("champion id from %s", (_, fields, id) => {
    const s = liveSnapshot(game([player("Moi", "ORDER", "TOP", "X", fields)]));
    expect(s.me?.champion).toBe(id);
  });

  it("sums item gold with counts below 1 counting 1, and sides' kills", () => {
    const items = [
      { itemID: 1055, price: 450, count: 1 },
      { itemID: 2003, price: 50, count: 3 },
      { itemID: 3340, price: 0, count: 0 },
      { itemID: 1001, price: 300, count: 0 },
      { itemID: 0, count: 1 },
    ];
    const s = liveSnapshot(game([player("Moi", "ORDER", "", "Ahri", { items }), player("E", "CHAOS", "", "Zed")]));
    expect(s.me?.itemGold).toBe(450 + 150 + 0 + 300);
    expect(s.me?.items).toEqual([1055, 2003, 3340, 1001]);
    expect(s.itemGold).toEqual({ ally: 900, enemy: 0 });
    expect(s.kills).toEqual({ ally: 3, enemy: 3 });
  });

  it("reads missing fields as defaults", () => {
    const s = liveSnapshot(game([{ team: "ORDER", riotId: "Moi#EUW", respawnTimer: -3.2, isDead: "yes" }]));
    expect(s.me).toMatchObject({ level: 1, kills: 0, itemGold: 0, items: [], dead: false, respawn: 0 });
    expect(liveSnapshot(null).lanes).toEqual([]);
    expect(liveSnapshot({ allPlayers: "broken" }).me).toBeNull();
  });

  it("lanes without positions pair by index up to the larger team", () => {
    const s = liveSnapshot(game([
      player("Moi", "ORDER", "", "Ahri"),
      player("E1", "CHAOS", "", "Zed"),
      player("E2", "CHAOS", "NONE", "Lux"),
    ], undefined, "ARAM"));
    expect(s.lanes.map((r) => r.role)).toEqual([null, null]);
    expect(champs(s, "ally")).toEqual(["Ahri", null]);
    expect(champs(s, "enemy")).toEqual(["Zed", "Lux"]);
  });

  it("with some positions, rows by position and players without one left out", () => {
    const s = liveSnapshot(game([
      player("Moi", "ORDER", "middle", "Ahri"),
      player("A2", "ORDER", "", "Garen"),
      player("E1", "CHAOS", "TOP", "Zed"),
    ]));
    expect(s.lanes.map((r) => [r.role, r.ally?.champion ?? null, r.enemy?.champion ?? null])).toEqual([
      ["top", null, "Zed"],
      ["mid", "Ahri", null],
    ]);
    expect(gameKey(s)).toBe("Ahri,Zed");
  });
});

describe("reassignLanes", () => {
  const positioned = liveSnapshot(game(FULL));
  const bare = liveSnapshot(game(FULL.map((p) => ({ ...p, position: "" }))));

  it("follows the maps, the rest keeps its row or takes the first free lane", () => {
    const s = reassignLanes(positioned, { ally: { top: "Ahri" }, enemy: null });
    expect(champs(s, "ally")).toEqual(["Ahri", "Khazix", "Garen", "Jinx", "Lulu"]);
    expect(s.myRole).toBe("top");
    expect(champs(s, "enemy")).toEqual(["Darius", "LeeSin", "Zed", "Caitlyn", "Thresh"]);
  });

  it("places an unpositioned game only when both sides have maps", () => {
    expect(reassignLanes(bare, { ally: { adc: "ahri" }, enemy: null })).toBe(bare);
    const s = reassignLanes(bare, { ally: { adc: "ahri" }, enemy: { support: "Darius" } });
    expect(champs(s, "ally")).toEqual(["Garen", "Khazix", "Jinx", "Ahri", "Lulu"]);
    expect(champs(s, "enemy")).toEqual(["LeeSin", "Zed", "Caitlyn", "Thresh", "Darius"]);
    expect(s.myRole).toBe("adc");
  });

  it("refuses more than five on a side", () => {
    const six = liveSnapshot(game([...FULL, player("A6", "CHAOS", "", "Teemo")].map((p) => ({ ...p, position: "" }))));
    expect(reassignLanes(six, { ally: {}, enemy: {} })).toBe(six);
  });
});

describe("moveChampion and positionOf", () => {
  const map: SideMap = { top: "Garen", mid: "Ahri" };
  it.each<[string, SideMap, string, "top" | "jungle" | "mid", SideMap]>([
    ["swap", map, "Ahri", "top", { top: "Ahri", mid: "Garen" }],
    ["to an empty lane", map, "Ahri", "jungle", { top: "Garen", jungle: "Ahri" }],
    ["a newcomer", map, "Zed", "mid", { top: "Garen", mid: "Zed" }],
  ])("%s", (_, before, champion, position, after) => {
    expect(moveChampion(before, champion, position)).toEqual(after);
    expect(positionOf(moveChampion(before, champion, position), champion.toLowerCase())).toBe(position);
  });
  it("same lane gives the same map", () => {
    expect(moveChampion(map, "ahri", "mid")).toBe(map);
    expect(positionOf(null, "Ahri")).toBeNull();
  });
});

describe("orderPlayers", () => {
  const p = (team: number, championKey: number, role: string | null): TeamPlayer => ({ team, championKey, role });
  const keys = (slots: Array<TeamPlayer | null>) => slots.map((s) => s?.championKey ?? null);

  it("matches teamOne to the team holding most of its champions, sorted by position", () => {
    const players = [p(0, 1, null), p(0, 2, null), p(1, 3, null), p(1, 4, null)];
    const lineup = {
      teamOne: [{ championId: 4, position: "JUNGLE" }, { championId: 3, position: "TOP" }, { championId: 1, position: "MIDDLE" }],
      teamTwo: [{ championId: 2, position: "" }, { championId: 1, position: "TOP" }, { championId: 9, position: null }],
    };
    expect(keys(orderPlayers(players, lineup))).toEqual([3, 4, null, null, null, 2, 1, null, null, null]);
  });

  it("without a lineup: team 0 then 1, by position only when every player has one", () => {
    const players = [p(1, 6, "support"), p(0, 1, "mid"), p(1, 7, "TOP"), p(0, 2, "top"), p(0, 3, null)];
    expect(keys(orderPlayers(players, null))).toEqual([1, 2, 3, null, null, 7, 6, null, null, null]);
    expect(keys(orderPlayers(players, { teamOne: [], teamTwo: [] }))).toEqual([1, 2, 3, null, null, 7, 6, null, null, null]);
  });
});
