// Home, profile, game detail, tier list and champion page, over the site's
// answers: the 25-game player, a game's detail, the tier list, a champion page.
import { calls, check, expect, screenshot, SITE_UNREACHABLE, WAIT } from "../kit.mjs";
import { playerWithMatches } from "../fixtures.mjs";
import { championPage, gameDetail, TIER_LIST } from "../view-fixtures.mjs";

const UNREACHABLE = "Le site HALVO ne répond pas. Vérifie ta connexion.";
const STORED_ALICE = "halvo-app:joueur:euw|alice#euw";
/** No welcome screen over the views. */
const QUIET = { "halvo-app:ouverture": false };
const TALL = { width: 1320, height: 2000 };
const fail = SITE_UNREACHABLE;

/** The site's answers of these checks; `over(path, query)` may replace any of them. */
function site(over = () => null) {
  return (path, query) => {
    const own = over(path, query);
    if (own) return own;
    if (path === "/api/app/detail") return gameDetail(query.partie);
    if (path === "/api/app/tier") return TIER_LIST;
    if (path === "/api/app/champion") return championPage(query.id, query.role);
    return null;
  };
}

const siteCalls = async (page, path) => (await calls(page)).filter(([c, a]) => c === "halvo_get" && a.path === path).map(([, a]) => Object.fromEntries(a.query));

check("home shows the tiles, twelve cards and the progress rows of 25 games", async (kit) => {
  const page = await kit.open("/index.html", { storage: QUIET, site: site(), viewport: TALL });
  await page.locator("[data-page=home] [data-match-card]").first().waitFor(WAIT);
  for (const tile of ["Note HALVO moyenne", "Victoires (20 parties)", "Consigne en cours", "Axe à travailler"]) {
    await page.locator(`[data-tile-label="${tile}"]`).waitFor(WAIT);
  }
  expect((await page.locator("[data-match-card]").count()) === 12, "twelve match cards");
  expect((await page.locator("[data-metric]").count()) === 5, "five progress rows");
  // 25 games: the last ten are compared with the fifteen before them.
  expect((await page.locator("[data-metric] [data-delta]").count()) === 5, "each row shows its delta");
  await page.getByText("Face aux joueurs Émeraude, Mid · 20 dernières parties").waitFor(WAIT);
  await page.getByText("Aucune consigne en cours.", { exact: false }).waitFor(WAIT);
  await page.waitForTimeout(800);
  await screenshot(page, "home");
  kit.clean();
});

check("home: a queue that no game is left in shows its empty text with the tiles at 0", async (kit) => {
  // After an update the flex games are gone while the flex filter stays chosen.
  const page = await kit.open("/index.html", {
    storage: QUIET,
    site: site((path, query) => {
      if (path !== "/api/app/joueur" || query.frais !== "1") return null;
      const answer = playerWithMatches();
      return { ...answer, matches: answer.matches.filter((m) => m.mode !== "Classée flex") };
    }),
  });
  await page.locator("[data-page=home] [data-match-card]").first().waitFor(WAIT);
  await page.getByRole("button", { name: "Classée flex", exact: true }).click();
  await page.getByRole("button", { name: "Mettre à jour" }).click();
  await page.getByText("Aucune partie dans cette file.").waitFor(WAIT);
  await page.locator('[data-tile-label="Victoires (0 parties)"]').waitFor(WAIT);
  expect((await page.locator("[data-tile=wins]").innerText()).startsWith("0"), "the win tile reads 0 %");
  kit.clean();
});

check("a match card without a place keeps a blank badge slot as wide as the others", async (kit) => {
  const page = await kit.open("/index.html", { storage: QUIET, site: site() });
  await page.locator("[data-page=home] [data-match-card]").first().waitFor(WAIT);
  const blank = page.locator("[data-match-card] [data-placement=none]").first();
  const placed = page.locator("[data-match-card] [data-placement]:not([data-placement=none])").first();
  const [a, b] = [await blank.boundingBox(), await placed.boundingBox()];
  expect(a && b && a.width === b.width && a.width > 0, `blank slot ${a?.width} against ${b?.width}`);
  kit.clean();
});

