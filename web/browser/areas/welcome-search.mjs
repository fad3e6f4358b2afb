// The welcome screen, the Riot ID form and its videos, the account choice
// page and the search palette.
import { calls, check, emit, expect, pending, screenshot, sent, settle, settleEffects, showWindow, storageOf, SITE_UNREACHABLE, WAIT } from "../kit.mjs";
import { ACCOUNT } from "../fixtures.mjs";

const CLOSED = { running: false, phase: null, account: null };
const FRENCH = { "halvo-app:langue": "fr" };
/** An instruction kept from the death review, as the review stores it. */
const KEPT = {
  player: "Alice#EUW", role: "mid", intent: "duel", measure: "duel", setAt: Date.now() - 86_400_000, matchId: "EUW1_20", champ: "Ahri", second: 640,
  instruction: { fr: "Ne lance pas le duel sans ton sort d'invocateur.", en: "Don't start the duel without your summoner spell." },
};

async function atRiotIdStep(kit, options = {}) {
  const page = await kit.open("/index.html", { commands: { client_state: CLOSED }, storage: FRENCH, ...options });
  await page.locator('[data-welcome="riotid"]').waitFor(WAIT);
  return page;
}

check("welcome: the logo lasts 1,400 ms, then greets the followed player; Enter flies the icon to the chip and shows Home", async (kit) => {
  const page = await kit.open("/index.html", {
    clock: { paused: true },
    storage: { ...FRENCH, "halvo-app:ouverture": true, "halvo:consignes": { "euw/alice-euw": KEPT } },
    site: (path) => (path === "/api/app/maitrise" ? { status: "ok", champions: [{ id: "Ahri", level: 7, points: 212_480 }] } : null),
  });
  await page.locator('[data-welcome="logo"]').waitFor(WAIT);
  await settleEffects(page);
  await page.clock.runFor(1_390);
  await settleEffects(page);
  expect((await page.locator('[data-welcome="logo"]').count()) === 1, "still the logo at 1,390 ms");
  await page.clock.runFor(20);
  await page.locator('[data-welcome="welcome"]').waitFor(WAIT);
  await page.getByText("Bienvenue sur HALVO").waitFor(WAIT);
  await page.locator("[data-solo]").getByText("Classée solo · 61 V 54 D").waitFor(WAIT);
  await page.locator("[data-welcome-mastery]").getByText("212 k points de maîtrise").waitFor(WAIT);
  await page.locator('[data-welcome-art="Ahri"]').waitFor(WAIT);
  await page.locator("[data-welcome-instruction]").getByText("Ta consigne : Ne lance pas le duel sans ton sort d'invocateur.").waitFor(WAIT);
  await page.getByRole("button", { name: "Entrer dans HALVO" }).waitFor(WAIT);
  expect((await page.getByRole("button", { name: "Pas vous ?" }).count()) === 0, "a client account cannot be forgotten here");
  await page.keyboard.press("Enter");
  await page.locator('[data-welcome="leave"]').waitFor(WAIT);
  const transform = await page.locator("[data-welcome-icon]").evaluate((e) => e.style.transform);
  expect(/translate\(.+\) scale\(0\.\d+\)/.test(transform), `icon moved: ${transform}`);
  await page.clock.runFor(700);
  await page.locator("[data-welcome]").waitFor({ state: "detached", ...WAIT });
  await page.locator('main[data-content="home"]').waitFor(WAIT);
  kit.clean();
});

check("welcome: the League client started during the Riot ID step moves on to its account", async (kit) => {
  const page = await atRiotIdStep(kit);
  await page.getByText("Quel est ton Riot ID ?").waitFor(WAIT);
  await emit(page, "client-state", { running: true, phase: "Lobby", account: ACCOUNT });
  await page.locator('[data-welcome="welcome"]').waitFor(WAIT);
  await page.locator("[data-welcome-name]").getByText("Alice").waitFor(WAIT);
  await page.getByRole("button", { name: "Entrer dans HALVO" }).waitFor(WAIT);
  // The blocks have risen once their one-off animations are over.
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState === "finished" || a.effect?.getTiming().iterations === Infinity || a.effect?.getTiming().duration > 5_000), null, WAIT);
  console.log(`      ${await screenshot(page, "welcome-greeting")}`);
  kit.clean();
});

