// The overlay page over a game: widgets, rectangles, placement, preview.
import { answer, calls, check, emit, expect, reject, screenshot, sent, settleEffects, smallestText, storageOf, SITE_UNREACHABLE, WAIT } from "../kit.mjs";
import { liveGameDoc, OVERLAY_PLAYER, OVERLAY_SHOWN } from "../live-fixtures.mjs";
import { championPage } from "../view-fixtures.mjs";

const SCREEN = { width: 1280, height: 720 };
const DRAGON = { EventID: 3, EventName: "DragonKill", EventTime: 500.2, KillerName: "Alice", DragonType: "Fire", Stolen: "False", Assisters: [] };

async function overlay(kit, { commands = {}, storage = {}, scale = 1.5, locale = "fr-FR", site = null, outside = null } = {}) {
  const page = await kit.open("/overlay.html", {
    site,
    outside,
    label: "overlay",
    viewport: SCREEN,
    scale,
    locale,
    commands: { live_game: liveGameDoc({ events: [DRAGON] }), live_skills: { level: 6, abilities: { Q: 3, W: 1, E: 1, R: 0 } }, game_lineup: { teamOne: [], teamTwo: [], queueId: 420 }, ...commands },
    storage: { "halvo-app:overlay-joueur": OVERLAY_PLAYER, "halvo-app:langue": "fr", ...storage },
  });
  await page.locator("[data-overlay-mode]").waitFor({ state: "attached", ...WAIT });
  return page;
}

const rectCalls = async (page) => (await calls(page)).filter(([c]) => c === "set_overlay_hot_rects");
const show = (page, extra = {}) => emit(page, "overlay-state", { ...OVERLAY_SHOWN, ...extra });

check("overlay over a game: widgets drawn, playing sent once, identical rectangles sent once", async (kit) => {
  const site = (path, query) => (path === "/api/app/champion" ? championPage(query.id, query.role) : null);
  const page = await overlay(kit, { site });
  await show(page);
  await page.locator('[data-context="game"] [data-widget="pace"]').waitFor(WAIT);
  await page.locator('[data-widget="objectives"] [data-timer]').first().waitFor(WAIT);
  await sent(page, "set_overlay_playing", { value: true });
  // The build's skill order asks for R at level 6 with Q 3, W 1, E 1; the buy order shows its next item.
  await page.locator('[data-next-skill="R"]').waitFor(WAIT);
  await page.locator('[data-shop="next"]').waitFor(WAIT);
  await page.waitForTimeout(1000);
  // Several polls and measurements later, the same rectangles are not sent again.
  const before = (await rectCalls(page)).length;
  await page.waitForFunction(() => window.__kit.calls.filter(([c]) => c === "live_game").length >= 3, null, WAIT);
  await page.waitForTimeout(900);
  const after = await rectCalls(page);
  expect(after.length === before, `rectangles sent again without a change: ${before} then ${after.length}`);
  const playing = (await calls(page)).filter(([c]) => c === "set_overlay_playing");
  expect(playing.length === 1, `set_overlay_playing sent ${playing.length} times`);
  // The pace lines show the lane gaps and the rest after 5 min; the rank group is compared.
  const aside = await page.locator('[data-widget="pace"] [data-frame]').innerText();
  expect(aside.includes("vs Diamant*"), `pace header: ${aside}`);
  const lines = await page.locator("[data-pace-line]").count();
  expect(lines === 8, `pace lines: ${lines}`);
  await screenshot(page, "overlay-game");
  kit.clean();
});

// The publisher's item document with the next item of the build (6692, about 2,900 gold) and its components.
function itemDocumentWithPrices(url) {
  const m = url.match(/\/data\/(\w+)\/item\.json$/);
  if (!m) return null;
  const fr = m[1] === "fr_FR";
  const item = (frName, enName, total, base, from) => ({ name: fr ? frName : enName, ...(from ? { from } : {}), gold: { base, purchasable: true, total, sell: Math.round(total * 0.7) } });
  const data = {
    6692: item("Éclipse", "Eclipse", 2900, 925, ["3134", "1037"]),
    3134: item("Marteau de guerre de Caulfield", "Caulfield's Warhammer", 1100, 400, ["1036", "1036"]),
    1036: item("Épée longue", "Long Sword", 350, 350),
    1037: item("Pioche", "Pickaxe", 875, 875),
  };
  return { status: 200, contentType: "application/json", headers: { "access-control-allow-origin": "*" }, body: JSON.stringify({ type: "item", version: "16.23.1", data }) };
}

