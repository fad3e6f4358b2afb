// Updates: the banner, the title-bar button, the settings card, one notification
// per version, and the install with its progress, against a stand-in updater.
import { answer, calls, check, emit, expect, pending, reject, screenshot, sent, settle, settleEffects, storageOf, WAIT } from "../kit.mjs";
import { siteVersion, updateOffer } from "../fixtures.mjs";

const QUIET = { "halvo-app:ouverture": false, "halvo-app:langue": "fr", "halvo-app:compte": { riotId: "Alice#EUW", region: "euw" } };
const PROGRESS = "plugin:updater|progress";

const count = async (page, cmd) => (await calls(page)).filter(([c]) => c === cmd).length;

async function waitCount(page, cmd, n) {
  await page.waitForFunction(([c, k]) => window.__kit.calls.filter(([x]) => x === c).length >= k, [cmd, n], WAIT).catch(async (e) => {
    throw new Error(`${cmd} sent ${await count(page, cmd)} times, not ${n}: ${e.message}`);
  });
}

async function openUpdates(page) {
  await page.getByRole("button", { name: "Réglages" }).click();
  await page.locator('[data-section="updates"]').click();
  await page.locator("[data-updates-card]").waitFor(WAIT);
}

/** Runs a check from the card and waits until it has ended. */
async function checkNow(page) {
  const before = await count(page, "plugin:updater|check");
  await page.getByRole("button", { name: "Rechercher des mises à jour" }).click();
  await waitCount(page, "plugin:updater|check", before + 1);
  await page.getByRole("button", { name: "Rechercher des mises à jour", disabled: false }).waitFor(WAIT);
  await settleEffects(page);
}

check("updates: checked at start and every 30 minutes; the same offer notifies once, a new version again", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    clock: true,
    commands: { "plugin:updater|check": updateOffer("0.20.0"), "plugin:notification|is_permission_granted": true },
    site: (path) => (path === "/api/app/version" ? siteVersion("0.20.0") : null),
  });
  await page.locator("[data-update-banner='0.20.0']").waitFor(WAIT);
  await page.getByText("HALVO 0.20.0 est prête : un clic sur « Installer », et HALVO se relance tout seul.").first().waitFor(WAIT);
  await page.getByText("Minuteurs des objectifs plus lisibles.").first().waitFor(WAIT);
  await sent(page, "plugin:notification|notify", { title: "HALVO 0.20.0 est disponible" });
  expect(await count(page, "plugin:updater|check") === 1, "one check at start");
  await page.clock.runFor(1_800_000);
  await waitCount(page, "plugin:updater|check", 2);
  await settleEffects(page);
  expect(await count(page, "plugin:notification|notify") === 1, "the same version must not notify twice");

  await answer(page, "plugin:updater|check", updateOffer("0.20.1"));
  await page.clock.runFor(1_800_000);
  await waitCount(page, "plugin:updater|check", 3);
  await sent(page, "plugin:notification|notify", { title: "HALVO 0.20.1 est disponible" });
  expect((await storageOf(page))["halvo-app:maj-notifiee"] === '"0.20.1"', "the notified version is stored");
  // Hidden for the run, shown again by the title bar's button.
  await page.getByRole("button", { name: "Plus tard" }).click();
  await page.locator("[data-update-banner]").waitFor({ state: "detached", ...WAIT });
  await page.locator("[data-update-button]").click();
  await page.locator("[data-update-banner='0.20.1']").waitFor(WAIT);
  console.log(`      ${await screenshot(page, "update-banner")}`);
  kit.clean();
});

check("updates: a refused permission counts as notified and is asked once", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    commands: {
      "plugin:updater|check": updateOffer("0.20.0"),
      "plugin:notification|is_permission_granted": false,
      "plugin:notification|request_permission": "denied",
    },
  });
  await openUpdates(page);
  await sent(page, "plugin:notification|request_permission");
  await checkNow(page);
  expect(await count(page, "plugin:notification|request_permission") === 1, "permission asked once for the version");
  expect(await count(page, "plugin:notification|notify") === 0, "nothing sent without permission");
  expect((await storageOf(page))["halvo-app:maj-notifiee"] === '"0.20.0"', "the version counts as notified");
  kit.clean();
});

