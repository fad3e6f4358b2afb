// Recording settings, the clips library and the death review.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answer, calls, check, emit, expect, pending, reject, screenshot, sent, serveFile, settle, settleEffects, storageOf, WAIT } from "../kit.mjs";
import { ACCOUNT, IDLE_RECORD } from "../fixtures.mjs";

// ---- a tiny video, made once -----------------------------------------------------

let video = null;
/** 20 s of 160 x 90 test picture in H.264 (MP4), made with ffmpeg on first use. */
function tinyVideo() {
  if (video) return video;
  const dir = mkdtempSync(join(tmpdir(), "halvo-video-"));
  const out = join(dir, "clip.mp4");
  const run = spawnSync("ffmpeg", [
    "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=20:size=160x90:rate=10",
    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-movflags", "+faststart", "-y", out,
  ]);
  if (run.status !== 0) throw new Error(`ffmpeg: ${run.stderr}`);
  video = readFileSync(out);
  rmSync(dir, { recursive: true, force: true });
  return video;
}

// ---- the native listing, shaped like the recorder's ---------------------------------

const FOLDER = "C:\\Users\\alice\\Videos\\HALVO";
const HOUR = 3_600_000;

function entry(id, over = {}) {
  return {
    bytes: 4_200_000, champion: "Ahri", events: [], favorite: false, gameTime: null, id, kind: "clip", kinds: [],
    mode: "CLASSIC", path: `${FOLDER}\\${id}.mp4`, seconds: 11, session: "HALVO_S1", startGameTime: null, startedAt: 0, ...over,
  };
}

function listing(now, { items, games }) {
  const list = items ?? [
    entry("HALVO_S1_clip1", { startedAt: now - HOUR, kinds: ["kill", "kill"], gameTime: 300, events: [{ kind: "kill", gameTime: 300 }, { kind: "kill", gameTime: 302 }], startGameTime: 292 }),
    entry("HALVO_S1_clip2", { startedAt: now - HOUR, kinds: ["death"], gameTime: 640, events: [{ kind: "death", gameTime: 640 }], startGameTime: 632 }),
  ];
  return {
    folder: FOLDER,
    games: games ?? [{ champion: "Ahri", events: [], gameLength: 1500, kda: [4, 2, 7], live: false, mode: "CLASSIC", session: "HALVO_S1", startedAt: now - HOUR }],
    items: list,
    usedBytes: list.reduce((s, i) => s + i.bytes, 0),
  };
}

const recordLibraryCount = async (page) => (await calls(page)).filter(([c]) => c === "record_library").length;
const lastSettings = async (page) => (await calls(page)).filter(([c]) => c === "record_settings").at(-1)[1].settings;

/** Opens a view; `files` are served as local files before it shows, once `until` settles. */
async function openView(kit, view, options, files = {}, until = null) {
  const page = await kit.open("/index.html", options);
  for (const [path, bytes] of Object.entries(files)) await serveFile(page, path, bytes, { until });
  await page.locator(`[data-nav="${view}"]`).click();
  return page;
}

// ---- recording settings ----------------------------------------------------------------

const FIELDS = "capture,modes,events,before,after,hotkeySeconds,folder,limitGb,fps,quality,audio,method,engine";