for (const lang of ["fr", "en"]) {
  check(`overlay shop (${lang}): no buy-now mark for an item of unknown price; the item document's prices and components once loaded`, async (kit) => {
    const site = (path, query) => (path === "/api/app/champion" ? championPage(query.id, query.role) : null);
    const storage = { "halvo-app:langue": lang };
    // The shipped catalogue does not know Éclipse; the default item document does not either.
    const unknown = await overlay(kit, { site, storage });
    await show(unknown);
    await unknown.locator('[data-shop="next"]').waitFor(WAIT);
    await settleEffects(unknown);
    expect((await unknown.locator("[data-buy-now]").count()) === 0, "an item of unknown price is marked to buy with 1,234 gold");
    const said = await unknown.locator('[data-shop="next"]').innerText();
    expect(!/À acheter|Buy now|\bor\b|gold/.test(said), `the shop speaks of gold without a price: ${said}`);

    const priced = await overlay(kit, { site, storage, outside: itemDocumentWithPrices });
    await show(priced);
    const shop = priced.locator('[data-widget="shop"]');
    // Of the recipe (350 + 350 + 400 + 875 + 925 = 2,900), 1,234 gold pays for the Warhammer and its two swords.
    await shop.getByText(lang === "fr" ? /^encore 1\s666 or$/ : /^1,666 gold to go$/).waitFor(WAIT);
    await shop.getByText(lang === "fr" ? "Éclipse" : "Eclipse", { exact: true }).waitFor(WAIT);
    expect((await priced.locator("[data-buy-now]").count()) === 0, "no buy-now mark for an item the gold does not pay");
    await screenshot(priced, `overlay-shop-${lang}`, { clip: await shop.boundingBox() });
    kit.clean();
  });
}

check("overlay: the watched frames reach the native side in device pixels", async (kit) => {
  const page = await overlay(kit, { scale: 1.5 });
  await show(page);
  await page.locator('[data-watch="pace"]').waitFor(WAIT);
  await page.waitForFunction(() => window.__kit.calls.some(([c, a]) => c === "set_overlay_hot_rects" && a.watch.length > 0), null, WAIT);
  const box = await page.locator('[data-watch="pace"]').evaluate((el) => {
    const r = el.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 1.5));
  });
  const last = (await rectCalls(page)).at(-1)[1];
  expect(last.watch.some((r) => JSON.stringify(r) === JSON.stringify(box)), `pace frame ${box} not in ${JSON.stringify(last.watch)}`);
  // Every drawn widget, fixed ones included, is in the drawn list (the window's shape without a compositor):
  // a widget drawn whole by its frame, one that leaves most of its box see-through by each part it draws.
  const widgets = await page.locator("[data-widget]").evaluateAll((els) => els.map((el) => {
    const device = (part) => {
      const r = part.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 1.5));
    };
    const parts = el.hasAttribute("data-drawn-parts") ? [...el.querySelectorAll("[data-drawn]")] : [el];
    return { id: el.getAttribute("data-widget"), frame: device(el), boxes: parts.map(device) };
  }));
  const minimap = widgets.find((w) => w.id === "minimap");
  expect(minimap, `no fixed widget drawn: ${widgets.map((w) => w.id)}`);
  expect(!last.drawn.some((r) => JSON.stringify(r) === JSON.stringify(minimap.frame)), `the minimap's see-through box is drawn: ${minimap.frame}`);
  for (const w of widgets) {
    expect(w.boxes.length > 0, `${w.id} draws nothing`);
    for (const box of w.boxes) {
      expect(last.drawn.some((r) => JSON.stringify(r) === JSON.stringify(box)), `${w.id} part ${box} not in ${JSON.stringify(last.drawn)}`);
    }
  }
  kit.clean();
});

