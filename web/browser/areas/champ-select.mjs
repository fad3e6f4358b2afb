// Champion select in the live tab, the rune card and its import, the automatic
// import at the window root, and the in-game settings.
import { calls, check, expect, reject, screenshot, sent, settleEffects, storageOf, SITE_UNREACHABLE, WAIT } from "../kit.mjs";
import { ACCOUNT, playerWithMatches } from "../fixtures.mjs";

const IN_SELECT = { running: true, phase: "ChampSelect", account: ACCOUNT };

/** The client's session as `champ_select` gives it: me (cell 2) at mid, Ahri hovered. */
function draft({ me = { championId: 0, championPickIntent: 103 }, position = "middle", locked = false, spells = [4, 7], enemies = [238] } = {}) {
  const member = (cellId, championId, assignedPosition, championPickIntent = 0) => ({ cellId, championId, championPickIntent, assignedPosition });
  return {
    localPlayerCellId: 2,
    myTeam: [
      member(0, 86, "top"),
      member(1, 64, "jungle"),
      { ...member(2, 0, position), ...me },
      member(3, 222, "bottom"),
      member(4, 0, "utility"),
    ],
    theirTeam: enemies.map((championId, i) => ({ cellId: 5 + i, championId, championPickIntent: 0, assignedPosition: "" })),
    bans: { mine: [21], theirs: [62] },
    phase: "BAN_PICK",
    mySpells: spells,
    myPickLocked: locked,
  };
}

// Précision with Conquérant, Domination second: a page as the site offers it.
const SELECTION = { primaryStyle: 8000, subStyle: 8100, primaryIds: [8010, 9111, 9104, 8299], secondaryIds: [8139, 8135], shards: [5005, 5008, 5011] };
const SORCERY = { primaryStyle: 8200, subStyle: 8300, primaryIds: [8229, 8226, 8210, 8237], secondaryIds: [8313, 8347], shards: [5008, 5008, 5011] };
const pageOf = (sel) => ({ primaryStyleId: sel.primaryStyle, subStyleId: sel.subStyle, selectedPerkIds: [...sel.primaryIds, ...sel.secondaryIds, ...sel.shards] });
const BUILD_PAGE = { primary: { id: 8200 }, secondary: { id: 8300 }, primaryIds: SORCERY.primaryIds, secondaryIds: SORCERY.secondaryIds, shards: SORCERY.shards };

function championAnswer({ runes = true, spells = ["SummonerFlash", "SummonerDot"] } = {}) {
  return {
    status: "ok",
    roles: [{ role: "mid", games: 9000 }],
    buildGames: 4210,
    variants: [{ games: 4210, runePage: runes ? BUILD_PAGE : null, items: [6655, 3020, 4645, 3089], boots: 3020, skillOrder: ["Q", "W", "E", "Q"] }],
    build: {
      runes: { games: runes ? 4210 : 0 },
      spells: spells ? { games: 4210, ids: spells } : { games: 0 },
      starts: { games: 4000, items: [1056, 2003] },
      skills: { games: 4100, order: ["Q", "W", "E"] },
      slots: { fourth: [{ id: 3135, games: 800 }], fifth: [{ id: 3157, games: 500 }], sixth: [] },
      options: [{ id: 3102, games: 300 }],
    },
  };
}

const BUILDS = {
  status: "ok",
  pages: [{ page: SELECTION, win: 53.4, games: 1820 }, { page: SORCERY, win: 51.2, games: 640 }],
  otp: [{ name: "Faker", tag: "KR1", region: "kr", tier: "Challenger", lp: 1320, games: 1_210, win: 61.5, otp: true, page: SELECTION, keystone: 8010, sub: 8100, items: [6655, 3020] }],
  popular: [{ games: 9_040, win: 52.1, share: 30, items: [6655, 3020, 4645] }],
  fallback: false,
};

const STANDING = { status: "ok", champion: "Ahri", row: { tier: "S", win: 52.3 }, position: 3, total: 54, versus: [], strong: [{ id: "Zed", win: 55.2 }], weak: [] };