check("recording settings: every change sends the whole record; a cancelled folder dialog changes nothing", async (kit) => {
  const now = Date.now();
  const page = await kit.open("/index.html", {
    commands: { record_library: listing(now, {}), record_pick_folder: null },
    storage: { "halvo-app:enregistrement": { before: 40, modes: { other: true }, engine: "windows" } },
  });
  await page.getByRole("button", { name: "Réglages" }).click();
  await page.locator('[data-section="record"]').click();
  await page.locator('[data-section-body="record"]').waitFor(WAIT);
  await page.getByText(FOLDER).waitFor(WAIT);
  await page.getByText(/utilisés\.$/).waitFor(WAIT);
  // A stored margin outside the slider's range stays as it is.
  await page.getByText("40 s", { exact: true }).waitFor(WAIT);

  const steps = [
    [() => page.getByRole("button", { name: "Partie entière" }).click(), (s) => s.capture === "full"],
    [() => page.getByRole("checkbox", { name: "Morts" }).uncheck(), (s) => s.events.deaths === false],
    [() => page.getByRole("button", { name: "25 Go" }).click(), (s) => s.limitGb === 25],
    [() => page.getByRole("button", { name: "Appliquer" }).click(), (s) => s.quality === "performance" && s.before === 6 && s.limitGb === 5 && s.events.assists === false && s.modes.other === true && s.engine === "windows"],
  ];
  for (const [act, test] of steps) {
    await act();
    await settleEffects(page);
    const settings = await lastSettings(page);
    expect(Object.keys(settings).join(",") === FIELDS, `the whole record in order: ${Object.keys(settings)}`);
    expect(test(settings), `unexpected record: ${JSON.stringify(settings)}`);
  }
  await page.getByText("Environ 3,3 Mb/s en 1080p : 1,5 Go par heure d'enregistrement.").waitFor(WAIT);

  const before = [await storageOf(page), (await calls(page)).filter(([c]) => c === "record_settings").length];
  await page.getByRole("button", { name: "Modifier…" }).click();
  await sent(page, "record_pick_folder");
  await settleEffects(page);
  const after = [await storageOf(page), (await calls(page)).filter(([c]) => c === "record_settings").length];
  expect(JSON.stringify(before) === JSON.stringify(after), "a cancelled dialog must change nothing");
  expect((await page.getByRole("button", { name: "Par défaut" }).count()) === 0, "no default button without a chosen folder");

  await answer(page, "record_pick_folder", "D:\\Clips");
  await page.getByRole("button", { name: "Modifier…" }).click();
  await page.getByRole("button", { name: "Par défaut" }).waitFor(WAIT);
  expect((await lastSettings(page)).folder === "D:\\Clips", "the chosen folder is sent");
  // The folder changed: the library is asked again for its folder and size.
  await page.waitForFunction(() => window.__kit.calls.filter(([c]) => c === "record_library").length >= 2, null, WAIT);
  await page.getByRole("button", { name: "Tout réinitialiser" }).click();
  await page.waitForFunction(() => {
    const s = window.__kit.calls.filter(([c]) => c === "record_settings").at(-1)[1].settings;
    return s.capture === "highlights" && s.folder === "" && s.limitGb === 5 && s.engine === "obs" && s.before === 8;
  }, null, WAIT);
  console.log(`      ${await screenshot(page, "settings-record", { fullPage: true })}`);
  kit.clean();
});

// ---- clips ------------------------------------------------------------------------------

check("clips: the listing is read again on record-library and after favourite and delete, whether they succeed or fail", async (kit) => {
  const now = Date.now();
  const page = await openView(kit, "clips", {
    commands: { record_library: listing(now, {}), record_favorite: reject("fiche absente"), record_delete: null },
  });
  await page.locator('[data-game="HALVO_S1"]').waitFor(WAIT);
  await page.getByText(/^2 enregistrements · /).waitFor(WAIT);
  const count = () => recordLibraryCount(page);
  const atMount = await count();

  await emit(page, "record-library", null);
  await page.waitForFunction((n) => window.__kit.calls.filter(([c]) => c === "record_library").length > n, atMount, WAIT);

  let n = await count();
  await page.getByTitle("Garder en favori (jamais supprimé)").click();
  await sent(page, "record_favorite", { id: "HALVO_S1_clip1", value: true });
  await page.waitForFunction((k) => window.__kit.calls.filter(([c]) => c === "record_library").length > k, n, WAIT);

  n = await count();
  await page.getByRole("button", { name: "Supprimer" }).click();
  await sent(page, "record_delete", { id: "HALVO_S1_clip1" });
  await page.waitForFunction((k) => window.__kit.calls.filter(([c]) => c === "record_library").length > k, n, WAIT);

  // An unreadable folder shows its state until a listing answers again.
  await answer(page, "record_library", reject("dossier des vidéos introuvable"));
  await emit(page, "record-library", null);
  await page.getByText("Dossier illisible").waitFor(WAIT);
  await answer(page, "record_library", listing(now, {}));
  await emit(page, "record-library", null);
  await page.locator('[data-game="HALVO_S1"]').waitFor(WAIT);
  console.log(`      ${await screenshot(page, "clips-library", { fullPage: true })}`);
  kit.clean();
});