check("overlay: a failed poll after the game started keeps the widgets; before it, the loading context", async (kit) => {
  const page = await overlay(kit, { commands: { live_game: liveGameDoc({ time: 2, started: false }) } });
  await show(page);
  await page.locator('[data-context="loading"]').waitFor({ state: "attached", ...WAIT });
  await answer(page, "live_game", liveGameDoc({ time: 3, started: false }));
  await page.locator('[data-context="game"] [data-widget="pace"]').waitFor(WAIT);
  await answer(page, "live_game", reject("partie indisponible"));
  const failedBefore = (await calls(page)).filter(([c]) => c === "live_game").length;
  await page.waitForFunction((n) => window.__kit.calls.filter(([c]) => c === "live_game").length >= n + 2, failedBefore, WAIT);
  await settleEffects(page);
  expect(await page.locator('[data-context="game"] [data-widget="pace"]').isVisible(), "the widgets went away after a failed poll");
  kit.clean();
});

check("overlay: the scoreboard open hides the always widgets and shows the Tab ones", async (kit) => {
  const page = await overlay(kit);
  await show(page);
  await page.locator('[data-widget="pace"]').waitFor(WAIT);
  expect((await page.locator('[data-widget="gold"]').count()) === 0, "gold shows with the scoreboard closed");
  await emit(page, "overlay-tab", true);
  await page.locator('[data-widget="gold"] [data-gold-chip]').first().waitFor(WAIT);
  // Pace goes once the native side holds the scoreboard's rectangles, not before.
  await page.locator('[data-widget="pace"]').waitFor({ ...WAIT, state: "detached" });
  // Caitlyn has bought nothing yet: her lane's chip and the difference read "?".
  const diff = await page.locator("[data-gold-diff]").innerText();
  expect(diff === "?", `gold difference ${diff}`);
  const legend = await page.locator("[data-gold-legend]").innerText();
  expect(legend.includes("? : adversaire pas encore vu"), legend);
  await screenshot(page, "overlay-scoreboard");
  kit.clean();
});

check("overlay preview with the overlays disabled shows only its banner", async (kit) => {
  const page = await overlay(kit, {
    storage: {
      "halvo-app:overlays": { enabled: false },
      "halvo-app:overlay-apercu": { context: "game", myTeam: "ORDER", inputs: { example: true, values: { csPerMin: 7.2 }, time: 700 } },
    },
  });
  await emit(page, "overlay-state", { ...OVERLAY_SHOWN, preview: true, mode: "" });
  const banner = await page.locator("[data-preview-banner]").innerText(WAIT);
  expect(banner === "Aperçu des overlays HALVO · valeurs d'exemple", banner);
  expect((await page.locator("[data-widget]").count()) === 0, "widgets drawn with the overlays disabled");
  kit.clean();
});

check("overlay placement mode: widgets to drag and Terminer ends it", async (kit) => {
  const page = await overlay(kit);
  await show(page, { edit: true });
  await page.locator("[data-placement-mode]").waitFor(WAIT);
  await page.getByText("Mode placement").waitFor(WAIT);
  await page.getByRole("button", { name: "+ Consigne" }).waitFor(WAIT);
  await screenshot(page, "overlay-placement");
  // The banner stays clear of every widget and label bar of the default layout.
  const overlaps = await page.evaluate(() => {
    const b = document.querySelector("[data-placement-banner]").getBoundingClientRect();
    const hit = (r) => r.width > 0 && r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom;
    return [...document.querySelectorAll("[data-placement-mode] [data-label], [data-placement-mode] [data-draggable], [data-placement-mode] [data-placement]")]
      .filter((e) => hit(e.getBoundingClientRect()))
      .map((e) => e.getAttribute("data-label") ?? e.getAttribute("data-placement") ?? e.getAttribute("data-draggable"));
  });
  expect(overlaps.length === 0, `the placement banner overlaps ${overlaps.join(", ")}`);
  await page.getByRole("button", { name: "Terminer (Ctrl+Maj+P)" }).click();
  await sent(page, "set_overlay_edit", { value: false });
  kit.clean();
});