/** The site's answers of champion select; `over` replaces some by path. */
function siteFor(over = {}) {
  return (path, query) => {
    if (path in over) return typeof over[path] === "function" ? over[path](query) : over[path];
    if (path === "/api/app/selection") return STANDING;
    if (path === "/api/app/builds") return BUILDS;
    if (path === "/api/app/champion") return championAnswer();
    if (path === "/api/app/joueur") return playerWithMatches();
    return null;
  };
}

async function openSelect(kit, { commands = {}, site = siteFor(), storage = {}, clock = false, viewport, outside = null } = {}) {
  const page = await kit.open("/index.html", {
    commands: { client_state: IN_SELECT, champ_select: draft(), game_lineup: { teamOne: [], teamTwo: [], queueId: 420 }, import_runes: "HALVO", ...commands },
    site,
    storage: { "halvo-app:ouverture": false, ...storage },
    clock,
    viewport,
    outside,
  });
  await page.locator('[data-champ-select="draft"]').waitFor(WAIT);
  return page;
}

/** The site requests the page sent, as [path, query object]. */
async function siteCalls(page) {
  return (await calls(page)).filter(([c]) => c === "halvo_get").map(([, a]) => [a.path, Object.fromEntries(a.query)]);
}

const laneOf = (page, lane) => page.locator(`[data-lane="${lane}"]`);
const championIn = (page, lane) => laneOf(page, lane).getAttribute("data-champion");

async function drag(page, from, to, { steps = 8, offset = null } = {}) {
  const a = await laneOf(page, from).boundingBox();
  const b = to ? await laneOf(page, to).boundingBox() : null;
  const x = a.x + a.width / 2;
  const y = a.y + a.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (b) await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps });
  else await page.mouse.move(x + offset, y, { steps });
  await page.mouse.up();
  await settleEffects(page);
}

check("champion select: a hovered champion drives standing, builds and runes while its card stays dimmed", async (kit) => {
  const page = await openSelect(kit);
  await page.getByText("Tier S · 52,3 % de victoires · 3e sur 54 en Mid").waitFor(WAIT);
  await page.getByRole("heading", { name: "Meilleures runes pour Ahri" }).waitFor(WAIT);
  await page.locator("[data-builds] [data-popular]").first().waitFor(WAIT);
  const mine = page.locator("[data-me]");
  expect((await mine.getAttribute("data-dimmed")) === "true", "my hovered card should stay dimmed");
  const asked = await siteCalls(page);
  expect(asked.some(([p, q]) => p === "/api/app/selection" && q.champion === "Ahri" && q.role === "mid"), "standing asked for the hovered champion");
  expect(asked.some(([p, q]) => p === "/api/app/builds" && q.id === "Ahri" && q.role === "mid"), "builds asked for the hovered champion");
  expect(!asked.some(([, q]) => "v" in q), "no refresh counter before Refresh");
  console.log(`      ${await screenshot(page, "champ-select", { fullPage: true })}`);
  await page.locator("[data-builds]").scrollIntoViewIfNeeded();
  console.log(`      ${await screenshot(page, "champ-select-builds")}`);

  await page.getByRole("button", { name: "Actualiser" }).click();
  await page.waitForFunction(
    () => window.__kit.calls.some(([c, a]) => c === "halvo_get" && a.path === "/api/app/builds" && a.query.some(([k, v]) => k === "v" && v === "1")),
    null, WAIT,
  );
  const again = await siteCalls(page);
  expect(again.some(([p, q]) => p === "/api/app/draft" && q.v === "1"), "the draft request should carry v too");
  kit.clean();
});

check("champion select: without a draft answer an enemy fills the first free lane; drags swap, stay, ignore the other side and a short move", async (kit) => {
  const page = await openSelect(kit, { commands: { champ_select: draft({ enemies: [238, 222] }) } });
  await laneOf(page, "enemy|top").waitFor(WAIT);
  expect((await championIn(page, "enemy|top")) === "Zed" && (await championIn(page, "enemy|jungle")) === "Jinx", "enemies fill lanes in position order");
  expect((await championIn(page, "ally|mid")) === "Ahri", "my hovered champion sits at my lane");
  const original = page.getByRole("button", { name: "Postes d'origine" });
  expect((await original.count()) === 0, "no reset button before a correction");

  await drag(page, "ally|mid", "ally|mid");
  await drag(page, "ally|mid", "enemy|jungle");
  await drag(page, "ally|mid", null, { offset: 5, steps: 5 });
  expect((await championIn(page, "ally|mid")) === "Ahri" && (await championIn(page, "enemy|jungle")) === "Jinx", "nothing moved");
  expect((await original.count()) === 0, "still no correction");

  await drag(page, "ally|mid", "ally|top");
  expect((await championIn(page, "ally|top")) === "Ahri" && (await championIn(page, "ally|mid")) === "Garen", "the two allies swap");
  await original.waitFor(WAIT);
  await page.locator("[data-position-line]").getByText("Ton poste : Top").waitFor(WAIT);
  await original.click();
  await page.locator("[data-position-line]").getByText("Ton poste : Mid").waitFor(WAIT);
  expect((await storageOf(page))["halvo-app:postes"] === undefined, "champion select corrections stay in memory");
  kit.clean();
});