check("home: an error beside the stored copy shows the red box over the stored games", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: { ...QUIET, [STORED_ALICE]: playerWithMatches() },
    site: site((path) => (path === "/api/app/joueur" ? fail : null)),
  });
  await page.locator("[data-error-box]").getByText(UNREACHABLE).waitFor(WAIT);
  expect((await page.locator("[data-match-card]").count()) === 12, "the stored games stay");
  kit.clean();
});

check("without a stored copy a failing site gives Profil indisponible, with Réessayer on home only", async (kit) => {
  let asked = 0;
  const page = await kit.open("/index.html", {
    storage: QUIET,
    site: site((path) => (path === "/api/app/joueur" ? (asked++, fail) : null)),
  });
  await page.getByText("Profil indisponible").waitFor(WAIT);
  await page.getByText(UNREACHABLE).waitFor(WAIT);
  const before = asked;
  await page.getByRole("button", { name: "Réessayer" }).click();
  await page.waitForFunction((n) => window.__kit.calls.filter(([c, a]) => c === "halvo_get" && a.path === "/api/app/joueur").length > n, before, WAIT);
  await page.locator("[data-nav=profile]").click();
  await page.locator("main[data-content=profile]").getByText("Profil indisponible").waitFor(WAIT);
  expect((await page.getByRole("button", { name: "Réessayer" }).count()) === 0, "no retry button on the profile");
  kit.clean();
});

check("a home card opens the profile with its game's detail: scoreboard, analysis, lead and build", async (kit) => {
  const page = await kit.open("/index.html", { storage: QUIET, site: site(), viewport: TALL });
  const first = page.locator("[data-page=home] [data-match-card]").first();
  await first.waitFor(WAIT);
  const id = await first.getAttribute("data-match-card");
  await first.click();
  const detail = page.locator(`[data-page=profile] [data-game-detail="${id}"]`);
  await detail.locator("[data-tab-body=scores]").waitFor(WAIT);
  expect((await detail.locator("[data-scoreboard-row]").count()) === 1, "my row is marked");
  expect((await siteCalls(page, "/api/app/detail"))[0]?.partie === id, "the detail of that game is asked");
  await page.waitForTimeout(600);
  await screenshot(page, "detail-scores");

  await detail.locator("[data-tab=analysis]").click();
  await detail.locator("[data-tab-body=analysis]").waitFor(WAIT);
  // Nobody plays mid in the other team: no lane duel and no gold note.
  expect((await detail.locator("[data-lane-duel]").count()) === 0, "no lane duel without an opponent");
  expect((await detail.getByText(" face à ", { exact: false }).count()) === 0, "no gold note without an opponent");
  await screenshot(page, "detail-analysis");

  await detail.locator("[data-tab=gold]").click();
  await detail.locator("[data-lead-chart]").waitFor(WAIT);
  expect((await detail.locator("[data-objective=mine]").count()) === 2, "two objectives of my team on the top edge");
  await screenshot(page, "detail-gold");

  await detail.locator("[data-tab=build]").click();
  await detail.locator("[data-purchases]").waitFor(WAIT);
  expect((await detail.locator("[data-rune-chosen]").count()) >= 9, "chosen runes and shards are ringed");
  // Every tree and rune has its picture, from the rune document as in the rune card: no letter badges.
  const badges = () => detail.locator("[data-rune-tree] [data-rune-icon]").evaluateAll((icons) => icons.filter((i) => !i.querySelector("img")).map((i) => i.dataset.runeIcon));
  await page.waitForFunction(() => [...document.querySelectorAll("[data-rune-tree] [data-rune-icon]")].every((i) => i.querySelector("img")), null, WAIT).catch(() => {});
  const lettered = await badges();
  console.log(`      ${await screenshot(page, "detail-build")}`);
  expect(lettered.length === 0, `runes without their picture: ${lettered.join(", ")}`);

  // Another click on the open card folds it.
  await page.locator(`[data-page=profile] [data-match-card="${id}"]`).click();
  await detail.waitFor({ state: "detached", ...WAIT });
  await screenshot(page, "profile");
  kit.clean();
});

