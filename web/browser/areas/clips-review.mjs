// Recording settings, the clips library and the death review.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answer, calls, check, emit, expect, reject, screenshot, sent, serveFile, settleEffects, storageOf, WAIT } from "../kit.mjs";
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