check("champion select: in ARAM the mode build is asked; an empty order falls back to the Rift build with its notice", async (kit) => {
  const page = await openSelect(kit, {
    commands: { champ_select: draft({ position: "" }), game_lineup: { teamOne: [], teamTwo: [], queueId: 450 } },
    site: siteFor({ "/api/app/mode-build": { status: "ok", order: [], mode: "aram", games: 3 } }),
  });
  await page.getByText("Pas encore assez de parties en ARAM pour ce champion : c'est son build de la Faille.").waitFor(WAIT);
  const asked = await siteCalls(page);
  expect(asked.some(([p, q]) => p === "/api/app/mode-build" && q.id === "Ahri" && q.mode === "aram"), "the mode build is asked");
  expect(asked.some(([p, q]) => p === "/api/app/champion" && q.id === "Ahri" && !("role" in q)), "the Rift build without a role");
  kit.clean();
});

// What the native side refuses with, and what the player reads.
const REFUSALS = [
  ["aucune page libre", "Aucune page de runes modifiable dans le client.", "rune-refused-no-page"],
  // The client answered, but an earlier write of ours is still out: wait, do not look for a closed client.
  ["modification précédente sans réponse", "Une modification précédente attend encore la réponse du client League. Réessaie dans un instant.", "rune-refused-earlier-write"],
];

check("rune card: an edited page is imported without a site build; a refused page shows its message and logs", async (kit) => {
  for (const [refusal, message, shot] of REFUSALS) {
    const page = await openSelect(kit, {
      commands: { import_runes: reject(refusal) },
      site: siteFor({ "/api/app/champion": championAnswer({ runes: false, spells: null }) }),
    });
    await page.getByRole("heading", { name: "Meilleures runes pour Ahri" }).waitFor(WAIT);
    await page.locator('[data-rune="Jeu de jambes"]').click();
    await page.getByRole("heading", { name: "Tes runes pour Ahri" }).waitFor(WAIT);
    await page.getByRole("button", { name: "Utiliser ces runes" }).click();
    await sent(page, "import_runes", {
      page: { name: "HALVO Ahri Mid", primaryStyleId: 8000, subStyleId: 8100, selectedPerkIds: [8021, 9111, 9104, 8299, 8139, 8135, 5005, 5008, 5011] },
    });
    await page.getByText(message).waitFor(WAIT);
    console.log(`      ${await screenshot(page, shot)}`);
    await sent(page, "log_event", { level: "warn", message: `import du build : ${refusal}` });
    expect(!(await calls(page)).some(([c]) => c === "set_spells"), "spells are off by default");
  }
  kit.clean();
});

check("rune card in English: tree, keystone and shard names are the English ones", async (kit) => {
  const page = await openSelect(kit, { storage: { "halvo-app:langue": "en" } });
  await page.getByRole("heading", { name: "Best runes for Ahri" }).waitFor(WAIT);
  const editor = page.locator("[data-rune-editor]");
  await editor.locator("[data-primary-tree]").getByText("Precision", { exact: true }).waitFor(WAIT);
  await editor.locator("[data-secondary-tree]").getByText("Domination", { exact: true }).waitFor(WAIT);
  const titles = await editor.locator('[data-rune="Conquérant"], [data-rune="+10 % vitesse d’attaque"]').evaluateAll((b) => b.map((e) => e.title));
  expect(titles.join() === "Conqueror,+10% attack speed", `rune titles ${titles}`);
  // The small pictures beside a specialist's build say their runes in English too.
  const specialist = page.locator("[data-builds] [data-otp]").first();
  await specialist.locator("img").first().waitFor(WAIT);
  const otpTitles = await specialist.locator("img[title]").evaluateAll((imgs) => imgs.map((i) => i.title));
  await specialist.scrollIntoViewIfNeeded();
  console.log(`      ${await screenshot(page, "specialist-runes-en")}`);
  expect(otpTitles.join() === "Conqueror,Domination", `specialist rune titles ${otpTitles}`);
  kit.clean();
});