check("overlay placement mode: dragging the anchored gold widget stores it where it was drawn, off the HUD", async (kit) => {
  const page = await overlay(kit, { scale: 1, commands: { hud_settings: { globalScale: 1, tabToggles: 0 } } });
  await show(page, { edit: true });
  const gold = page.locator('[data-placement="gold"] [data-gold]');
  await gold.waitFor(WAIT);
  const box = await gold.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await sent(page, "set_overlay_grab", { value: true });
  await page.mouse.move(box.x + box.width / 2 - 200, box.y + box.height / 2 + 40, { steps: 4 });
  await page.mouse.up();
  await sent(page, "set_overlay_grab", { value: false });
  const stored = JSON.parse((await storageOf(page))["halvo-app:overlays"] ?? "{}");
  const w = stored.widgets?.gold;
  expect(w && w.auto === false && w.x < 0.452 && Math.abs(w.scale - 1) < 0.01, `gold stored as ${JSON.stringify(w)}`);
  // The row gap that the HUD scale gave (76 / 0.72) is kept.
  expect(Math.abs(stored.gold.rowGap - 76 / 0.72) < 0.01, `row gap ${stored.gold.rowGap}`);
  kit.clean();
});

check("overlay: the hover handle drags a widget, holding the grab meanwhile, and stores where it went", async (kit) => {
  const page = await overlay(kit, { scale: 1 });
  await show(page);
  await page.locator('[data-watch="pace"]').waitFor(WAIT);
  await page.waitForFunction(() => window.__kit.calls.some(([c, a]) => c === "set_overlay_hot_rects" && a.watch.length > 0), null, WAIT);
  const watched = (await rectCalls(page)).at(-1)[1].watch.length;
  const ids = await page.locator("[data-watch]").evaluateAll((els) => els.map((e) => e.getAttribute("data-watch")));
  expect(ids.length === watched, `${ids.length} watched elements, ${watched} sent`);
  await show(page, { over: ids.indexOf("pace") });
  const grip = page.locator('[data-handle="pace"]').getByRole("button", { name: "Déplacer" });
  await grip.waitFor(WAIT);
  await sent(page, "set_overlay_hot_rects");
  const box = await grip.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await sent(page, "set_overlay_grab", { value: true });
  await page.mouse.move(box.x + 300, box.y + 100, { steps: 5 });
  await page.mouse.up();
  await sent(page, "set_overlay_grab", { value: false });
  const stored = JSON.parse((await storageOf(page))["halvo-app:overlays"] ?? "{}");
  const pace = stored.widgets?.pace;
  expect(pace && pace.x > 0.2 && pace.y > 0.35, `pace stored at ${JSON.stringify(pace)}`);
  kit.clean();
});

check("overlay: a language chosen in another window reaches the overlay", async (kit) => {
  const page = await overlay(kit);
  await show(page);
  await page.getByText("Rythme", { exact: true }).waitFor(WAIT);
  const main = await page.context().newPage();
  await main.goto(`${kit.origin}/overlay.html`);
  await main.evaluate(() => localStorage.setItem("halvo-app:langue", JSON.stringify("en")));
  await page.getByText("Pace", { exact: true }).waitFor(WAIT);
  kit.clean();
});

// ---- the live tab of the main window -------------------------------------------

const LOOKUP = {
  status: "ok",
  game: {
    partial: false,
    players: [
      { team: 1, isMe: true, championKey: 103, bot: false, riotId: "Alice#EUW", mastery: { points: 152300 }, intel: { champGames: 12, champWins: 7, weakAxis: { id: "vision", value: 38 } }, solo: { rankLabel: "Émeraude II", wins: 61, losses: 54 }, spells: [], role: "mid" },
      { team: 1, isMe: false, championKey: 86, bot: false, riotId: "Top1#EUW", mastery: null, intel: null, solo: null, spells: [], role: "top" },
      { team: 0, isMe: false, championKey: 238, bot: false, riotId: "Mid2#EUW", mastery: { points: 4100 }, intel: null, solo: { rankLabel: "Platine I", wins: 10, losses: 10 }, spells: [], role: "mid" },
      { team: 0, isMe: false, championKey: 222, bot: true, riotId: null, mastery: null, intel: null, solo: null, spells: [], role: "adc" },
    ],
  },
};

