// The main window's views at its smallest size (1040 px wide), as a player
// sees them: page margins, and no text cut where it says something.
import { check, emit, expect, screenshot, WAIT } from "../kit.mjs";
import { IDLE_RECORD, updateOffer } from "../fixtures.mjs";
import { gameDetail } from "../view-fixtures.mjs";

const SMALLEST = { width: 1040, height: 680 };
const FOLDER = "C:\\Users\\alice\\Videos\\HALVO";
const LISTING = { folder: FOLDER, usedBytes: 0, items: [], games: [] };

/** How far from the window's edges the view's texts start and end, in pixels. */
function textInsets() {
  let left = Infinity;
  let right = Infinity;
  const main = document.querySelector("main[data-content]");
  for (const e of main.querySelectorAll("*")) {
    const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
    const box = e.getBoundingClientRect();
    if (!own || box.width === 0) continue;
    left = Math.min(left, box.left);
    right = Math.min(right, window.innerWidth - box.right);
  }
  return { left: Math.round(left), right: Math.round(right) };
}

const VIEWS = {
  home: "[data-page=home] [data-match-card]",
  review: "[data-match-review]",
  champions: "[data-page=tier-list] h1",
  clips: "[data-view-body=clips] h1",
};

check("every view keeps its page margins at the smallest window width", async (kit) => {
  const page = await kit.open("/index.html", { viewport: SMALLEST, commands: { record_library: LISTING } });
  for (const [view, ready] of Object.entries(VIEWS)) {
    await page.locator(`[data-nav="${view}"]`).click();
    await page.locator(`main[data-content="${view}"] ${ready}`).first().waitFor(WAIT);
    const at = await page.evaluate(textInsets);
    expect(at.left >= 16 && at.right >= 16, `${view}: its texts reach ${at.left} px from the left edge and ${at.right} px from the right one`);
  }
  kit.clean();
});

check("clips at the smallest window width: a game's line keeps its start time", async (kit) => {
  const startedAt = new Date(2026, 11, 14, 21, 5).getTime();
  const game = { champion: "MissFortune", events: [], gameLength: 1500, kda: [4, 2, 7], live: false, mode: "CLASSIC", session: "HALVO_S1", startedAt };
  const clip = {
    bytes: 4_200_000, champion: "MissFortune", events: [{ kind: "kill", gameTime: 300 }], favorite: false, gameTime: 300, id: "HALVO_S1_clip1", kind: "clip",
    kinds: ["kill"], mode: "CLASSIC", path: `${FOLDER}\\HALVO_S1_clip1.mp4`, seconds: 11, session: "HALVO_S1", startGameTime: 292, startedAt,
  };
  const page = await kit.open("/index.html", { viewport: SMALLEST, commands: { record_library: { ...LISTING, items: [clip], games: [game] } } });
  await page.locator('[data-nav="clips"]').click();
  const line = page.locator('[data-game="HALVO_S1"]').getByText("Miss Fortune · Faille de l'invocateur · 21:05");
  await line.waitFor(WAIT);
  const cut = await line.evaluate((e) => e.scrollWidth > e.clientWidth);
  expect(!cut, "the line is cut before its start time");
  kit.clean();
});

check("game detail at the smallest window width: every axis keeps its whole name", async (kit) => {
  const page = await kit.open("/index.html", {
    viewport: SMALLEST,
    site: (path, query) => (path === "/api/app/detail" ? gameDetail(query.partie) : null),
  });
  await page.locator("[data-page=home] [data-match-card]").first().click(WAIT);
  const detail = page.locator("[data-game-detail]");
  await detail.locator("[data-tab=analysis]").click();
  // "Gestion de l'avance" lost its end in the label column of the axis bars.
  const axis = detail.locator("[data-tab-body=analysis]").getByText("Gestion de l'avance", { exact: true });
  await axis.waitFor(WAIT);
  expect(!(await axis.evaluate((e) => e.scrollWidth > e.clientWidth)), "the axis name is cut");
  kit.clean();
});

check("review list: a compact match card keeps its time", async (kit) => {
  const page = await kit.open("/index.html", { viewport: SMALLEST, commands: { record_library: LISTING } });
  await page.locator('[data-nav="review"]').click();
  const line = page.locator("[data-view-body=review] [data-match-card]").first().getByText("il y a 2 h", { exact: false });
  await line.waitFor(WAIT);
  // The list's column is 20 rem at every window width: the time fell off the end of the line.
  const cut = await line.evaluate((e) => {
    let block = e;
    while (getComputedStyle(block).display === "inline") block = block.parentElement;
    return block.scrollWidth > block.clientWidth;
  });
  expect(!cut, "the relative time is cut");
  kit.clean();
});

/** Elements drawn past the window's left or right edge, unless a scrolling or clipping box holds them. */
function outsideWindow() {
  const width = document.documentElement.clientWidth;
  const clipped = (e) => {
    for (let a = e.parentElement; a; a = a.parentElement) {
      const o = getComputedStyle(a).overflowX;
      if (o !== "visible") {
        const r = a.getBoundingClientRect();
        return r.left >= -1 && r.right <= width + 1;
      }
    }
    return false;
  };
  const out = [];
  for (const e of document.body.querySelectorAll("*")) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0 || getComputedStyle(e).visibility === "hidden") continue;
    if ((r.right > width + 1 || r.left < -1) && !clipped(e)) {
      const name = e.getAttribute("aria-label") || e.textContent.trim().slice(0, 30) || e.tagName;
      out.push(`${e.tagName.toLowerCase()} "${name}" ${Math.round(r.left)}–${Math.round(r.right)}`);
    }
  }
  return out;
}

const STATES = {
  "update ready": async () => {},
  recording: (page) => emit(page, "record-state", { ...IDLE_RECORD, state: "recording", startedAt: Date.now() - 65_000, engine: "Windows · fenêtre du jeu" }),
  error: (page) => emit(page, "record-state", { ...IDLE_RECORD, note: "error", detail: "moteur libobs : aucune source d'image disponible" }),
};

for (const lang of ["fr", "en"]) {
  check(`nothing leaves the window at the smallest width (${lang}): update ready, recording, error`, async (kit) => {
    const page = await kit.open("/index.html", {
      viewport: { width: 1040, height: 700 },
      storage: { "halvo-app:langue": lang, "halvo-app:ouverture": false },
      commands: { record_library: LISTING, "plugin:updater|check": updateOffer("0.20.0") },
    });
    await page.locator("[data-update-button]").waitFor(WAIT);
    const found = [];
    for (const [state, enter] of Object.entries(STATES)) {
      await enter(page);
      for (const [view, ready] of Object.entries(VIEWS)) {
        await page.locator(`[data-nav="${view}"]`).click();
        await page.locator(`main[data-content="${view}"] ${ready}`).first().waitFor(WAIT);
        for (const e of await page.evaluate(outsideWindow)) found.push(`${state}, ${view}: ${e}`);
      }
    }
    console.log(`      ${await screenshot(page, `smallest-${lang}`)}`);
    expect(found.length === 0, `drawn outside the window:\n        ${[...new Set(found)].slice(0, 12).join("\n        ")}`);
    kit.clean();
  });
}