check("rune card: a champion build that never comes says so instead of reading for ever", async (kit) => {
  const page = await openSelect(kit, { site: siteFor({ "/api/app/champion": SITE_UNREACHABLE }), clock: true });
  await page.getByText("Lecture du build…").waitFor(WAIT);
  // The request hook tries again after 2 s and 6 s, then gives up.
  for (let i = 0; i < 3; i++) {
    await page.clock.runFor(6_000);
    await settleEffects(page);
  }
  await page.locator("[data-rune-card]").getByText("Le site HALVO ne répond pas. Vérifie ta connexion.").waitFor(WAIT);
  expect((await page.getByText("Lecture du build…").count()) === 0, "no reading text once the build request gave up");

  // A refusal says the site's own message.
  const refused = await openSelect(kit, { site: siteFor({ "/api/app/champion": { status: "indisponible", message: "Build indisponible pour ce champion." } }) });
  await refused.locator("[data-rune-card=failed]").getByText("Build indisponible pour ce champion.").waitFor(WAIT);

  // A refusal without words of its own does not read for ever either.
  const mute = await openSelect(kit, { site: siteFor({ "/api/app/champion": { status: "indisponible" } }) });
  await mute.locator("[data-rune-card=failed]").getByText("Pas encore de build mesuré pour ce champion.").waitFor(WAIT);
  kit.clean();
});

check("champion select with the site away: the champion card and the builds say so, not that too few games were measured", async (kit) => {
  const away = SITE_UNREACHABLE;
  const paths = ["/api/app/draft", "/api/app/selection", "/api/app/builds", "/api/app/champion"];
  const page = await openSelect(kit, { site: siteFor(Object.fromEntries(paths.map((p) => [p, away]))), clock: true });
  // Each request tries again after 2 s and 6 s, then gives up.
  for (let i = 0; i < 3; i++) {
    await page.clock.runFor(6_000);
    await settleEffects(page);
  }
  const unreachable = "Le site HALVO ne répond pas. Vérifie ta connexion.";
  await page.locator("[data-champion-card] [data-standing]").getByText(unreachable).waitFor(WAIT);
  await page.locator("[data-builds] [data-builds-away]").getByText(unreachable).waitFor(WAIT);
  expect((await page.getByText("Pas assez de parties mesurées à ce poste.").count()) === 0, "no word of too few games while the site is away");

  // The site answers, without a row for this position: then too few games is the reason.
  const few = await openSelect(kit, { site: siteFor({ "/api/app/selection": { status: "ok", champion: "Ahri", versus: [], strong: [], weak: [] } }) });
  await few.locator("[data-champion-card] [data-standing]").getByText("Pas assez de parties mesurées à ce poste.").waitFor(WAIT);
  expect((await few.locator("[data-builds-away]").count()) === 0, "the builds answered");
  kit.clean();
});

check("champion select at the smallest window width: each tile's figures stay on one line", async (kit) => {
  const page = await openSelect(kit, { viewport: { width: 1040, height: 680 } });
  await page.locator("[data-tile]").first().waitFor(WAIT);
  // "12 V – 7 D" broke after its dash when five tiles shared the narrow column.
  const broken = await page.locator("[data-tile] > p:nth-child(2)").evaluateAll((values) =>
    values.filter((p) => p.getClientRects().length > 0 && p.getBoundingClientRect().height > 1.5 * parseFloat(getComputedStyle(p).lineHeight)).map((p) => p.textContent));
  expect(broken.length === 0, `figures on two lines: ${broken.join(" | ")}`);
  kit.clean();
});

