// What the pages draw while nobody looks: nothing at a hidden start, nothing
// for ever on a settled view, nothing while the window is covered.
import { check, emit, expect, screenshot, settleEffects, showWindow, SITE_UNREACHABLE, WAIT } from "../kit.mjs";
import { siteVersion, updateOffer } from "../fixtures.mjs";

const CLOSED = { running: false, phase: null, account: null };
const FRENCH = { "halvo-app:langue": "fr" };
const TWO_VIDEOS = ["/halvo-assets/ouverture/provisoire-mire-2.mp4", "/halvo-assets/ouverture/provisoire-mire-3.mp4"];

/** The animations that never end, as "name of element: animation" lines. */
const endless = (page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.effect?.getTiming().iterations === Infinity && a.playState !== "finished")
      .map((a) => `${a.effect?.target?.getAttribute("class") ?? "?"}: ${a.animationName ?? a.id}`),
  );

const running = (page) => page.evaluate(() => document.getAnimations().filter((a) => a.playState === "running").length);

check("still: at a hidden start the welcome screen stands still at its logo until the window's first showing, which shows it first", async (kit) => {
  const page = await kit.open("/index.html", { hidden: true, commands: { client_state: CLOSED }, storage: FRENCH, clock: { paused: true } });
  await page.locator('[data-welcome="logo"]').waitFor({ state: "attached", ...WAIT });
  await settleEffects(page);
  // Long past the logo's time: hidden, it has not moved on.
  await page.clock.runFor(5_000);
  await settleEffects(page);
  expect((await page.locator('[data-welcome="logo"]').count()) === 1, "the logo's time ran while hidden");
  expect((await page.locator("video").count()) === 0, "no video while hidden");
  expect((await running(page)) === 0, `${await running(page)} animations run while hidden`);
  await showWindow(page);
  await settleEffects(page);
  console.log(`      ${await screenshot(page, "first-showing-welcome")}`);
  await page.locator('[data-welcome="logo"]').waitFor(WAIT);
  await page.clock.runFor(1_500);
  await page.locator('[data-welcome="riotid"]').waitFor(WAIT);
  kit.clean();
});

check("still: the Riot ID step plays each video once and rests on the last, with no endless animation and no caret until typing", async (kit) => {
  const page = await kit.open("/index.html", {
    commands: { client_state: CLOSED },
    storage: FRENCH,
    site: (path) => (path === "/api/app/ouverture" ? { status: "ok", videos: TWO_VIDEOS } : null),
  });
  await page.locator('[data-welcome="riotid"]').waitFor(WAIT);
  expect(await page.evaluate(() => document.activeElement === document.body), "nothing has the focus at first");
  await page.locator(`[data-welcome-video="${TWO_VIDEOS[1]}"]`).waitFor({ ...WAIT, timeout: 30_000 });
  await page.waitForFunction(() => document.querySelector("video")?.ended === true, null, { timeout: 30_000 });
  await settleEffects(page);
  expect((await page.locator(`[data-welcome-video="${TWO_VIDEOS[1]}"]`).count()) === 1, "the last video stays on its last picture");
  expect(await page.evaluate(() => document.querySelector("video").paused), "and does not start again");
  const left = await endless(page);
  expect(left.length === 0, `endless animations: ${left.join(", ")}`);
  await page.keyboard.type("Al");
  const field = page.getByLabel("Nom de jeu #TAG");
  expect((await field.inputValue()) === "Al", `the first character goes into the box: "${await field.inputValue()}"`);
  expect(await field.evaluate((e) => e === document.activeElement), "the box has the focus");
  kit.clean();
});

check("still: the greeting's background moves once and rests", async (kit) => {
  // Without mastery nor games, the greeting has no champion art: the moving background stands behind it.
  const page = await kit.open("/index.html", {
    commands: { client_state: CLOSED },
    storage: FRENCH,
    site: (path) => (path === "/api/app/maitrise" ? { status: "ok", champions: [] } : path === "/api/app/joueur" ? SITE_UNREACHABLE : null),
  });
  await page.locator('[data-welcome="riotid"]').waitFor(WAIT);
  await emit(page, "client-state", { running: true, phase: "Lobby", account: { gameName: "Alice", tagLine: "EUW", region: "EUW", locale: "fr_FR", icon: 29, level: 100 } });
  await page.locator('[data-welcome="welcome"]').waitFor(WAIT);
  await page.locator(".aurora").waitFor({ state: "attached", ...WAIT });
  const left = await endless(page);
  expect(left.length === 0, `endless animations: ${left.join(", ")}`);
  kit.clean();
});

check("still: a covered window pauses its animations and videos, and resumes them when seen again", async (kit) => {
  const page = await kit.open("/index.html", { commands: { client_state: CLOSED }, storage: FRENCH });
  await page.locator('[data-welcome="riotid"]').waitFor(WAIT);
  await page.waitForFunction(() => { const v = document.querySelector("video"); return v && !v.paused && v.currentTime > 0; }, null, WAIT);
  await emit(page, "window-covered", true);
  expect(await page.evaluate(() => document.documentElement.hasAttribute("data-unseen")), "the page knows it is unseen");
  expect(await page.evaluate(() => document.querySelector("video").paused), "the video waits");
  expect((await running(page)) === 0, `${await running(page)} animations still run`);
  await emit(page, "window-covered", false);
  await page.waitForFunction(() => !document.querySelector("video").paused, null, WAIT);
  expect(!(await page.evaluate(() => document.documentElement.hasAttribute("data-unseen"))), "seen again");
  kit.clean();
});

check("still: the update banner's animations and the settings dot end by themselves; « Plus tard » stills the dot", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: { "halvo-app:ouverture": false, "halvo-app:langue": "fr", "halvo-app:compte": { riotId: "Alice#EUW", region: "euw" } },
    commands: { "plugin:updater|check": updateOffer("0.20.0") },
    site: (path) => (path === "/api/app/version" ? siteVersion("0.20.0") : null),
  });
  await page.locator("[data-update-banner='0.20.0']").waitFor(WAIT);
  const left = await endless(page);
  expect(left.length === 0, `endless animations: ${left.join(", ")}`);
  const dot = page.getByRole("button", { name: "Réglages" }).locator("span");
  expect((await dot.evaluate((e) => e.getAnimations().length)) === 1, "the settings dot pulses at first");
  await page.getByRole("button", { name: "Plus tard" }).click();
  await page.locator("[data-update-banner]").waitFor({ state: "detached", ...WAIT });
  expect((await dot.count()) === 1, "the dot stays");
  expect((await dot.evaluate((e) => e.getAnimations().length)) === 0, "without pulsing");
  kit.clean();
});
