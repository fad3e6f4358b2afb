// Matchups: the board of "Mon champion" and of "Contrer", the matchup panel,
// the champion picker and the rank picker, over the site's answers.
import { calls, check, expect, screenshot, sent, WAIT } from "../kit.mjs";
import { CHAMPIONS } from "../../scripts/make-pictures.mjs";

const QUIET = { "halvo-app:ouverture": false, "halvo-app:langue": "fr" };
const CLOSED = { running: false, phase: null, account: null };

const row = (id, win, gap, games, share, verdict) => ({ id, win, gap, games, share, verdict });

/** The site's board of Ahri at mid, or an empty one for a skill level it has not counted. */
function board(query) {
  if (query.niveau) return { status: "ok", champion: query.champion, role: "mid", roles: [{ role: "mid" }], patches: ["25.24"], games: 0, base: 50, levels: false, rows: [] };
  return {
    status: "ok", champion: query.champion, role: query.role ?? "mid", roles: [{ role: "mid" }, { role: "top" }, { role: "support" }, { role: "adc" }],
    patches: ["25.24", "25.23", "25.22"], games: 48210, base: 50.8, levels: false,
    rows: [
      row("Zed", 54.1, 3.3, 812, 9.1, "favorable"),
      row("Garen", 51.8, 1.0, 15, 0.4, "even"),
      row("LeeSin", 50.8, 0, 40, 2.2, "even"),
      row("Thresh", 47.2, -3.6, 300, 5.0, "hard"),
    ],
  };
}

const DETAIL = { status: "ok", win: 54.1, games: 80, margin: 6.2, usual: null, lane: { share: 44, ahead: { win: 71.4, games: 30 }, even: { win: 52, games: 20 } } };

function site(path, query) {
  if (path === "/api/app/matchups") return board(query);
  if (path === "/api/app/affrontement") return DETAIL;
  return null;
}

const boardAsks = async (page) => (await calls(page)).filter(([c, a]) => c === "halvo_get" && a.path === "/api/app/matchups").map(([, a]) => Object.fromEntries(a.query));

async function openMatchups(kit, options) {
  const page = await kit.open("/index.html", { storage: QUIET, site, ...options });
  await page.locator('[data-nav="matchups"]').click();
  await page.locator("[data-matchups]").waitFor(WAIT);
  return page;
}

check("matchups: without games the view asks for a champion; a counter pick opens with the pick first", async (kit) => {
  const page = await openMatchups(kit, {
    commands: { client_state: CLOSED },
    storage: { ...QUIET, "halvo-app:compte": { riotId: "Bob#KR1", region: "kr" } },
  });
  await page.getByText("Choisis un champion").waitFor(WAIT);
  await page.getByText("HALVO affiche ses affrontements les plus favorables et les plus difficiles.").waitFor(WAIT);
  expect((await boardAsks(page)).length === 0, "nothing asked without a champion");
  await page.getByRole("tab", { name: "Contrer un adversaire" }).click();
  await page.getByText("Choisis l'adversaire à contrer").waitFor(WAIT);
  const field = page.getByLabel("Adversaire à contrer");
  await field.fill("zed");
  await field.press("Enter");
  await page.locator('[data-board="counter"]').waitFor(WAIT);
  // Thresh's row (gap −3.6) is the best pick, seen from its side.
  await page.locator('[data-best-picks] [data-pick="Thresh"]').getByText("52,8 %").waitFor(WAIT);
  await page.getByText("Aucun de tes champions récents n'a assez d'affrontements contre Zed à ce poste.").waitFor(WAIT);
  await page.locator('[data-pick="Thresh"]').click();
  await page.locator('[data-matchup-panel="Thresh|Zed"]').waitFor(WAIT);
  await sent(page, "halvo_get", { path: "/api/app/affrontement", query: [["champion", "Thresh"], ["adversaire", "Zed"], ["role", "mid"]] });
  await page.getByText("Pas d'affrontement récent avec Thresh contre Zed.").waitFor(WAIT);
  kit.clean();
});

