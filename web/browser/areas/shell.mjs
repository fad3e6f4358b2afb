// The main window's frame: start-up, title bar, language, navigation.
import { answer, calls, check, emit, expect, pending, screenshot, sent, settleEffects, WAIT } from "../kit.mjs";
import { ACCOUNT, IDLE_RECORD, playerWithMatches } from "../fixtures.mjs";

check("main window starts, shows the client phase and pushes its settings", async (kit) => {
  const page = await kit.open("/index.html");
  await page.locator('[data-account-chip][title="Émeraude II · Dans le salon"]').waitFor(WAIT);
  await page.getByText("HALVO", { exact: true }).first().waitFor(WAIT);
  for (const cmd of ["client_state", "set_open_with_league", "set_tray_lang", "record_settings", "record_status"]) await sent(page, cmd);
  const args = Object.fromEntries(await calls(page));
  expect(args.set_open_with_league.value === true, "open-with-League should default to true");
  expect(args.record_settings.settings.capture === "highlights", "record_settings should carry the defaults");
  // The account's French locale wins over the English browser while no language is stored.
  await sent(page, "set_tray_lang", { lang: "fr" });
  expect((await page.getAttribute("html", "lang")) === "fr", "document language should be fr");
  kit.clean();
});

check("main window follows client-state events and hides itself to the tray", async (kit) => {
  const page = await kit.open("/index.html", { storage: { "halvo-app:compte": { riotId: "Alice#EUW", region: "euw" } } });
  await page.locator("[data-account-chip]").waitFor(WAIT);
  // The client closes; the manual account is followed, and the account's language stays.
  await emit(page, "client-state", { running: false, phase: null, account: null });
  await page.locator('[data-account-chip][title$=" · League fermé"]').waitFor(WAIT);
  await page.getByRole("button", { name: "Fermer dans la barre des tâches" }).click();
  await sent(page, "plugin:window|hide");
  kit.clean();
});

// What the cross and the General settings say closing does, with and without a tray host.
const CLOSING = [
  { tray: true, lang: "fr", cross: "Fermer dans la barre des tâches", hint: "Fermer la fenêtre range HALVO dans la barre des tâches ; « Quitter » se trouve dans le menu de son icône." },
  { tray: false, lang: "fr", cross: "Fermer et quitter HALVO", hint: "Ce bureau n'a pas de zone de notification : fermer la fenêtre quitte HALVO.", shot: "closing-without-tray" },
  { tray: false, lang: "en", cross: "Close and quit HALVO", hint: "This desktop has no notification area: closing the window quits HALVO." },
];

check("closing: the cross and the settings say what closing does on this desktop, and follow a tray host that comes", async (kit) => {
  for (const c of CLOSING) {
    const page = await kit.open("/index.html", { commands: { tray_shown: c.tray }, storage: { "halvo-app:langue": c.lang } });
    const cross = page.getByRole("button", { name: c.cross, exact: true });
    await cross.waitFor(WAIT);
    await page.getByRole("button", { name: c.lang === "fr" ? "Réglages" : "Settings", exact: true }).click();
    await page.getByText(c.hint, { exact: false }).waitFor(WAIT);
    if (c.shot) {
      await cross.hover();
      await page.waitForFunction(() => document.querySelector("[data-section-body=general]"), null, WAIT);
      console.log(`      ${await screenshot(page, c.shot)}`);
    }
    const promises = await page.getByText(c.lang === "fr" ? "barre des tâches" : "taskbar", { exact: false }).count();
    expect(c.tray || promises === 0, `${c.lang}: ${promises} texts still promise a tray`);
    if (!c.tray && c.lang === "fr") {
      // A panel with a tray starts later: the next focus of the window finds it.
      await answer(page, "tray_shown", true);
      await page.evaluate(() => window.dispatchEvent(new Event("focus")));
      await page.getByRole("button", { name: "Fermer dans la barre des tâches", exact: true }).waitFor(WAIT);
    }
  }
  kit.clean();
});

check("a stored language is used and sent to the tray", async (kit) => {
  const page = await kit.open("/index.html", { storage: { "halvo-app:langue": "en" } });
  await page.locator('[data-account-chip][title$=" · In the lobby"]').waitFor(WAIT);
  await sent(page, "set_tray_lang", { lang: "en" });
  kit.clean();
});

// The League client is read seconds after the start (here: never): the first screen already
// speaks the language the main window showed last time, else the system's.
check("language: before the client answers, the main window speaks the language it last showed, else the system's", async (kit) => {
  const cases = [
    { locale: "en-US", storage: { "halvo-app:langue-affichee": "fr" }, lang: "fr", settings: "Réglages" },
    { locale: "fr-FR", storage: { "halvo-app:langue-affichee": "en" }, lang: "en", settings: "Settings" },
    { locale: "fr-FR", storage: {}, lang: "fr", settings: "Réglages" },
    { locale: "en-US", storage: {}, lang: "en", settings: "Settings" },
  ];
  for (const c of cases) {
    const page = await kit.open("/index.html", { locale: c.locale, storage: c.storage, commands: { client_state: pending() } });
    const what = `${c.locale}, last shown ${c.storage["halvo-app:langue-affichee"] ?? "none"}`;
    await page.getByRole("button", { name: c.settings, exact: true }).waitFor(WAIT);
    await sent(page, "set_tray_lang", { lang: c.lang });
    expect((await page.getAttribute("html", "lang")) === c.lang, `${what}: document language`);
    const told = (await calls(page)).filter(([n]) => n === "set_tray_lang").map(([, a]) => a.lang);
    expect(told.every((l) => l === c.lang), `${what}: the tray was told ${told.join(", ")}`);
  }
  kit.clean();
});