check("a refused detail shows the site's message", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    site: site((path) => (path === "/api/app/detail" ? { status: "introuvable", message: "Cette partie n'est plus disponible chez l'éditeur." } : null)),
  });
  await page.locator("[data-page=home] [data-match-card]").first().click(WAIT);
  await page.locator("[data-detail-message]").getByText("Cette partie n'est plus disponible chez l'éditeur.").waitFor(WAIT);
  kit.clean();
});

check("a failing detail ends on the connection text after the 2 s and 6 s retries", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    clock: true,
    site: site((path) => (path === "/api/app/detail" ? fail : null)),
  });
  await page.locator("[data-page=home] [data-match-card]").first().click(WAIT);
  await page.getByText("Lecture de la partie…").waitFor(WAIT);
  for (const [ms, tries] of [[2_000, 2], [6_000, 3]]) {
    // The installed clock also runs on its own: on a busy machine the retry may already have come.
    await page.waitForFunction((n) => window.__kit.calls.filter(([c, a]) => c === "halvo_get" && a.path === "/api/app/detail").length >= n - 1, tries, WAIT);
    await page.clock.runFor(ms);
  }
  await page.locator("[data-game-detail]").getByText(UNREACHABLE).waitFor(WAIT);
  expect((await siteCalls(page, "/api/app/detail")).length === 3, "three tries");
  kit.clean();
});

check("a tier row opens the champion page with its role; one variant shows no variant buttons", async (kit) => {
  const page = await kit.open("/index.html", { storage: QUIET, site: site(), viewport: TALL });
  await page.locator("[data-nav=champions]").click();
  await page.locator("[data-tier-row]").first().waitFor(WAIT);
  await page.getByText(/1\s284\s301 parties classées analysées · patch 25\.24/).waitFor(WAIT);
  // Grouped: S+ first, then S, then A with its best score first.
  const order = await page.locator("[data-tier-row]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-tier-row")));
  expect(order.join() === "LeeSin,Ahri,Garen,Thresh,Jinx,Zed", `tier order ${order}`);
  await page.waitForTimeout(600);
  await screenshot(page, "tier-list");
  await page.locator("[data-tier-row=Garen]").click();
  await page.locator("[data-page=champion-page][data-champion=Garen][data-role=top] [data-core]").waitFor(WAIT);
  const asked = (await siteCalls(page, "/api/app/champion")).at(-1);
  expect(asked.id === "Garen" && asked.role === "top" && asked.rang === "Tous", `champion query ${JSON.stringify(asked)}`);
  expect((await page.locator("[data-variants]").count()) === 0, "no variant buttons for a single build");
  await page.getByText("2e/58").waitFor(WAIT);
  await screenshot(page, "champion-page");
  kit.clean();
});

check("a failing champion request ends on Fiche indisponible", async (kit) => {
  const page = await kit.open("/index.html", {
    storage: QUIET,
    clock: true,
    site: site((path) => (path === "/api/app/champion" ? fail : null)),
  });
  await page.locator("[data-nav=champions]").click();
  await page.locator("[data-tier-row=Ahri]").click(WAIT);
  await page.getByText("Chargement de la fiche…").waitFor(WAIT);
  for (const [ms, tries] of [[2_000, 2], [6_000, 3]]) {
    // The installed clock also runs on its own: on a busy machine the retry may already have come.
    await page.waitForFunction((n) => window.__kit.calls.filter(([c, a]) => c === "halvo_get" && a.path === "/api/app/champion").length >= n - 1, tries, WAIT);
    await page.clock.runFor(ms);
  }
  await page.locator("[data-page-unavailable]").getByText("Fiche indisponible").waitFor(WAIT);
  kit.clean();
});