check("champion select: game counts are written with the language's grouping", async (kit) => {
  const page = await openSelect(kit);
  // 1820 games: "1 820" in French as everywhere else in the pages, never "1820".
  await page.locator('[data-source="page-0"]').getByText(/^53,4\s%\s·\s1\s820 parties$/).waitFor(WAIT);
  await page.locator("[data-builds] [data-popular]").first().getByText(/^52,1\s%\s·\s9\s040$/).waitFor(WAIT);
  await page.locator("[data-builds] [data-otp]").first().getByText(/^1\s210\s·\s61,5\s%$/).waitFor(WAIT);
  kit.clean();
});

check("champion select: every champion shown by its picture alone is named, by initials on the picture and its name on hover", async (kit) => {
  const page = await openSelect(kit);
  await page.locator("[data-lanes] img, main img[src^='/lol/champions/']").first().waitFor(WAIT);
  await page.waitForFunction(() => [...document.querySelectorAll("main img[src^='/lol/champions/']")].every((i) => i.complete), null, WAIT);
  const pictures = await page.evaluate(() =>
    [...document.querySelectorAll("main img[src^='/lol/champions/']")].map((img) => {
      // Light pixels: the initials the picture carries where no art can be had.
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext("2d");
      context.drawImage(img, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let light = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] > 200 && data[i + 1] > 200 && data[i + 2] > 200) light++;
      return { id: img.getAttribute("src").replace(/^.*\/(\w+)\.png$/, "$1"), title: img.title, light };
    }),
  );
  await page.locator("main").evaluate((m) => m.scrollTo({ top: 0 }));
  console.log(`      ${await screenshot(page, "champion-pictures-named")}`);
  expect(pictures.length >= 6, `${pictures.length} champion pictures`);
  const unnamed = pictures.filter((p) => !p.title || p.title === p.id && /[a-z][A-Z]/.test(p.id) || p.light === 0);
  expect(unnamed.length === 0, `unnamed: ${JSON.stringify(unnamed)}`);
  kit.clean();
});

const SMALLEST = { width: 1040, height: 700 };
const CHAMPION_LIST = /\/data\/\w+\/champion\.json$/;

/** The League client's list as `champion_summary` gives it: names in the client's language. */
const CLIENT_CHAMPIONS = [
  { id: "Garen", key: 86, name: "Garen" }, { id: "LeeSin", key: 64, name: "Lee Sin" }, { id: "Ahri", key: 103, name: "Ahri" },
  { id: "Jinx", key: 222, name: "Jinx" }, { id: "Zed", key: 238, name: "Zed" }, { id: "MissFortune", key: 21, name: "Miss Fortune" },
  { id: "MonkeyKing", key: 62, name: "Wukong" },
];

check("champion select: a champion list that failed at start comes once the network is back", async (kit) => {
  let down = true;
  let asked = 0;
  const outside = (url) => (CHAMPION_LIST.test(url) && (asked++, down) ? "abort" : null);
  const page = await openSelect(kit, { outside, viewport: SMALLEST, clock: true });
  await page.waitForFunction(() => true);
  await settleEffects(page);
  expect((await championIn(page, "ally|mid")) !== "Ahri", "no champion without a list");
  // While the service is away the list is asked again, with growing waits.
  for (let i = 0; i < 3; i++) {
    await page.clock.runFor(8_000);
    await settleEffects(page);
  }
  const whileDown = asked;
  expect(whileDown >= 3, `the list was asked ${whileDown} times while the service was away`);
  down = false;
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await laneOf(page, "ally|mid").and(page.locator('[data-champion="Ahri"]')).waitFor(WAIT);
  await page.getByRole("heading", { name: "Meilleures runes pour Ahri" }).waitFor(WAIT);
  console.log(`      ${await screenshot(page, "champ-select-list-back")}`);
  kit.clean();
});

for (const lang of ["fr", "en"]) {
  check(`champion select without the publisher's data (${lang}): the League client's list fills lanes, rune card and import`, async (kit) => {
    const page = await openSelect(kit, {
      commands: { champion_summary: CLIENT_CHAMPIONS },
      outside: (url) => (CHAMPION_LIST.test(url) ? "abort" : null),
      storage: { "halvo-app:langue": lang },
      viewport: SMALLEST,
    });
    await laneOf(page, "ally|mid").and(page.locator('[data-champion="Ahri"]')).waitFor(WAIT);
    expect((await championIn(page, "enemy|top")) === "Zed", "the enemy is known from the client's list");
    await page.getByRole("heading", { name: lang === "fr" ? "Meilleures runes pour Ahri" : "Best runes for Ahri" }).waitFor(WAIT);
    await page.getByRole("button", { name: lang === "fr" ? "Utiliser ces runes" : "Use these runes" }).click();
    await sent(page, "import_runes", { page: { name: "HALVO Ahri Mid", ...pageOf(SELECTION) } });
    console.log(`      ${await screenshot(page, `champ-select-client-list-${lang}`)}`);
    kit.clean();
  });
}