check("welcome: champion select and a game push it aside for this run only; the stored setting still opens it at the next start", async (kit) => {
  for (const phase of ["ChampSelect", "InProgress"]) {
    const page = await kit.open("/index.html", { storage: { ...FRENCH, "halvo-app:ouverture": true } });
    await page.getByRole("button", { name: "Entrer dans HALVO" }).waitFor(WAIT);
    await emit(page, "client-state", { running: true, phase, account: ACCOUNT });
    await page.locator("[data-welcome]").waitFor({ state: "detached", ...WAIT });
    await page.locator('main[data-content="live"]').waitFor(WAIT);
    // Back to the lobby, it does not come back before the next start.
    await emit(page, "client-state", { running: true, phase: "Lobby", account: ACCOUNT });
    await settleEffects(page);
    expect((await page.locator("[data-welcome]").count()) === 0, `${phase}: the welcome came back in the lobby`);
    expect((await storageOf(page))["halvo-app:ouverture"] === "true", `${phase}: the welcome setting was changed`);
  }
  kit.clean();
});

// Each way the phase, the client's first answer and the window's first showing
// may arrive on a busy machine: champion select is what the player sees.
const PHASE_ORDERS = [
  { name: "champion select already there at start", phase: "ChampSelect", at: "answer" },
  { name: "champion select while hidden, then the first showing", phase: "ChampSelect", at: "answer", hidden: true },
  { name: "champion select during the logo", phase: "ChampSelect", at: "logo" },
  { name: "a game during the logo", phase: "InProgress", at: "logo" },
  { name: "champion select before the first answer, which is older", phase: "ChampSelect", at: "before-answer" },
  { name: "champion select once the greeting shows", phase: "ChampSelect", at: "greeting" },
];

check("welcome: whatever the order of phase, answer and showing, champion select and the game are what is seen", async (kit) => {
  for (const order of PHASE_ORDERS) {
    const inPhase = { running: true, phase: order.phase, account: ACCOUNT };
    const first = { answer: inPhase, "before-answer": pending() }[order.at];
    const commands = first ? { client_state: first } : {};
    // The logo lasts 1.4 s: on a starved machine it may be gone before the test looks, so its
    // clock stands still until the phase came during it.
    const clock = order.at === "logo" ? { paused: true } : false;
    const page = await kit.open("/index.html", { commands, clock, hidden: order.hidden ?? false, storage: { ...FRENCH, "halvo-app:ouverture": true } });
    if (order.at === "logo") await page.locator('[data-welcome="logo"]').waitFor(WAIT);
    if (order.at === "greeting") await page.getByRole("button", { name: "Entrer dans HALVO" }).waitFor(WAIT);
    if (order.at !== "answer") await emit(page, "client-state", inPhase);
    if (clock) await page.clock.resume();
    if (order.at === "before-answer") await settle(page, "client_state", { running: true, phase: "Lobby", account: ACCOUNT });
    if (order.hidden) {
      await settleEffects(page);
      await showWindow(page);
    }
    await page.locator('main[data-content="live"]').waitFor(WAIT);
    // The welcome mounts at once when it shows at all (its logo comes first).
    await settleEffects(page);
    if (order.at === "answer" && !order.hidden) console.log(`      ${await screenshot(page, "welcome-aside-champion-select")}`);
    expect((await page.locator("[data-welcome]").count()) === 0, `${order.name}: the welcome covers the live view`);
  }
  kit.clean();
});

/** Pictures that failed and still stand in the page, where the engine draws its broken-picture square. */
async function brokenPictures(page) {
  await page.waitForFunction(() => [...document.images].every((i) => i.complete || i.loading === "lazy"), null, WAIT);
  return page.evaluate(() => [...document.images].filter((i) => i.complete && i.naturalWidth === 0).map((i) => i.getAttribute("src")));
}

check("welcome: without the publisher's pictures, the first-run form and the greeting show no broken picture", async (kit) => {
  const offline = { outside: (url) => (/\.(png|jpg)$/.test(url) ? "abort" : null) };
  const form = await atRiotIdStep(kit, offline);
  const formBroken = await brokenPictures(form);
  console.log(`      ${await screenshot(form, "first-run-no-pictures")}`);
  const greeting = await kit.open("/index.html", {
    ...offline,
    storage: { ...FRENCH, "halvo-app:ouverture": true },
    site: (path) => (path === "/api/app/maitrise" ? { status: "ok", champions: [{ id: "Ahri", level: 7, points: 212_480 }] } : null),
  });
  await greeting.getByRole("button", { name: "Entrer dans HALVO" }).waitFor(WAIT);
  await greeting.locator("[data-welcome-mastery]").waitFor(WAIT);
  const greetingBroken = await brokenPictures(greeting);
  await greeting.waitForFunction(() => document.getAnimations().every((a) => a.playState === "finished" || a.effect?.getTiming().iterations === Infinity || a.effect?.getTiming().duration > 5_000), null, WAIT);
  console.log(`      ${await screenshot(greeting, "welcome-greeting-no-pictures")}`);
  expect(formBroken.length === 0, `first run: broken ${formBroken.join(", ")}`);
  expect(greetingBroken.length === 0, `greeting: broken ${greetingBroken.join(", ")}`);
  kit.clean();
});