check("matchups: my most played champion's board, its panel (usual unknown in ice, Escape, Fermer, outside) and the rank level", async (kit) => {
  const page = await openMatchups(kit);
  await page.locator('[data-board="mine"]').waitFor(WAIT);
  expect(JSON.stringify((await boardAsks(page))[0]) === JSON.stringify({ champion: "Ahri", role: "mid" }), "Ahri at mid from the pool");
  await page.getByText("Tous les rangs · tous serveurs · patchs 25.22 à 25.24 · 48 210 affrontements de Ahri").waitFor(WAIT);
  await page.getByText("Le plus dur : Thresh (−3,6) · le plus facile : Zed (+3,3)").waitFor(WAIT);
  expect((await page.locator("[data-roles] button").count()) === 3, "three positions at most");
  // A gap of exactly 0 is a struggle; the own record comes from the player's games.
  await page.locator('[data-matchup-table="Tu souffres"] [data-row="LeeSin"]').waitFor(WAIT);
  await page.locator('[data-matchup-table="Tu as l\'avantage"] [data-row="Zed"]').getByText("3V 2D").waitFor(WAIT);
  console.log(`      ${await screenshot(page, "matchups-mine", { fullPage: true })}`);

  await page.locator('[data-map-point="Zed"]').click();
  const panel = page.locator('[data-matchup-panel="Ahri|Zed"]');
  await panel.waitFor(WAIT);
  await panel.locator('[data-win-tone="ice"]').getByText("54,1 %").waitFor(WAIT);
  await panel.getByText("Moins de 100 parties : à prendre comme une tendance.").waitFor(WAIT);
  await panel.getByText("3 victoires, 2 défaites avec Ahri contre Zed.").waitFor(WAIT);
  console.log(`      ${await screenshot(page, "matchups-panel")}`);
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached", ...WAIT });
  await page.locator('[data-row="Thresh"]').click();
  await page.locator('[data-matchup-panel="Ahri|Thresh"]').getByRole("button", { name: "Fermer" }).click();
  await page.locator("[data-matchup-panel]").waitFor({ state: "detached", ...WAIT });
  await page.locator('[data-row="Zed"]').click();
  await page.locator("[data-matchup-panel]").waitFor(WAIT);
  await page.mouse.click(30, 400);
  await page.locator("[data-matchup-panel]").waitFor({ state: "detached", ...WAIT });

  await page.locator("[data-rank-picker] > button").click();
  await page.locator("[data-rank-picker]").getByText("Ton rang").waitFor(WAIT);
  await page.getByRole("menuitem", { name: "Émeraude" }).click();
  await page.getByText("Pas encore assez de parties").waitFor(WAIT);
  await page.getByText("Les affrontements par niveau de jeu sont comptés depuis le 25 novembre 2026", { exact: false }).waitFor(WAIT);
  const asks = await boardAsks(page);
  expect(asks.at(-1).niveau === "mid", `asked ${JSON.stringify(asks.at(-1))}`);
  kit.clean();
});

check("matchups: the champion picker lists at most 40 and Enter takes the first", async (kit) => {
  const page = await openMatchups(kit);
  const names = Object.fromEntries(CHAMPIONS.map((id, i) => [id, { id, key: String(1000 + i), name: id }]));
  await page.route(/\/data\/fr_FR\/champion\.json$/, (route) => route.fulfill({ json: { type: "champion", data: names } }));
  await page.reload();
  await page.locator('[data-nav="matchups"]').click();
  const field = page.getByLabel("Ton champion");
  await field.fill("a");
  await page.locator("[data-champion-picker] [role=option]").first().waitFor(WAIT);
  const listed = await page.locator("[data-champion-picker] [role=option]").count();
  expect(listed === 40, `${listed} listed`);
  await field.press("Enter");
  await page.locator("[data-champion-picker] [role=option]").first().waitFor({ state: "detached", ...WAIT });
  await sent(page, "halvo_get", { path: "/api/app/matchups", query: [["champion", "Aatrox"]] });
  kit.clean();
});