check("clips: the status banner speaks for each state and the record button waits for a game", async (kit) => {
  const now = Date.now();
  const page = await openView(kit, "clips", { commands: { record_library: listing(now, {}) } });
  const button = (name) => page.getByRole("button", { name, exact: true });
  await button("Enregistrer").waitFor(WAIT);
  expect(await button("Enregistrer").isDisabled(), "no recording by hand outside a game");

  const states = [
    [{ state: "recording", startedAt: now - 65_000, engine: "moteur Windows · écran du jeu" }, /Enregistrement en cours.*Il s'arrêtera à la fin de la partie/],
    [{ state: "recording", startedAt: now, manual: true }, /Lancé à la main : il sera gardé en entier\./],
    [{ state: "saving" }, /Découpe des temps forts…/],
    [{ note: "saved", clips: 2, keptFull: true }, /Dernier enregistrement : 2 clips créés, partie entière gardée\./],
    [{ note: "saved", clips: 1 }, /Dernier enregistrement : 1 clip créé\./],
    [{ note: "saved", keptFull: true }, /Dernier enregistrement gardé en entier\./],
    [{ note: "saved" }, /Dernier enregistrement : aucun temps fort, rien n'a été gardé\./],
    [{ note: "no-game" }, /Aucune partie en cours : l'enregistrement filme la fenêtre du jeu\./],
    [{ note: "error", detail: "encodeur absent" }, /L'enregistrement a échoué : encodeur absent/],
    [{ note: "error" }, /L'enregistrement a échoué\./],
  ];
  for (const [status, text] of states) {
    await emit(page, "record-state", { ...IDLE_RECORD, ...status });
    await page.locator("[data-record-banner]", { hasText: text }).waitFor(WAIT);
    if (status.state === "recording") expect(!(await button("Arrêter").isDisabled()), "a recording can always be stopped");
    if (status.state === "saving") expect(await button("Enregistrer").isDisabled(), "no button while saving");
  }
  await emit(page, "record-state", IDLE_RECORD);
  await page.locator("[data-record-banner]").waitFor({ state: "detached", ...WAIT });
  // In game the shell shows the live view; the player comes back to the clips.
  await emit(page, "client-state", { running: true, phase: "InProgress", account: ACCOUNT });
  await page.locator('main[data-content="live"]').waitFor(WAIT);
  await page.locator('[data-nav="clips"]').click();
  await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Enregistrer" && !b.disabled), null, WAIT);
  await button("Enregistrer").click();
  await sent(page, "record_toggle");
  kit.clean();
});

check("clips: a marker with no clip plays the full game, seeking once its metadata is loaded", async (kit) => {
  const now = Date.now();
  let release;
  const held = new Promise((done) => (release = done));
  const full = entry("HALVO_S2_full", { kind: "full", session: "HALVO_S2", startedAt: now - HOUR, seconds: 20, startGameTime: 0, bytes: 900_000_000 });
  const page = await openView(kit, "clips", {
    commands: {
      record_library: listing(now, {
        items: [full],
        games: [{ champion: "Ahri", events: [{ kind: "objective", gameTime: 13 }], gameLength: 20, kda: null, live: false, mode: "ARAM", session: "HALVO_S2", startedAt: now - HOUR }],
      }),
    },
  }, { [full.path]: tinyVideo() }, held);
  await page.locator('[data-marker="objective"]').click();
  // The seek waits for the video's metadata, which arrives only now.
  expect(await page.evaluate(() => document.querySelector("video[data-player]").readyState === 0), "the video should still be loading");
  release();
  // 13 s less the 5 s lead-in.
  await page.waitForFunction(() => {
    const v = document.querySelector('video[data-player="HALVO_S2_full"]');
    return v && v.readyState >= 1 && Math.abs(v.currentTime - 8) < 0.5;
  }, null, WAIT).catch(async (e) => {
    const state = await page.evaluate(() => {
      const v = document.querySelector("video");
      return v ? { src: v.src, ready: v.readyState, time: v.currentTime, error: v.error?.code, duration: v.duration } : null;
    });
    throw new Error(`${e.message}: ${JSON.stringify(state)}`);
  });
  kit.clean();
});

check("clips: a live game without video is listed with its badge and the waiting text", async (kit) => {
  const now = Date.now();
  const page = await openView(kit, "clips", {
    commands: {
      record_library: listing(now, {
        items: [],
        games: [{ champion: "Jinx", events: [], gameLength: 300, kda: [0, 0, 1], live: true, mode: "CLASSIC", session: "HALVO_LIVE", startedAt: now - 300_000 }],
      }),
    },
  });
  await page.locator('[data-game="HALVO_LIVE"]', { hasText: "en cours" }).waitFor(WAIT);
  await page.getByText("Partie en cours : les clips arrivent ici quelques secondes après chaque temps fort.").waitFor(WAIT);
  await page.getByText("Aucune vidéo pour l'instant").waitFor(WAIT);
  kit.clean();
});

// ---- the death review ----------------------------------------------------------------------

const MIN = 60_000;

/** One scored game as the site sends it, with its timeline of moments. */
function scored(id, endedAt, over = {}) {
  return {
    id, champ: "Ahri", role: "mid", mode: "Classée solo", win: false, source: "riot", duration: 1800, endedAt,
    k: 3, d: 3, a: 5, cs: 200, vision: 20, gold: 11_000, level: 16, kp: 0.5, items: [3031], performanceScore: 48,
    index: { axes: [{ id: "farm", label: "Farm", score: 51 }, { id: "vision", label: "Vision", score: 38 }] },
    momentsVersion: 4,
    moments: [
      { kind: "kill", second: 200 },
      { kind: "death", second: 300, killer: "Zed", isolated: false, enemies: 2, around: [{ kind: "kill", ally: false, second: 290, subject: "LeeSin" }] },
      { kind: "death", second: 640, killer: "Zed", killerLevel: 11, level: 9, isolated: true, enemies: 1, place: { area: "mid", side: "enemy" } },
      { kind: "death", second: 900, killer: "Garen", isolated: true, enemies: 3 },
    ],
    ...over,
  };
}

function reviewSite(matches) {
  return (path) => (path === "/api/app/joueur"
    ? { status: "ok", updatedAt: Date.now(), profile: { name: "Alice", tag: "EUW", icon: 29, level: 120, rank: "Or", rankLabel: "Or II", real: true, queues: [] }, matches }
    : null);
}

check("review: the first isolated death is selected with its video, and a game without an end says it has no recording once the library answered", async (kit) => {
  const now = Date.now();
  const ended = now - 2 * HOUR;
  const start = ended - 1800 * 1000;
  const clip = entry("HALVO_R_clip", { session: "HALVO_R", startedAt: start + 90_000, kinds: ["death"], gameTime: 640, events: [{ kind: "death", gameTime: 640 }], seconds: 11 });
  const library = listing(now, { items: [clip], games: [{ champion: "Ahri", events: [], gameLength: 1800, kda: [3, 3, 5], live: false, mode: "CLASSIC", session: "HALVO_R", startedAt: start + 90_000 }] });
  const page = await openView(kit, "review", {
    commands: { record_library: pending() },
    site: reviewSite([scored("EUW1_1", ended), scored("EUW1_2", 0, { champ: "Jinx", role: "adc" })]),
  }, { [clip.path]: tinyVideo() });
  await page.locator('[data-match-review="EUW1_1"]').waitFor(WAIT);
  const first = page.locator('[data-death="640"]');
  expect((await first.getAttribute("aria-pressed")) === "true", "the first isolated death is selected");
  expect((await page.locator("[data-no-death-video]").count()) === 0, "nothing is said before the library answers");

  await settle(page, "record_library", library);
  await page.locator('[data-death="640"] [data-video-icon]').waitFor(WAIT);
  expect((await first.getAttribute("title")) === "Cette mort a sa vidéo", "the video tooltip");
  expect((await page.locator('[data-death="300"] [data-video-icon]').count()) === 0, "no video for the other deaths");
  await page.locator('video[data-player="HALVO_R_clip"]').waitFor(WAIT);
  await page.getByText("Clip de la partie, placé quelques secondes avant la mort.").waitFor(WAIT);
  await page.getByText("Mort à 10:40, tué par Zed, sans allié à proximité.").waitFor(WAIT);
  console.log(`      ${await screenshot(page, "review-death", { fullPage: true })}`);

  await page.locator('[data-match-card="EUW1_2"]').click();
  await page.locator('[data-match-review="EUW1_2"]').waitFor(WAIT);
  await page.getByText("Aucun enregistrement de cette partie. Avec les clips activés, tes prochaines morts se reverront ici en vidéo.").waitFor(WAIT);
  kit.clean();
});

check("review: keeping an instruction says so without a button, and a complete follow-up closes as done into the notebook", async (kit) => {
  const now = Date.now();
  const origin = now - 30 * HOUR;
  const later = [1, 2, 3].map((i) => scored(`EUW1_${10 + i}`, origin + i * HOUR, { momentsVersion: 3, moments: i === 2 ? undefined : scored("x", 0).moments }));
  const page = await openView(kit, "review", {
    commands: { record_library: reject("dossier des vidéos introuvable") },
    site: reviewSite([...later, scored("EUW1_10", origin), scored("EUW1_20", now - HOUR)]),
    // The page's clock stands just after the older game, so the games after it are yet to come.
    clock: { time: origin + 10 * MIN },
  });
  // The newest game: answer its isolated one-on-one death and keep the instruction.
  await page.locator('[data-match-review="EUW1_20"]').waitFor(WAIT);
  // A library that cannot be read counts as no recording.
  await page.getByText(/^Aucun enregistrement de cette partie\./).waitFor(WAIT);
  await page.getByRole("button", { name: "Moi : j’ai pris le combat" }).click();
  await page.getByText(/^Tu prends ce duel avec 2 niveaux de retard\./).waitFor(WAIT);
  await page.getByText("HALVO comptera tes morts en un contre un sur tes 3 prochaines parties à ce poste.").waitFor(WAIT);
  await page.getByRole("button", { name: "Garder cette consigne" }).click();
  await page.getByText("Consigne gardée.").waitFor(WAIT);
  expect((await page.getByRole("button", { name: /Garder cette consigne|Remplacer ma consigne/ }).count()) === 0, "no button once kept");
  const kept = JSON.parse((await storageOf(page))["halvo:consignes"])["euw/alice-euw"];
  expect(kept.matchId === "EUW1_20" && kept.second === 640 && kept.measure === "duel", `kept: ${JSON.stringify(kept)}`);
  await page.locator("[data-follow-up]", { hasText: "0 partie sur 3 jouée depuis." }).waitFor(WAIT);

  // Kept on the older game instead: its three next games are followed.
  await page.locator('[data-match-card="EUW1_10"]').click();
  await page.getByRole("button", { name: "Moi : j’ai pris le combat" }).click();
  await page.getByRole("button", { name: "Remplacer ma consigne par celle-ci" }).click();
  await page.locator("[data-follow-up]", { hasText: "3 parties sur 3 jouées depuis." }).waitFor(WAIT);
  await page.locator('[data-followed-game="EUW1_12"]', { hasText: "chronologie indisponible" }).waitFor(WAIT);
  await page.locator('[data-followed-game="EUW1_11"]').getByRole("button", { name: "Oui" }).click();
  await page.locator('[data-followed-game="EUW1_11"] button[aria-pressed="true"]', { hasText: "Oui" }).waitFor(WAIT);
  await page.getByText("Bilan sur 3 parties").waitFor(WAIT);
  await page.getByRole("button", { name: "Terminer" }).click();
  await page.locator("[data-follow-up]").waitFor({ state: "detached", ...WAIT });
  const stored = await storageOf(page);
  const notebook = JSON.parse(stored["halvo:carnet"])["euw/alice-euw"];
  expect(notebook.map((s) => s.status).join(",") === "done,replaced", `notebook: ${stored["halvo:carnet"]}`);
  expect(notebook[0].games === 3 && notebook[0].applied === 1, `summary: ${JSON.stringify(notebook[0])}`);
  expect(!("euw/alice-euw" in JSON.parse(stored["halvo:consignes"])), "the instruction is closed");
  kit.clean();
});

check("clips: a failed recording's banner is told apart from the recording one at a glance", async (kit) => {
  const page = await openView(kit, "clips", { commands: { record_library: listing(Date.now(), {}) } });
  const banner = page.locator("[data-record-banner]");
  const tint = async () => banner.evaluate((e) => getComputedStyle(e).backgroundColor.match(/[\d.]+/g).map(Number));
  await emit(page, "record-state", { ...IDLE_RECORD, state: "recording", startedAt: Date.now() });
  await banner.waitFor(WAIT);
  const recording = await tint();
  await emit(page, "record-state", { ...IDLE_RECORD, note: "error", detail: "aucune image reçue" });
  await banner.locator('[data-banner-icon="error"]').waitFor(WAIT);
  const failed = await tint();
  // Both are pinks over the dark page: their strength (the alpha of the tint) must differ clearly.
  const alpha = (c) => (c.length > 3 ? c[3] : 1);
  expect(alpha(failed) >= 3 * alpha(recording), `tints ${recording} and ${failed} are too close`);
  console.log(`      ${await screenshot(page, "clips-failed-banner")}`);
  kit.clean();
});

const AXES = [
  { id: "farm", label: "Farm", score: 51 },
  { id: "combat", label: "Combats", score: 44 },
  { id: "vision", label: "Vision", score: 38 },
  { id: "movement", label: "Déplacement", score: 57 },
  { id: "lead", label: "Gestion de l'avance", score: 62 },
];

check("review at the smallest window width: the header's axis names hold on one line, in both languages", async (kit) => {
  const now = Date.now();
  for (const lang of ["fr", "en"]) {
    const page = await openView(kit, "review", {
      viewport: { width: 1040, height: 700 },
      storage: { "halvo-app:langue": lang },
      commands: { record_library: listing(now, {}) },
      site: reviewSite([scored("EUW1_1", now - 2 * HOUR, { index: { axes: AXES } })]),
    });
    const header = page.locator("[data-match-review] [data-score-bar]");
    await header.first().waitFor(WAIT);
    const broken = await header.evaluateAll((bars) => bars.map((b) => b.querySelector("[data-score-label]")).filter((l) => {
      const line = parseFloat(getComputedStyle(l).lineHeight) || 20;
      return l.getBoundingClientRect().height > line * 1.5 || l.scrollWidth > l.clientWidth + 1;
    }).map((l) => l.textContent));
    if (lang === "fr") console.log(`      ${await screenshot(page, "review-header-smallest")}`);
    expect(broken.length === 0, `${lang}: axis names broken or cut: ${broken.join(", ")}`);
    await page.close();
  }
  kit.clean();
});
