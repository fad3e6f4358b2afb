// The players sheet window, the loading-screen widget and the overlay settings view.
import { check, emit, expect, screenshot, sent, settleEffects, smallestText, storageOf, SITE_UNREACHABLE, WAIT } from "../kit.mjs";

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

const OVERLAY_PLAYER = { region: "euw", riotId: "Alice#EUW", rank: "Or", role: "mid", pool: [] };
const OVERLAY_STATE = (over) => ({ visible: true, tab: false, key: false, preview: false, panel: false, sheet: false, edit: false, over: -1, mode: "game", ...over });

check("loading widget over a 2,560 × 1,080 loading screen: ten cards, both team summaries, the hidden player named", async (kit) => {
  const page = await kit.open("/overlay.html", {
    label: "overlay",
    locale: "fr-FR",
    viewport: { width: 2560, height: 1080 },
    commands: { live_game: null, game_lineup: null },
    storage: {
      "halvo-app:overlay-joueur": OVERLAY_PLAYER,
      "halvo-app:reperage": { riotId: "Alice#EUW", game: scouting().game },
      "halvo-app:forme": { gameId: "7400100", players: scouting().forms, loading: false },
    },
  });
  await page.locator("[data-overlay-mode]").waitFor({ state: "attached", ...WAIT });
  // The game window is there but the game has not started: the loading context.
  await emit(page, "overlay-state", OVERLAY_STATE({ mode: "game" }));
  await page.locator('[data-loading-card="Alice#EUW"]').waitFor(WAIT);
  expect((await page.locator("[data-loading-card]").count()) === 10, "ten loading cards");
  expect((await page.locator("[data-team-summary]").count()) === 2, "both team summaries on a 2,560-wide screen");
  expect((await page.locator('[data-loading-card="hidden"]').textContent()).includes("Joueur masqué"), "a hidden player reads Joueur masqué");
  await screenshot(page, "loading-widget-2560x1080");
  kit.clean();
});

check("loading widget with the site away: the ten players named from the game's own data, and the site's silence said", async (kit) => {
  // The game's data as it answers on its loading screen: ten players, the clock not running yet.
  const loadingGame = { ...LIVE_GAME, events: { Events: [] }, gameData: { gameMode: "CLASSIC", gameTime: 0 } };
  const page = await kit.open("/overlay.html", {
    label: "overlay",
    locale: "fr-FR",
    viewport: { width: 1920, height: 1080 },
    clock: true,
    commands: { live_game: loadingGame, game_lineup: null },
    storage: { "halvo-app:overlay-joueur": OVERLAY_PLAYER },
    site: () => (SITE_UNREACHABLE),
  });
  await page.locator("[data-overlay-mode]").waitFor({ state: "attached", ...WAIT });
  await emit(page, "overlay-state", OVERLAY_STATE({ mode: "game" }));
  await page.locator("[data-loading-widget]").waitFor(WAIT);
  // No scouting from the players sheet: the overlay asks the site itself after 12 s, in vain.
  await page.clock.runFor(13_000);
  await page.locator("[data-loading-duels-failed]").getByText("Le site HALVO ne répond pas. Vérifie ta connexion.").waitFor(WAIT);
  for (const p of LIVE_GAME.allPlayers) await page.locator(`[data-loading-card="${p.riotId}"]`).waitFor(WAIT);
  expect((await page.locator('[data-loading-card="empty"]').count()) === 0, "no empty card left");
  const names = await page.locator("[data-loading-name]").allTextContents();
  expect(names.includes("Alice") && names.includes("Masked"), `names: ${names.join(", ")}`);
  const alice = await page.locator('[data-loading-card="Alice#EUW"]').textContent();
  expect(alice.includes("Ahri"), "the champion's name under the player's");
  expect(!alice.includes("Sans classement"), "a rank the site could not tell is not said to be none");
  await screenshot(page, "loading-widget-site-away");
  kit.clean();
});

check("overlay preview with the sheet asked: only the scout widget shows", async (kit) => {
  const row = (role) => ({ role, ally: null, enemy: null, win: null });
  const page = await kit.open("/overlay.html", {
    label: "overlay",
    locale: "fr-FR",
    viewport: { width: 1920, height: 1080 },
    storage: {
      "halvo-app:overlay-apercu": {
        context: "game",
        inputs: { example: true, waiting: true, scout: ["top", "jungle", "mid", "adc", "support"].map(row) },
        myTeam: "ORDER",
      },
    },
  });
  await page.locator("[data-overlay-mode]").waitFor({ state: "attached", ...WAIT });
  await emit(page, "overlay-state", OVERLAY_STATE({ preview: true, panel: true }));
  await page.locator("[data-scout-widget]").waitFor(WAIT);
  const widgets = await page.locator("[data-widget]").evaluateAll((els) => els.map((e) => e.getAttribute("data-widget")));
  expect(JSON.stringify(widgets) === '["scout"]', `widgets drawn: ${widgets}`);
  kit.clean();
});