for (const lang of ["fr", "en"]) {
  check(`rune editor (${lang}): every tree and rune shows its picture from the rune document; badges only without it`, async (kit) => {
    const pictures = (page) => page.locator("[data-rune-editor]").evaluate((editor) => {
      const buttons = [...editor.querySelectorAll("[data-rune]")];
      return { buttons: buttons.length, pictures: buttons.filter((b) => b.querySelector("img")).length, badges: buttons.filter((b) => !b.querySelector("img")).map((b) => b.textContent) };
    });
    const heading = lang === "fr" ? "Meilleures runes pour Ahri" : "Best runes for Ahri";
    const page = await openSelect(kit, { storage: { "halvo-app:langue": lang }, viewport: SMALLEST });
    await page.getByRole("heading", { name: heading }).waitFor(WAIT);
    await page.waitForFunction(() => {
      const buttons = [...document.querySelectorAll("[data-rune-editor] [data-rune]")];
      return buttons.length > 0 && buttons.every((b) => b.querySelector("img"));
    }, null, WAIT).catch(() => {});
    const seen = await pictures(page);
    expect(seen.badges.length === 0, `badges instead of pictures: ${seen.badges.join(" ")}`);
    const titles = await page.locator('[data-rune-editor] [data-rune="Triomphe"], [data-rune-editor] [data-rune="Légende : alacrité"]').evaluateAll((b) => b.map((e) => e.title));
    const want = lang === "fr" ? "Triomphe,Légende : alacrité" : "Triumph,Legend: Alacrity";
    expect(titles.join() === want, `minor rune titles ${titles}`);
    await page.locator("[data-rune-editor]").scrollIntoViewIfNeeded();
    console.log(`      ${await screenshot(page, `rune-editor-${lang}`)}`);

    // Without the rune document the shipped pictures stay and the rest fall back to badges.
    const offline = await openSelect(kit, { storage: { "halvo-app:langue": lang }, viewport: SMALLEST, outside: (url) => (/runesReforged\.json$/.test(url) ? "abort" : null) });
    await offline.getByRole("heading", { name: heading }).waitFor(WAIT);
    const without = await pictures(offline);
    expect(without.badges.length > 0 && without.badges.length + without.pictures === without.buttons, `offline: ${JSON.stringify(without)}`);
    kit.clean();
  });
}

check("rune card: “Utiliser ces runes” imports the most played page on screen, not the champion build's", async (kit) => {
  const page = await openSelect(kit, { viewport: SMALLEST });
  await page.locator('[data-source="page-0"][aria-pressed="true"]').waitFor(WAIT);
  await page.locator("[data-rune-editor] [data-primary-tree='8000']").waitFor(WAIT);
  await page.getByRole("button", { name: "Utiliser ces runes" }).click();
  await sent(page, "import_runes");
  const imported = (await calls(page)).filter(([c]) => c === "import_runes").map(([, a]) => a.page);
  expect(JSON.stringify(imported) === JSON.stringify([{ name: "HALVO Ahri Mid", ...pageOf(SELECTION) }]), `imported ${JSON.stringify(imported)}`);
  kit.clean();
});

// ARAM's own build: Sorcery, with Flash and Mark.
const ARAM_BUILD = { status: "ok", mode: "aram", games: 5_210, order: [6655, 3020, 4645], starts: [1056], runes: BUILD_PAGE, spells: ["SummonerFlash", "SummonerSnowball"] };

