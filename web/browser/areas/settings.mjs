// The settings frame: General, Data and the diagnostic card.
import { check, expect, pending, reject, screenshot, sent, settle, storageOf, WAIT, calls } from "../kit.mjs";
import { playerWithMatches, playerWithoutMatches } from "../fixtures.mjs";

const MINE = "halvo-app:joueur:euw|alice#euw";
const OTHERS = ["halvo-app:joueur:kr|bob#kr1", "halvo-app:joueur:na|carol#na1"];

/** Stored values as a returning user has them, with a stranger's key among them. */
function returningUser() {
  return {
    [MINE]: playerWithMatches(),
    [OTHERS[0]]: playerWithoutMatches(),
    [OTHERS[1]]: playerWithMatches(),
    "halvo-app:compte": { riotId: "Alice#EUW", region: "euw" },
    "halvo-app:ouverture": false,
    "halvo-app:overlays": { version: 3, enabled: true },
    "halvo:consignes": [{ id: "c1", text: "Garder une balise de contrôle" }],
    "halvo:carnet": [],
    "halvo:recherches": [{ region: "kr", slug: "Bob-KR1" }],
    "autre-site:jeton": "x",
  };
}

async function openSection(kit, section, options = {}) {
  const page = await kit.open("/index.html", options);
  await page.getByRole("button", { name: "Réglages" }).click();
  await page.locator(`[data-section="${section}"]`).click();
  await page.locator(`[data-settings="${section}"]`).waitFor(WAIT);
  return page;
}

check("settings: General shows the client account and keeps the autostart switch when its change fails", async (kit) => {
  const page = await openSection(kit, "general", {
    commands: { "plugin:autostart|is_enabled": false, "plugin:autostart|enable": pending() },
  });
  await page.locator('[data-followed="client"]').waitFor(WAIT);
  const autostart = page.getByRole("switch", { name: "Lancer à l'ouverture de session" });
  await autostart.click();
  await settle(page, "plugin:autostart|enable", reject("registre refusé"));
  expect((await autostart.getAttribute("aria-checked")) === "false", "a failed change must leave the switch off");
  const league = page.getByRole("switch", { name: "Ouvrir avec League" });
  await league.click();
  await sent(page, "set_open_with_league", { value: false });
  expect((await storageOf(page))["halvo-app:ouvrir-avec-league"] === "false", "the choice should be stored");
  console.log(`      ${await screenshot(page, "settings-general", { fullPage: true })}`);
  kit.clean();
});

check("settings: choosing English from General stores it and turns the tray", async (kit) => {
  const page = await openSection(kit, "general");
  await page.getByRole("button", { name: "English" }).click();
  await sent(page, "set_tray_lang", { lang: "en" });
  await page.getByRole("heading", { name: "General" }).waitFor(WAIT);
  expect((await storageOf(page))["halvo-app:langue"] === '"en"', "the language should be stored");
  // The choice outlives a restart, over the French account's locale.
  await page.reload();
  await page.locator('[data-account-chip][title$=" · In the lobby"]').waitFor(WAIT);
  expect((await page.getAttribute("html", "lang")) === "en", "document language should stay en");
  kit.clean();
});

check("settings: \"Vider\" removes only the other players' profiles", async (kit) => {
  const page = await openSection(kit, "data", { storage: returningUser() });
  await page.getByText("1 compte suivi, 2 autres profils, 50 parties").waitFor(WAIT);
  const before = await storageOf(page);
  await page.getByRole("button", { name: "Vider (2)" }).click();
  await page.getByRole("button", { name: "Rien à vider" }).waitFor(WAIT);
  const after = await storageOf(page);
  const gone = Object.keys(before).filter((k) => !(k in after));
  expect(JSON.stringify(gone.sort()) === JSON.stringify(OTHERS), `removed: ${gone.join(", ")}`);
  await page.getByText("1 compte suivi, 0 autre profil, 25 parties").waitFor(WAIT);
  console.log(`      ${await screenshot(page, "settings-data", { fullPage: true })}`);
  kit.clean();
});

check("settings: \"Tout effacer\" removes exactly HALVO's keys, keeps the recent searches and reloads", async (kit) => {
  const page = await openSection(kit, "data", { storage: returningUser() });
  await page.getByRole("button", { name: "Tout effacer" }).click();
  await page.getByRole("button", { name: "Annuler" }).click();
  await page.getByRole("button", { name: "Tout effacer" }).click();
  const reloaded = page.waitForEvent("load");
  await page.getByRole("button", { name: "Confirmer l'effacement" }).click();
  await reloaded;
  const rewritten = ["halvo-app:overlay-joueur", "halvo-app:langue-affichee"];
  const left = Object.keys(await storageOf(page)).filter((k) => !rewritten.includes(k)).sort();
  // The reloaded page writes the overlay record for the client's account and the language it shows
  // again; nothing else of ours is back.
  expect(JSON.stringify(left) === JSON.stringify(["autre-site:jeton", "halvo:recherches"]), `left: ${left.join(", ")}`);
  await page.locator('main[data-view="home"]').waitFor(WAIT);
  kit.clean();
});

check("settings: a failing copy keeps the report on screen and logs the failure", async (kit) => {
  const page = await openSection(kit, "updates", { commands: { copy_text: reject("presse-papiers occupé"), diagnostic: pending() } });
  await page.getByRole("button", { name: "Copier le diagnostic" }).click();
  await page.locator('button:disabled:has-text("Copier le diagnostic")').waitFor(WAIT);
  await settle(page, "diagnostic", "HALVO 0.19.3\nSystème : Debian GNU/Linux 12 (bookworm) (build 6.1.0-28-amd64)\n");
  await sent(page, "log_event", { level: "warn", message: "diagnostic : presse-papiers occupé" });
  await page.locator("[data-diagnostic-report]").getByText("Système : Debian GNU/Linux 12 (bookworm) (build 6.1.0-28-amd64)").waitFor(WAIT);
  expect((await page.getByRole("button", { name: "Diagnostic copié" }).count()) === 0, "the button must not say copied");
  console.log(`      ${await screenshot(page, "settings-updates")}`);
  kit.clean();
});

check("settings: the report is copied, and the log folder button needs a log folder", async (kit) => {
  const page = await openSection(kit, "data", { commands: { app_paths: { data: null, logs: null } } });
  await page.getByText("Visible dans l'application installée.").waitFor(WAIT);
  expect(await page.getByRole("button", { name: "Ouvrir", exact: true }).isDisabled(), "Ouvrir needs a log folder");
  await page.locator('[data-section="updates"]').click();
  await page.getByRole("button", { name: "Copier le diagnostic" }).click();
  await page.getByRole("button", { name: "Diagnostic copié" }).waitFor(WAIT);
  const copied = (await calls(page)).find(([c]) => c === "copy_text");
  expect(copied?.[1].text.startsWith("HALVO 0.19.3"), "the report should be what diagnostic answered");
  kit.clean();
});