check("live tab in a game: my team first even on team 1, pace rows only after five minutes", async (kit) => {
  const site = (path) => (path === "/api/app/partie" ? LOOKUP : null);
  const page = await kit.open("/index.html", {
    site,
    locale: "fr-FR",
    storage: { "halvo-app:langue": "fr" },
    commands: {
      client_state: { running: true, phase: "InProgress", account: { gameName: "Alice", tagLine: "EUW", region: "EUW1", locale: "fr_FR", icon: 29, level: 120 } },
      live_game: liveGameDoc({ time: 200, myTeam: "CHAOS" }),
    },
  });
  await page.locator("[data-live-game]").waitFor(WAIT);
  await page.getByText("Le rythme s'affiche après 5 minutes de jeu.").waitFor(WAIT);
  await page.getByText("3 min de jeu").waitFor(WAIT);
  const teams = await page.locator("[data-team]").evaluateAll((els) => els.map((e) => e.getAttribute("data-team")));
  expect(JSON.stringify(teams) === '["mine","enemy"]', `teams in order ${teams}`);
  const first = await page.locator('[data-team="mine"]').innerText();
  expect(first.startsWith("TON ÉQUIPE") || first.startsWith("Ton équipe"), first);
  expect(first.includes("Alice#EUW") && first.includes("7 V · 5 D sur ce champion"), first);
  const enemy = await page.locator('[data-team="enemy"]').innerText();
  expect(enemy.includes("Robot") && enemy.includes("Non classé"), enemy);
  await answer(page, "live_game", liveGameDoc({ time: 612.4, myTeam: "CHAOS" }));
  await page.locator('[data-pace-row="csPerMin"]').waitFor(WAIT);
  const pace = await page.locator("[data-live-pace]").innerText();
  expect(pace.includes("Face à la moyenne des joueurs Émeraude à ton poste (moyennes d'élo provisoires)."), pace);
  expect((await page.locator("[data-pace-row]").count()) === 4, "four pace rows");
  await screenshot(page, "live-tab-game");
  kit.clean();
});