for (const lang of ["fr", "en"]) {
  check(`rune card in ARAM (${lang}): the mode build's runes and spells are shown and imported, never the Rift's`, async (kit) => {
    const page = await openSelect(kit, {
      commands: { champ_select: draft({ position: "" }), game_lineup: { teamOne: [], teamTwo: [], queueId: 450 } },
      site: siteFor({ "/api/app/mode-build": ARAM_BUILD }),
      storage: { "halvo-app:langue": lang, ...AUTO(false, true) },
      viewport: SMALLEST,
    });
    await page.getByText(lang === "fr" ? "Build ARAM : le plus joué dans ce mode." : "ARAM build: the most played in this mode.").waitFor(WAIT);
    await page.locator("[data-rune-editor] [data-primary-tree='8200']").waitFor(WAIT);
    expect((await page.locator("[data-sources]").count()) === 0, "the Rift's measured pages are offered in ARAM");
    const spells = await page.locator("[data-build-spells] img").evaluateAll((imgs) => imgs.map((i) => i.alt));
    expect(spells.join() === "SummonerFlash,SummonerSnowball", `spells shown ${spells}`);
    console.log(`      ${await screenshot(page, `rune-card-aram-${lang}`)}`);
    await page.getByRole("button", { name: lang === "fr" ? "Utiliser ces runes" : "Use these runes" }).click();
    await sent(page, "import_runes", { page: { name: "HALVO Ahri", ...pageOf(SORCERY) } });
    // Flash stays on its key; Mark takes the other slot.
    await sent(page, "set_spells", { spell1: 4, spell2: 32 });

    // A specialist's page chosen by the player replaces the mode's page, on screen and in the import.
    await page.locator("[data-otp='0']").getByRole("button", { name: lang === "fr" ? "Ses runes" : "Their runes" }).click();
    await page.locator("[data-rune-editor] [data-primary-tree='8000']").waitFor(WAIT);
    await page.getByRole("button", { name: lang === "fr" ? "Utiliser ces runes" : "Use these runes" }).click();
    await sent(page, "import_runes", { page: { name: "HALVO Ahri", ...pageOf(SELECTION) } });
    kit.clean();
  });
}

check("rune card in ARAM without the mode's own build: the Rift's spells are neither shown nor set", async (kit) => {
  const page = await openSelect(kit, {
    commands: { champ_select: draft({ position: "" }), game_lineup: { teamOne: [], teamTwo: [], queueId: 450 } },
    site: siteFor({ "/api/app/mode-build": { status: "ok", order: [], mode: "aram", games: 3 }, "/api/app/champion": championAnswer({ spells: ["SummonerSmite", "SummonerFlash"] }) }),
    storage: AUTO(false, true),
    viewport: SMALLEST,
  });
  await page.getByText("Pas encore assez de parties en ARAM pour ce champion : c'est son build de la Faille.").waitFor(WAIT);
  expect((await page.locator("[data-build-spells]").count()) === 0, "Rift spells shown in ARAM");
  await page.getByRole("button", { name: "Utiliser ces runes" }).click();
  await sent(page, "import_runes");
  await page.locator("[data-import-status]").waitFor(WAIT);
  expect(!(await calls(page)).some(([c]) => c === "set_spells"), "Rift spells were set in ARAM");
  kit.clean();
});

const AUTO = (autoRunes, autoSpells) => ({ "halvo-app:en-jeu": { version: 2, autoRunes, autoSpells } });

async function passes(page, n) {
  for (let i = 0; i < n; i++) {
    await page.clock.runFor(2_000);
    await settleEffects(page);
  }
}

check("automatic import: once per champion and position once the pick is locked", async (kit) => {
  const page = await openSelect(kit, {
    commands: { champ_select: draft({ me: { championId: 103, championPickIntent: 103 }, locked: true }) },
    storage: AUTO(true, false),
    clock: true,
  });
  await sent(page, "import_runes", { page: { name: "HALVO Ahri Mid", primaryStyleId: 8200, subStyleId: 8300, selectedPerkIds: [8229, 8226, 8210, 8237, 8313, 8347, 5008, 5008, 5011] } });
  await passes(page, 3);
  const imports = (await calls(page)).filter(([c]) => c === "import_runes").length;
  expect(imports === 1, `one import, not ${imports}`);
  await page.getByText("Page « HALVO Ahri Mid » active.").waitFor(WAIT);
  kit.clean();
});

