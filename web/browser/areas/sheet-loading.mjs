// The players sheet window, the loading-screen widget and the overlay settings view.
import { check, emit, expect, screenshot, sent, storageOf, WAIT } from "../kit.mjs";

const SHEET_STATE = (over = {}) => ({ visible: true, game: true, other: false, ...over });

// Shaped like the game's all-game-data document, trimmed to the fields read.
function livePlayer(name, team, position, champion) {
  return {
    championName: champion, rawChampionName: `game_character_displayname_${champion}`, isDead: false, items: [], level: 6, position,
    respawnTimer: 0, riotId: `${name}#EUW`, riotIdGameName: name, riotIdTagLine: "EUW",
    scores: { assists: 1, creepScore: 40, deaths: 1, kills: 2, wardScore: 3 }, summonerName: `${name}#EUW`, team,
  };
}

const LIVE_GAME = {
  activePlayer: { riotId: "Alice#EUW", summonerName: "Alice#EUW", level: 6, currentGold: 420 },
  allPlayers: [
    livePlayer("Tom", "ORDER", "TOP", "Garen"),
    livePlayer("Jay", "ORDER", "JUNGLE", "LeeSin"),
    livePlayer("Alice", "ORDER", "MIDDLE", "Ahri"),
    livePlayer("Bea", "ORDER", "BOTTOM", "Jinx"),
    livePlayer("Sam", "ORDER", "UTILITY", "Thresh"),
    livePlayer("Ray", "CHAOS", "TOP", "MonkeyKing"),
    livePlayer("Kim", "CHAOS", "JUNGLE", "FiddleSticks"),
    livePlayer("Masked", "CHAOS", "MIDDLE", "Zed"),
    livePlayer("Lou", "CHAOS", "BOTTOM", "MissFortune"),
    livePlayer("Ana", "CHAOS", "UTILITY", "Garen"),
  ],
  events: { Events: [{ EventID: 0, EventName: "GameStart", EventTime: 0.03 }] },
  gameData: { gameMode: "CLASSIC", gameTime: 402.5 },
};

const KEYS = { Garen: 86, LeeSin: 64, Ahri: 103, Jinx: 222, Thresh: 412, MonkeyKing: 62, FiddleSticks: 9, Zed: 238, MissFortune: 21 };

// The site's scouting answer: Zed's player hides their name.
function scouting() {
  const p = (riotId, team, champion, extra = {}) => ({
    riotId, team, championKey: KEYS[champion], isMe: riotId === "Alice#EUW", bot: false, spells: [4, 14], profileIcon: 4568,
    solo: { rankLabel: "Or II", lp: 40, wins: 30, losses: 25 }, mastery: { points: 45_000, level: 6 }, intel: null, ...extra,
  });
  const players = [
    p("Tom#EUW", 0, "Garen"), p("Jay#EUW", 0, "LeeSin"), p("Alice#EUW", 0, "Ahri"), p("Bea#EUW", 0, "Jinx"), p("Sam#EUW", 0, "Thresh"),
    p("Ray#EUW", 1, "MonkeyKing"), p("Kim#EUW", 1, "FiddleSticks"), p(null, 1, "Zed", { riotId: undefined, solo: null }), p("Lou#EUW", 1, "MissFortune"),
    p("Ana#EUW", 1, "Garen", { mastery: { points: 350_000, level: 7 } }),
  ];
  const game = (i, win) => ({ id: `EUW1_${i}`, champion: "Garen", win, endedAt: Date.now() - i * 3_600_000, score: 72, role: "support", kills: 6, deaths: 2, assists: 9, cs: 40, items: [3190], queueId: 420 });
  const forms = { "ana#euw": { games: [1, 2, 3, 4].map((i) => game(i, true)), group: 1 }, "lou#euw": { games: [game(2, false)], group: 1 } };
  return { status: "ok", game: { gameId: 7_400_100, players, twoTeams: true }, forms, partial: false };
}

const sheetSite = (path) => (path === "/api/app/fiche" ? scouting() : null);

check("players sheet: nothing out of game, the ten players in game, a card dragged onto another lane, closed with Fermer", async (kit) => {
  const page = await kit.open("/overlay.html", {
    label: "sheet",
    locale: "fr-FR",
    viewport: { width: 1600, height: 900 },
    commands: { live_game: LIVE_GAME, client_state: { running: true, phase: "Lobby" } },
    storage: { "halvo-app:overlay-joueur": { region: "euw", riotId: "Alice#EUW", rank: "Or", role: "mid", pool: [] } },
    site: sheetSite,
  });
  await page.locator("[data-sheet-empty]").waitFor({ state: "attached", ...WAIT });
  expect((await page.locator("[data-players-sheet]").count()) === 0, "the sheet is drawn out of game");

  await emit(page, "sheet-state", SHEET_STATE());
  await page.locator('[data-player-card="Ana#EUW"]').waitFor(WAIT);
  const sheet = page.locator("[data-players-sheet]");
  expect((await sheet.textContent()).includes("Second écran"), "the switch reminder reads Second écran when other is false");
  expect((await page.locator('[data-lane="enemy|mid"]').textContent()).includes("Joueur masqué"), "a player without Riot ID reads Joueur masqué");
  await page.locator("[data-side-panel]", { hasText: "Le plus dangereux" }).waitFor(WAIT);
  await screenshot(page, "players-sheet");

  // Tom (Garen, top) dragged onto the jungle: the correction is stored for every window.
  const from = await page.locator('[data-lane="ally|top"]').boundingBox();
  const to = await page.locator('[data-lane="ally|jungle"]').boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + 30);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 8, from.y + 30, { steps: 2 });
  await page.mouse.move(to.x + to.width / 2, to.y + 30, { steps: 6 });
  await page.mouse.up();
  await page.waitForFunction(() => (localStorage.getItem("halvo-app:postes") ?? "").includes("Garen"), null, WAIT);
  const stored = JSON.parse((await storageOf(page))["halvo-app:postes"]);
  expect(stored.ally?.jungle === "Garen", `stored correction ${JSON.stringify(stored)}`);
  await page.getByRole("button", { name: "Postes d'origine" }).waitFor(WAIT);

  await page.getByRole("button", { name: "Fermer" }).click();
  await sent(page, "set_overlay_sheet", { value: false });
  await emit(page, "sheet-state", SHEET_STATE({ visible: false, game: false, other: true }));
  await page.locator("[data-sheet-empty]").waitFor({ state: "attached", ...WAIT });
  kit.clean();
});