check("site away: the first-run form, the account page and Home say so, and read again once the network is back", async (kit) => {
  const AWAY = "Le site HALVO est injoignable pour l'instant : HALVO réessaie dès que le réseau revient.";
  let away = true;
  const site = () => (away ? SITE_UNREACHABLE : null);
  const back = async (page) => {
    away = false;
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
  };

  const form = await atRiotIdStep(kit, { site });
  await form.locator("[data-riotid-form] [data-site-away]").getByText(AWAY).waitFor(WAIT);
  console.log(`      ${await screenshot(form, "first-run-site-away")}`);
  await form.getByRole("button", { name: "Passer pour l'instant" }).click();
  await form.locator("[data-account-choice] [data-site-away]").getByText(AWAY).waitFor(WAIT);
  console.log(`      ${await screenshot(form, "account-choice-site-away")}`);
  await back(form);
  await form.locator("[data-site-away]").waitFor({ state: "detached", ...WAIT });

  away = true;
  const home = await kit.open("/index.html", { storage: FRENCH, site });
  await home.getByText("Profil indisponible").waitFor(WAIT);
  await home.locator("[data-site-away]").getByText(AWAY).waitFor(WAIT);
  console.log(`      ${await screenshot(home, "home-site-away")}`);
  await back(home);
  await home.locator("[data-profile-header]").waitFor(WAIT);
  expect((await home.locator("[data-site-away]").count()) === 0, "Home still says the site is away");
  kit.clean();
});

check("welcome: the Riot ID form cleans the ID, says what is wrong and follows a known player", async (kit) => {
  let fail = true;
  const page = await atRiotIdStep(kit, {
    site: (path, query) => {
      if (path !== "/api/app/joueur") return null;
      if (query.joueur === "Alice#EUW" && fail) return SITE_UNREACHABLE;
      return null;
    },
  });
  const field = page.getByLabel("Nom de jeu #TAG");
  await field.fill("Alice");
  await page.getByText("#TAG", { exact: true }).waitFor(WAIT);
  await page.getByRole("button", { name: "Valider" }).click();
  await page.locator("[data-riotid-error]").getByText("Écris ton Riot ID au format Nom#TAG.").waitFor(WAIT);
  await field.fill("Carol#NA1");
  expect(await page.locator("[data-riotid-error]").textContent() === "", "typing clears the error");
  await page.getByRole("button", { name: "Valider" }).click();
  await page.locator("[data-riotid-error]").getByText("Joueur introuvable sur ce serveur.").waitFor(WAIT);
  await field.fill("Alice  #  EUW");
  await page.getByRole("button", { name: "Valider" }).click();
  await page.locator("[data-riotid-error]").getByText("Le site HALVO ne répond pas. Vérifie ta connexion.").waitFor({ ...WAIT, timeout: 30_000 });
  fail = false;
  await page.getByRole("button", { name: "Valider" }).click();
  await page.locator('[data-welcome="welcome"]').waitFor(WAIT);
  const stored = await storageOf(page);
  expect(stored["halvo-app:compte"] === JSON.stringify({ riotId: "Alice#EUW", region: "euw" }), `account ${stored["halvo-app:compte"]}`);
  expect(JSON.parse(stored["halvo-app:joueur:euw|alice#euw"]).status === "ok", "the answer is kept for the profile");
  const asked = (await calls(page)).filter(([c, a]) => c === "halvo_get" && a.path === "/api/app/joueur").map(([, a]) => Object.fromEntries(a.query).joueur);
  expect(!asked.some((id) => /\s/.test(id)), `asked ${asked.join(", ")}`);
  await page.getByRole("button", { name: "Pas vous ?" }).click();
  await page.locator('[data-welcome="riotid"]').waitFor(WAIT);
  expect((await storageOf(page))["halvo-app:compte"] === undefined, "forgotten");
  kit.clean();
});