check("automatic import without the publisher's data: the League client's list lets it fire once the pick is locked", async (kit) => {
  const page = await openSelect(kit, {
    commands: { champion_summary: CLIENT_CHAMPIONS, champ_select: draft({ me: { championId: 103, championPickIntent: 103 }, locked: true }) },
    outside: (url) => (CHAMPION_LIST.test(url) ? "abort" : null),
    storage: AUTO(true, false),
    viewport: SMALLEST,
  });
  await sent(page, "import_runes", { page: { name: "HALVO Ahri Mid", primaryStyleId: 8200, subStyleId: 8300, selectedPerkIds: [8229, 8226, 8210, 8237, 8313, 8347, 5008, 5008, 5011] } });
  await page.getByText("Page « HALVO Ahri Mid » active.").waitFor(WAIT);
  kit.clean();
});

check("automatic import: nothing without a position", async (kit) => {
  const page = await openSelect(kit, {
    commands: { champ_select: draft({ me: { championId: 103 }, locked: true, position: "" }) },
    storage: AUTO(true, true),
    clock: true,
  });
  await passes(page, 3);
  const names = (await calls(page)).map(([c]) => c);
  expect(!names.includes("import_runes") && !names.includes("set_spells"), "no import without a position");
  kit.clean();
});

check("automatic import: spells alone call only set_spells, keeping Flash on its key; spells in place send nothing", async (kit) => {
  const page = await openSelect(kit, {
    commands: { champ_select: draft({ me: { championId: 103 }, locked: true, spells: [7, 4] }) },
    storage: AUTO(false, true),
  });
  await sent(page, "set_spells", { spell1: 14, spell2: 4 });
  await page.getByText("Sorts du build choisis.").waitFor(WAIT);
  expect(!(await calls(page)).some(([c]) => c === "import_runes"), "no rune page with spells alone");

  const inPlace = await openSelect(kit, {
    commands: { champ_select: draft({ me: { championId: 103 }, locked: true, spells: [14, 4] }) },
    storage: AUTO(false, true),
  });
  await inPlace.getByText("Sorts déjà en place.").waitFor(WAIT);
  expect(!(await calls(inPlace)).some(([c]) => c === "set_spells" || c === "import_runes"), "nothing sent when the spells are in place");
  kit.clean();
});

check("in-game settings: a change in a second window reaches the first", async (kit) => {
  const first = await kit.open("/index.html", { storage: { "halvo-app:ouverture": false } });
  const open = async (page) => {
    await page.getByRole("button", { name: "Réglages" }).click();
    await page.locator('[data-section="ingame"]').click();
    await page.locator('[data-section-body="ingame"]').waitFor(WAIT);
  };
  await open(first);
  const second = await first.context().newPage();
  await second.goto(first.url());
  // Without the bridge no player is followed there: the welcome asks for one first. It speaks the
  // language the first window showed, not the browser's English.
  await second.getByRole("button", { name: "Passer pour l'instant" }).click();
  await second.locator("[data-welcome]").waitFor({ state: "detached", ...WAIT });
  await open(second);
  await second.getByRole("switch", { name: "Importer les runes automatiquement" }).click();
  await first.locator('[role="switch"][aria-label="Importer les runes automatiquement"][aria-checked="true"]').waitFor(WAIT);
  expect((await storageOf(first))["halvo-app:en-jeu"] === '{"version":2,"autoRunes":true,"autoSpells":false}', "stored with its version");
  console.log(`      ${await screenshot(first, "settings-ingame", { fullPage: true })}`);
  kit.clean();
});

check("champion card: game counts and margins are written in the page's language", async (kit) => {
  const versus = [{ opponent: "Zed", games: 1520, win: 51.2, usual: 50, margin: 2.35 }];
  const standing = { ...STANDING, versus };
  for (const [lang, text] of [["fr", "1 520 parties · ± 2,35 pts"], ["en", "1,520 games · ± 2.35 pts"]]) {
    const page = await openSelect(kit, { site: siteFor({ "/api/app/selection": standing }), storage: { "halvo-app:langue": lang } });
    const line = page.locator('[data-versus="Zed"]');
    await line.waitFor(WAIT);
    // Grouping separators differ by language (a narrow no-break space in French).
    const shown = (await line.textContent()).replace(/[\u00a0\u202f]/g, " ");
    expect(shown.includes(text), `${lang}: "${shown}" should hold "${text}"`);
    await page.close();
  }
  kit.clean();
});