check("live tab at the smallest window width: a player's record and weakest axis are never cut", async (kit) => {
  const site = (path) => (path === "/api/app/partie" ? LOOKUP : null);
  for (const lang of ["fr", "en"]) {
    const page = await kit.open("/index.html", {
      site,
      viewport: { width: 1040, height: 700 },
      storage: { "halvo-app:langue": lang },
      commands: {
        client_state: { running: true, phase: "InProgress", account: { gameName: "Alice", tagLine: "EUW", region: "EUW1", locale: "fr_FR", icon: 29, level: 120 } },
        live_game: liveGameDoc({ time: 200, myTeam: "CHAOS" }),
      },
    });
    await page.locator("[data-scout-weak]").first().waitFor(WAIT);
    const cut = await page.locator("[data-scout-details], [data-scout-weak]").evaluateAll((lines) =>
      lines.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
    expect(cut.length === 0, `${lang}: cut lines ${JSON.stringify(cut)}`);
    await page.close();
  }
  kit.clean();
});

for (const lang of ["fr", "en"]) {
  check(`live tab (${lang}): the ten players end on the connection text once every lookup failed, and on the site's message`, async (kit) => {
    const commands = {
      client_state: { running: true, phase: "InProgress", account: { gameName: "Alice", tagLine: "EUW", region: "EUW1", locale: "fr_FR", icon: 29, level: 120 } },
      live_game: liveGameDoc({ time: 200 }),
    };
    const open = (site, clock = false) => kit.open("/index.html", { site, clock, locale: "fr-FR", storage: { "halvo-app:langue": lang }, commands, viewport: { width: 1040, height: 700 } });
    const players = (page) => page.locator("[data-live-players]");
    const down = await open((path) => (path === "/api/app/partie" ? SITE_UNREACHABLE : null), true);
    await players(down).getByText(lang === "fr" ? "Repérage des joueurs…" : "Scouting the players…").waitFor(WAIT);
    // Six lookups 20 s apart, each failing after its own tries.
    for (let i = 0; i < 8; i++) {
      await down.clock.runFor(20_000);
      await settleEffects(down);
    }
    await players(down).getByText(lang === "fr" ? "Le site HALVO ne répond pas. Vérifie ta connexion." : "The HALVO site isn't responding. Check your connection.").waitFor(WAIT);
    await players(down).scrollIntoViewIfNeeded();
    await screenshot(down, `live-tab-players-failed-${lang}`);

    const refused = await open((path) => (path === "/api/app/partie" ? { status: "indisponible", message: "Partie introuvable pour l'instant." } : null));
    await players(refused).getByText("Partie introuvable pour l'instant.").waitFor(WAIT);
    kit.clean();
  });
}

for (const lang of ["fr", "en"]) {
  check(`live tab (${lang}): site numbers out of range are left out, never printed`, async (kit) => {
    // Zed's player: 130 wins in 10 games on the champion, a negative season count and negative mastery points.
    const odd = structuredClone(LOOKUP);
    odd.game.players[2] = { ...odd.game.players[2], intel: { champGames: 10, champWins: 130 }, mastery: { points: -4100 }, solo: { rankLabel: "Platine I", wins: 10, losses: -12 } };
    const page = await kit.open("/index.html", {
      site: (path) => (path === "/api/app/partie" ? odd : null),
      locale: "fr-FR",
      viewport: { width: 1040, height: 700 },
      storage: { "halvo-app:langue": lang },
      commands: {
        client_state: { running: true, phase: "InProgress", account: { gameName: "Alice", tagLine: "EUW", region: "EUW1", locale: "fr_FR", icon: 29, level: 120 } },
        live_game: liveGameDoc({ time: 200, myTeam: "CHAOS" }),
      },
    });
    const row = page.locator('[data-scout-row="Mid2#EUW"]');
    await row.waitFor(WAIT);
    const text = await row.innerText();
    expect(!/-\s?\d|130|−/.test(text), `out-of-range numbers shown: ${text}`);
    // The sound rows keep theirs.
    const mine = await page.locator('[data-scout-row="Alice#EUW"]').innerText();
    expect(mine.includes(lang === "fr" ? "7 V · 5 D sur ce champion" : "7 W · 5 L on this champion"), mine);
    kit.clean();
  });
}

check("language: without a choice the overlay speaks the League client's language as the main window does", async (kit) => {
  // The system is English, the League client French, nothing chosen.
  const main = await kit.open("/index.html", {
    locale: "en-US",
    commands: { client_state: { running: true, phase: "None", account: { gameName: "Alice", tagLine: "EUW", region: "EUW1", locale: "fr_FR", icon: 29, level: 120 } } },
    storage: { "halvo-app:ouverture": false },
  });
  await main.waitForFunction(() => localStorage.getItem("halvo-app:langue-affichee") === '"fr"', null, WAIT);
  expect((await main.getAttribute("html", "lang")) === "fr", "the main window takes the client's language");
  const page = await overlay(kit, { locale: "en-US", storage: { "halvo-app:langue": null, "halvo-app:langue-affichee": "fr" } });
  await show(page);
  await page.getByText("Rythme", { exact: true }).waitFor(WAIT);
  kit.clean();
});

check("overlay on a 720-pixel-high screen: no text is drawn under 9 pixels", async (kit) => {
  const site = (path, query) => (path === "/api/app/champion" ? championPage(query.id, query.role) : null);
  const page = await overlay(kit, { site, scale: 1 });
  await show(page);
  await page.locator('[data-context="game"] [data-widget="pace"]').waitFor(WAIT);
  await page.locator('[data-widget="objectives"] [data-timer]').first().waitFor(WAIT);
  await page.locator('[data-shop="next"]').waitFor(WAIT);
  const least = await page.evaluate(smallestText);
  console.log(`      ${await screenshot(page, "overlay-720")}`);
  expect(least.size >= 8.95, `"${least.text}" is drawn at ${least.size.toFixed(1)} px`);
  const cut = await page.locator("[data-pace-label]").evaluateAll((labels) =>
    labels.filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1).map((e) => e.textContent));
  expect(cut.length === 0, `pace labels cut: ${cut.join(", ")}`);
  kit.clean();
});