async function openOverlaySettings(kit, options) {
  const page = await kit.open("/index.html", {
    locale: "fr-FR",
    viewport: { width: 1500, height: 1000 },
    storage: { "halvo-app:compte": { riotId: "Alice#EUW", region: "euw" }, "halvo-app:ouverture": false },
    ...options,
  });
  await page.getByRole("button", { name: "Réglages" }).click();
  await page.locator('[data-section="overlays"]').click();
  await page.locator('[data-section-body="overlays"]').waitFor(WAIT);
  return page;
}

check("overlay settings outside the program: the trial is disabled and nothing is sent", async (kit) => {
  const page = await openOverlaySettings(kit, { label: null });
  expect(await page.getByRole("button", { name: "Essayer sur l'écran" }).isDisabled(), "the trial needs the program");
  kit.clean();
});

check("overlay settings: the trial writes the preview, asks 8 s and the sheet 500 ms later; the key capture ends on Escape unchanged", async (kit) => {
  const mastery = { status: "ok", champions: [{ id: "Ahri", level: 7, points: 245_000 }] };
  const page = await openOverlaySettings(kit, { clock: true, site: (path) => (path === "/api/app/maitrise" ? mastery : null) });
  await page.locator('[data-overlay-plan="game"]').waitFor(WAIT);
  await screenshot(page, "overlay-settings-plan", { fullPage: true });
  await page.locator('[data-widget-chip="scout"]').click();
  await page.locator('[data-widget-panel="scout"]').waitFor(WAIT);
  await page.getByRole("button", { name: "Essayer sur l'écran" }).click();
  await sent(page, "overlay_preview", { seconds: 8, context: "game" });
  const stored = JSON.parse((await storageOf(page))["halvo-app:overlay-apercu"]);
  expect(stored.context === "game" && stored.myTeam === "ORDER" && stored.inputs.goal === null && stored.inputs.example === true, `preview ${JSON.stringify(stored).slice(0, 200)}`);
  await page.getByRole("button", { name: "Sur ton écran…" }).waitFor(WAIT);
  await page.clock.runFor(600);
  await sent(page, "set_overlay_panel", { value: true });
  await page.clock.runFor(8_000);
  await page.getByRole("button", { name: "Essayer sur l'écran" }).waitFor(WAIT);

  const key = page.locator("[data-hotkey-capture]");
  await key.click();
  await page.getByRole("button", { name: "Appuie sur une touche…" }).waitFor(WAIT);
  // The browser has no F13 to press: the event is sent as a keyboard sends it.
  await page.evaluate(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "F13", code: "F13", bubbles: true, cancelable: true })));
  expect((await key.getAttribute("data-hotkey-capture")) === "on", "F13 leaves the capture running");
  await page.keyboard.press("Escape");
  await page.locator('[data-hotkey-capture="off"]').waitFor(WAIT);
  expect((await key.textContent()) === "²", `key label ${await key.textContent()}`);
  await key.click();
  await page.keyboard.press("Shift");
  await page.locator('[data-hotkey-capture="off"]').waitFor(WAIT);
  const overlays = JSON.parse((await storageOf(page))["halvo-app:overlays"]);
  expect(overlays.hotkey.code === 16 && overlays.hotkey.label === "Shift", `hotkey ${JSON.stringify(overlays.hotkey)}`);
  await sent(page, "set_overlay_hotkey", { vk: 16 });

  await page.getByRole("button", { name: "Tout réinitialiser" }).click();
  await page.locator("[data-hotkey-capture]", { hasText: "²" }).waitFor(WAIT);
  await page.getByRole("tab", { name: /Écran de chargement/ }).click();
  await page.locator('[data-overlay-plan="loading"]').waitFor(WAIT);
  await page.locator('[data-widget-panel="loading"]').waitFor(WAIT);
  await page.locator('[data-plan-widget="loading"] [data-loading-card="Alice#EUW"]').waitFor(WAIT);
  kit.clean();
});