check("updates: a site version without offer shows no banner, the card offers the download", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    commands: { "plugin:updater|check": null, "plugin:notification|is_permission_granted": true },
    site: (path) => (path === "/api/app/version" ? siteVersion("v0.19.10", { download: "https://halvo.gg/telecharger" }) : null),
  });
  await openUpdates(page);
  await page.getByText("La version v0.19.10 est disponible.").waitFor(WAIT);
  await page.getByRole("button", { name: "Télécharger" }).waitFor(WAIT);
  await page.getByText("Minuteurs des objectifs plus lisibles.").waitFor(WAIT);
  expect(await page.locator("[data-update-banner]").count() === 0, "no banner without an installable package");
  expect(await page.locator("[data-update-button]").count() === 0, "no title-bar button without a package");
  expect(await count(page, "plugin:notification|notify") === 0, "no notification without a package");
  expect(await page.locator('[data-section="updates"] span[aria-hidden="true"]').count() === 1, "the Updates entry carries a dot");
  await page.getByRole("button", { name: "Télécharger" }).click();
  await sent(page, "plugin:opener|open_url", { url: "https://halvo.gg/telecharger" });
  console.log(`      ${await screenshot(page, "updates-card-download", { fullPage: true })}`);
  kit.clean();
});

check("updates: an unknown size downloads without a percentage; a known one counts", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    commands: { "plugin:updater|check": updateOffer("0.20.0"), "plugin:updater|download_and_install": pending() },
  });
  await page.locator("[data-update-banner]").getByRole("button", { name: "Installer" }).click();
  await sent(page, "plugin:updater|download_and_install", { version: "0.20.0" });
  await emit(page, PROGRESS, { event: "Started", contentLength: null });
  await emit(page, PROGRESS, { event: "Progress", chunkLength: 65536 });
  await page.locator("[data-update-progress]").getByText("Téléchargement…", { exact: true }).waitFor(WAIT);
  expect(await page.getByRole("button", { name: "Plus tard" }).count() === 0, "no closing while downloading");
  expect(await page.locator("[data-update-banner]").getByRole("button", { name: "Installer" }).isDisabled(), "Install waits while downloading");
  await emit(page, PROGRESS, { event: "Started", contentLength: 200_000 });
  await emit(page, PROGRESS, { event: "Progress", chunkLength: 50_000 });
  await page.locator("[data-update-progress]").getByText("Téléchargement… 25 %").waitFor(WAIT);
  await emit(page, PROGRESS, { event: "Finished" });
  await page.getByText("Installation : HALVO va se relancer…").waitFor(WAIT);
  kit.clean();
});

check("updates: an install failure keeps usable buttons and survives a check", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    commands: { "plugin:updater|check": updateOffer("0.20.0"), "plugin:updater|download_and_install": pending() },
  });
  await openUpdates(page);
  await page.getByRole("button", { name: "Installer la mise à jour" }).click();
  await settle(page, "plugin:updater|download_and_install", reject("signature du paquet refusée (clé inconnue)"));
  const failure = "L'installation a échoué ; réessaie, ou télécharge l'installateur sur le site.";
  await page.locator("[data-update-progress]").getByText(failure).waitFor(WAIT);
  await page.locator("[data-update-status]").getByText(failure).waitFor(WAIT);
  await sent(page, "log_event", { level: "error", message: "mise à jour : installation impossible (signature du paquet refusée (clé inconnue))" });
  await checkNow(page);
  await page.locator("[data-update-status]").getByText(failure).waitFor(WAIT);
  const install = page.getByRole("button", { name: "Installer la mise à jour" });
  expect(await install.isEnabled(), "the card's Install stays usable");
  expect(await page.locator("[data-update-banner]").getByRole("button", { name: "Installer" }).isEnabled(), "the banner's Install stays usable");
  await install.click();
  await waitCount(page, "plugin:updater|download_and_install", 2);
  console.log(`      ${await screenshot(page, "updates-card-failed", { fullPage: true })}`);
  kit.clean();
});