check("welcome: videos that all fail leave the still picture; skipping shows the account choice page", async (kit) => {
  const page = await atRiotIdStep(kit, {
    site: (path, query) => (path === "/api/app/ouverture" ? (Object.keys(query).length === 0 ? { status: "ok", videos: ["/manque-1.mp4", "/manque-2.webm"] } : { status: "refus" }) : null),
  });
  await page.locator("[data-welcome-still]").waitFor(WAIT);
  await page.locator("[data-welcome-video]").first().waitFor({ state: "detached", ...WAIT });
  expect((await page.locator("[data-welcome-still]").count()) === 1, "the still picture stays");
  await sent(page, "halvo_get", { path: "/api/app/ouverture", query: [] });
  await page.getByRole("button", { name: "Passer pour l'instant" }).click();
  await page.locator("[data-account-choice]").waitFor(WAIT);
  await page.getByText("Lance League of Legends : HALVO reconnaîtra ton compte tout seul. Ou indique ton Riot ID :").waitFor(WAIT);
  const follow = page.getByRole("button", { name: "Suivre" });
  await page.getByLabel("Nom#TAG").fill("Bob");
  expect(await follow.isDisabled(), "Suivre waits for a Riot ID");
  await page.getByLabel("Serveur").selectOption("kr");
  await page.getByLabel("Nom#TAG").fill("Bob #KR1");
  await follow.click();
  await page.locator("[data-account-chip]").waitFor(WAIT);
  expect((await storageOf(page))["halvo-app:compte"] === JSON.stringify({ riotId: "Bob #KR1", region: "kr" }), "kept as typed, spaces and all");
  kit.clean();
});

check("welcome: the built-in videos play when the site gives none", async (kit) => {
  const page = await atRiotIdStep(kit);
  await page.locator('[data-welcome-video="/halvo-assets/ouverture/provisoire-mire-1.webm"]').waitFor(WAIT);
  await page.waitForFunction(() => document.querySelector("video")?.readyState >= 2, null, WAIT);
  console.log(`      ${await screenshot(page, "welcome-riotid")}`);
  kit.clean();
});

check("search: arrows stop at the ends, removing a recent search refocuses the input, nothing is added", async (kit) => {
  const recents = [{ region: "kr", slug: "Bob-KR1" }, { region: "euw", slug: "Ézio-EUW" }, { region: "na", slug: "a-b-NA1" }];
  const page = await kit.open("/index.html", { storage: { ...FRENCH, "halvo:recherches": recents } });
  await page.locator('main[data-content="home"]').waitFor(WAIT);
  await page.keyboard.press("Control+k");
  const input = page.getByLabel("Rechercher un joueur (Nom#TAG) ou un champion…");
  await input.waitFor(WAIT);
  expect(await input.evaluate((e) => e === document.activeElement), "the input has the focus");
  const selected = () => page.locator('[role=option][aria-selected="true"]').getAttribute("data-entry");
  expect((await selected()) === "recent:kr:Bob-KR1", "the first entry is selected");
  await page.keyboard.press("ArrowUp");
  expect((await selected()) === "recent:kr:Bob-KR1", "stops at the top");
  for (let i = 0; i < 4; i++) await page.keyboard.press("ArrowDown");
  expect((await selected()) === "recent:na:a-b-NA1", "stops at the bottom");
  await page.getByText("a-b#NA1").waitFor(WAIT);
  await page.getByRole("button", { name: "Retirer Ézio#EUW de l'historique" }).click();
  await page.locator('[data-entry="recent:euw:Ézio-EUW"]').waitFor({ state: "detached", ...WAIT });
  expect(await input.evaluate((e) => e === document.activeElement), "the focus is back on the input");
  expect(JSON.parse((await storageOf(page))["halvo:recherches"]).length === 2, "removed from storage");
  await input.fill("zzz");
  await page.getByText("Aucun résultat.").waitFor(WAIT);
  await input.fill("éz");
  await page.locator('[data-entry="champion:Zed"]').waitFor({ state: "detached", ...WAIT }).catch(() => {});
  await input.fill("Carol # NA1");
  await page.getByText("Ouvrir le profil de Carol#NA1").waitFor(WAIT);
  console.log(`      ${await screenshot(page, "search-palette")}`);
  await page.keyboard.press("Enter");
  await page.locator("[data-search-palette]").waitFor({ state: "detached", ...WAIT });
  await page.locator("[data-other-profile]").waitFor(WAIT);
  await settleEffects(page);
  expect(JSON.parse((await storageOf(page))["halvo:recherches"]).length === 2, "an unknown player is not remembered");
  await page.keyboard.press("Control+k");
  await page.getByLabel("Rechercher un joueur (Nom#TAG) ou un champion…").fill("zed");
  await page.keyboard.press("Enter");
  await page.locator('main[data-content="champions"]').waitFor(WAIT);
  kit.clean();
});