check("players sheet on a 720-pixel-high screen: no text is drawn under 9 pixels", async (kit) => {
  const page = await kit.open("/overlay.html", {
    label: "sheet",
    locale: "fr-FR",
    viewport: { width: 1280, height: 720 },
    commands: { live_game: LIVE_GAME, client_state: { running: true, phase: "InProgress" } },
    storage: { "halvo-app:overlay-joueur": { region: "euw", riotId: "Alice#EUW", rank: "Or", role: "mid", pool: [] } },
    site: sheetSite,
  });
  await emit(page, "sheet-state", SHEET_STATE());
  await page.locator('[data-player-card="Ana#EUW"]').waitFor(WAIT);
  await page.locator("[data-side-panel]", { hasText: "Le plus dangereux" }).waitFor(WAIT);
  const least = await page.evaluate(smallestText);
  console.log(`      ${await screenshot(page, "sheet-720")}`);
  expect(least.size >= 8.95, `"${least.text}" is drawn at ${least.size.toFixed(1)} px`);
  // A ring's percentage stays inside the ring's hole; a record line keeps each count with its letter.
  const spill = await page.locator("[data-record-ring]").evaluateAll((rings) =>
    rings.filter((r) => r.querySelector("[data-ring-text]").getBoundingClientRect().width > r.getBoundingClientRect().width * 0.8)
      .map((r) => r.textContent));
  expect(spill.length === 0, `ring texts wider than their hole: ${spill.join(", ")}`);
  const lines = await page.locator("[data-record-line]").evaluateAll((spans) => spans.map((e) => e.innerText));
  const broken = lines.filter((t) => /\d\s*\n\s*[VDWL]\b/.test(t) || /\n\s*[VDWL]$/.test(t));
  expect(lines.length > 0 && broken.length === 0, `record lines break inside a count: ${JSON.stringify(broken)}`);
  kit.clean();
});

const UNREACHABLE = { fr: "Le site HALVO ne répond pas. Vérifie ta connexion.", en: "The HALVO site isn't responding. Check your connection." };

/** Lets the request hook give up: it tries again after 2 s and 6 s. */
async function outlastRetries(page) {
  for (let i = 0; i < 4; i++) {
    await page.clock.runFor(4_000);
    await settleEffects(page);
  }
}

for (const lang of ["fr", "en"]) {
  check(`players sheet (${lang}): “Ton build” ends on the connection text when the build request fails`, async (kit) => {
    const page = await kit.open("/overlay.html", {
      label: "sheet",
      locale: "fr-FR",
      viewport: { width: 1280, height: 720 },
      clock: true,
      commands: { live_game: LIVE_GAME, client_state: { running: true, phase: "InProgress" } },
      storage: { "halvo-app:langue": lang, "halvo-app:overlay-joueur": { region: "euw", riotId: "Alice#EUW", rank: "Or", role: "mid", pool: [] } },
      site: (path) => (path === "/api/app/champion" ? SITE_UNREACHABLE : sheetSite(path)),
    });
    await emit(page, "sheet-state", SHEET_STATE());
    const build = page.locator("[data-side-panel] [data-build]");
    await build.waitFor(WAIT);
    await outlastRetries(page);
    await page.locator("[data-side-panel]").getByText(UNREACHABLE[lang]).waitFor(WAIT);
    expect((await page.getByText(lang === "fr" ? "Lecture du build…" : "Reading the build…").count()) === 0, "still reading the build");
    await screenshot(page, `players-sheet-build-failed-${lang}`);
    kit.clean();
  });

  check(`loading widget (${lang}): no duel chips left waiting once the draft request failed; the connection text or the site's message instead`, async (kit) => {
    const open = (site, clock) => kit.open("/overlay.html", {
      label: "overlay",
      locale: "fr-FR",
      viewport: { width: 1600, height: 900 },
      clock,
      commands: { live_game: null, game_lineup: null },
      site,
      storage: {
        "halvo-app:langue": lang,
        "halvo-app:overlay-joueur": OVERLAY_PLAYER,
        "halvo-app:reperage": { riotId: "Alice#EUW", game: scouting().game },
        "halvo-app:forme": { gameId: "7400100", players: scouting().forms, loading: false },
      },
    });
    const chips = (page) => page.locator("[data-loading-duel]").allInnerTexts();
    const down = await open((path) => (path === "/api/app/draft" ? SITE_UNREACHABLE : null), true);
    await down.locator("[data-overlay-mode]").waitFor({ state: "attached", ...WAIT });
    await emit(down, "overlay-state", OVERLAY_STATE({ mode: "game" }));
    await down.locator('[data-loading-card="Alice#EUW"]').waitFor(WAIT);
    await outlastRetries(down);
    await down.locator("[data-loading-duels-failed]").getByText(UNREACHABLE[lang]).waitFor(WAIT);
    expect((await chips(down)).length === 0, `duel chips left: ${await chips(down)}`);
    await screenshot(down, `loading-widget-draft-failed-${lang}`);

    const refused = await open((path) => (path === "/api/app/draft" ? { status: "indisponible", message: "Estimation indisponible pour cette partie." } : null), false);
    await refused.locator("[data-overlay-mode]").waitFor({ state: "attached", ...WAIT });
    await emit(refused, "overlay-state", OVERLAY_STATE({ mode: "game" }));
    await refused.locator("[data-loading-duels-failed]").getByText("Estimation indisponible pour cette partie.").waitFor(WAIT);
    expect((await chips(refused)).length === 0, `duel chips left: ${await chips(refused)}`);
    kit.clean();
  });
}