check("in a plain browser the main window loads harmlessly", async (kit) => {
  const page = await kit.open("/index.html", { label: null });
  await page.locator("[data-title-bar]").waitFor(WAIT);
  await page.getByRole("button", { name: "Settings" }).waitFor(WAIT);
  expect((await page.getByRole("button", { name: "Close to the taskbar" }).count()) === 0, "no window buttons outside the program");
  kit.clean();
});

check("champion select switches to the live view, and the live dot shows", async (kit) => {
  const page = await kit.open("/index.html");
  await page.locator('main[data-view="home"]').waitFor(WAIT);
  await page.locator("[data-account-chip]").waitFor(WAIT);
  await emit(page, "client-state", { running: true, phase: "ChampSelect", account: ACCOUNT });
  await page.locator('main[data-content="live"]').waitFor(WAIT);
  expect((await page.locator('[data-nav="live"] > span[aria-hidden]').count()) === 1, "the live entry should carry a dot");
  // Back returns to home; the history moved forward by one.
  await page.getByRole("button", { name: "Précédent" }).click();
  await page.locator('main[data-view="home"]').waitFor(WAIT);
  kit.clean();
});

check("an account on a server the site does not read, without a manual account, shows the account choice", async (kit) => {
  const page = await kit.open("/index.html", {
    commands: { client_state: { running: true, phase: "Lobby", account: { ...ACCOUNT, region: "TR1", locale: "tr_TR" } } },
  });
  // Without a followed player the welcome asks for a Riot ID once per run
  // (in English: the client's Turkish locale is not one of the pages').
  await page.getByRole("button", { name: "Skip for now" }).click();
  await page.locator("[data-welcome]").waitFor({ state: "detached", ...WAIT });
  await page.locator('main[data-content="account-choice"]').waitFor(WAIT);
  expect((await page.locator("[data-account-chip]").count()) === 0, "no account chip without a followed player");
  expect(await page.locator('[data-nav="home"]').isDisabled(), "Home needs a followed player");
  await page.locator('[data-nav="champions"]').click();
  await page.locator('main[data-content="champions"]').waitFor(WAIT);
  kit.clean();
});

check("Ctrl+K toggles the search palette anywhere in the window", async (kit) => {
  const page = await kit.open("/index.html");
  const search = page.locator("[data-search-button]");
  await search.waitFor(WAIT);
  await page.keyboard.press("Control+k");
  await page.locator('[data-search-button][aria-expanded="true"]').waitFor(WAIT);
  await page.keyboard.press("Control+K");
  await page.locator('[data-search-button][aria-expanded="false"]').waitFor(WAIT);
  await search.click();
  await page.locator('[data-search-button][aria-expanded="true"]').waitFor(WAIT);
  kit.clean();
});

check("title bar, as the user sees it", async (kit) => {
  const page = await kit.open("/index.html", { commands: { record_status: { ...IDLE_RECORD, state: "recording", startedAt: Date.now() } } });
  await page.locator("[data-account-chip] img").waitFor(WAIT);
  await page.locator('[data-nav="clips"] > span[aria-hidden]').waitFor(WAIT);
  console.log(`      ${await screenshot(page, "title-bar", { clip: { x: 0, y: 0, width: 1320, height: 48 } })}`);
  console.log(`      ${await screenshot(page, "main-window")}`);
  // The window's smallest size: every title bar item still fits on the bar.
  await page.setViewportSize({ width: 1040, height: 680 });
  const overflow = await page.evaluate(() => {
    const bar = document.querySelector("[data-title-bar]");
    return bar.scrollWidth - bar.clientWidth;
  });
  console.log(`      ${await screenshot(page, "title-bar-narrow", { clip: { x: 0, y: 0, width: 1040, height: 48 } })}`);
  expect(overflow <= 0, `the title bar overflows by ${overflow} px at 1040 px`);
  kit.clean();
});

check("after a game, the review opens once the game reaches the site", async (kit) => {
  let finished = null;
  const site = (path, query) => {
    if (path !== "/api/app/joueur" || query.joueur !== "Alice#EUW") return null;
    const answer = playerWithMatches();
    if (finished) answer.matches.unshift({ ...answer.matches[0], id: "EUW1_7240000001", endedAt: finished });
    return answer;
  };
  const page = await kit.open("/index.html", { clock: true, site, commands: { client_state: { running: true, phase: "InProgress", account: ACCOUNT } } });
  await page.locator('main[data-content="live"]').waitFor(WAIT);
  await emit(page, "client-state", { running: true, phase: "EndOfGame", account: ACCOUNT });
  // The live dot shows the wait; its timers start with the effects that follow.
  await page.locator('[data-nav="live"] > span[aria-hidden]').waitFor(WAIT);
  await settleEffects(page);
  // The first attempt finds only older games; the second finds the one that just ended.
  await page.clock.fastForward(45_000);
  await sent(page, "halvo_get", { path: "/api/app/joueur", query: [["region", "euw"], ["joueur", "Alice#EUW"], ["frais", "1"]] });
  finished = await page.evaluate(() => Date.now());
  await page.clock.fastForward(30_000);
  await page.locator('main[data-content="review"]').waitFor(WAIT);
  expect((await page.locator('[data-nav="live"] > span[aria-hidden]').count()) === 0, "the live dot goes once the review opened");
  kit.clean();
});
