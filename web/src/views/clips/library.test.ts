import { describe, expect, it } from "vitest";
import type { LibraryGame, LibraryItem } from "../../shared/native";
import {
  clipAtMoment,
  clipForDeath,
  clipStartGameTime,
  clipTitle,
  formatBytes,
  formatDuration,
  gameEvents,
  groupLibrary,
  readLibrary,
  recordErrorText,
  recordingForGame,
  timelineLength,
  translateEngineLabel,
  type RecordedGame,
} from "./library";

const T0 = Date.UTC(2026, 11, 14, 20, 0, 0);
const MIN = 60_000;

// Shaped like one item of the native listing.
function item(over: Partial<LibraryItem> = {}): LibraryItem {
  return {
    id: "HALVO_2026-12-14_20-00-00_clip1",
    path: "/home/p/Videos/HALVO/HALVO_2026-12-14_20-00-00_clip1.mp4",
    bytes: 1000,
    kind: "clip",
    session: "S1",
    champion: "Ahri",
    mode: "CLASSIC",
    startedAt: T0,
    seconds: 11,
    kinds: [],
    gameTime: null,
    favorite: false,
    events: [],
    startGameTime: null,
    ...over,
  };
}

function summary(over: Partial<LibraryGame> = {}): LibraryGame {
  return { session: "S1", champion: "Ahri", mode: "CLASSIC", startedAt: T0, kda: [1, 2, 3], gameLength: 1500, events: [], live: false, ...over };
}

function recorded(over: Partial<RecordedGame> = {}): RecordedGame {
  return { session: "S1", startedAt: T0, champion: "Ahri", mode: "CLASSIC", full: null, clips: [], bytes: 0, game: null, ...over };
}

describe("grouping the listing", () => {
  it("makes one game per summary and session, newest first, clips by game time then id", () => {
    const games = groupLibrary(
      [
        item({ id: "c", session: "S1", gameTime: 300, bytes: 10 }),
        item({ id: "b", session: "S1", gameTime: 300, bytes: 10 }),
        item({ id: "a", session: "S1", gameTime: null, bytes: 10 }),
        item({ id: "f1", session: "S1", kind: "full", bytes: 100 }),
        item({ id: "f2", session: "S1", kind: "full", bytes: 100 }),
        item({ id: "x", session: "S2", champion: "Zed", startedAt: T0 + 60 * MIN }),
      ],
      [summary({ champion: null }), summary({ session: "S0", startedAt: T0 - 60 * MIN })],
    );
    expect(games.map((g) => g.session)).toEqual(["S2", "S1", "S0"]);
    const s1 = games[1];
    expect(s1.clips.map((c) => c.id)).toEqual(["a", "b", "c"]);
    expect(s1).toMatchObject({ bytes: 230, champion: "Ahri", full: { id: "f2" } });
    expect(s1.game?.kda).toEqual([1, 2, 3]);
    expect(games[2]).toMatchObject({ clips: [], full: null, bytes: 0 });
  });

  it("reads a damaged listing without failing", () => {
    expect(readLibrary("nope")).toEqual({ folder: "", usedBytes: 0, items: [], games: [] });
    const lib = readLibrary({ folder: 3, items: [null, { id: "a" }, { id: "b", path: "/b.mp4", bytes: "9", events: [{ kind: "kill" }, { kind: "death", gameTime: 5 }] }], games: [{ session: "" }, { session: "S", kda: [1, 2] }] });
    expect(lib.items).toHaveLength(1);
    expect(lib.items[0]).toMatchObject({ kind: "full", session: "b", bytes: 0, events: [{ kind: "death", gameTime: 5 }], damaged: false });
    const torn = readLibrary({ items: [{ id: "t", path: "/t.mp4", damaged: true }, { id: "u", path: "/u.mp4", damaged: "yes" }] });
    expect(torn.items.map((i) => i.damaged)).toEqual([true, false]);
    expect(lib.games).toEqual([{ session: "S", champion: null, mode: "", startedAt: 0, kda: null, gameLength: null, events: [], live: false }]);
  });
});

describe("labels and formats", () => {
  it.each([
    [["kill", "kill", "assist"], "fr", "Double élimination · Assistance"],
    [["manual"], "fr", "Temps fort gardé"],
    [["kill", "kill", "kill", "kill", "kill", "kill"], "fr", "6 éliminations"],
    [["kill", "kill", "kill", "kill", "kill"], "en", "Penta kill"],
    [["kill", "death", "death", "objective", "manual"], "en", "Kill · 2 deaths · Objective · Saved moment"],
    [[], "fr", "Temps fort"],
    [[], "en", "Highlight"],
  ] as const)("clip title of %j in %s", (kinds, lang, title) => {
    expect(clipTitle(kinds, lang)).toBe(title);
  });

  it.each([
    [3725, "1:02:05"],
    [59.6, "1:00"],
    [0, "0:00"],
    [-5, "0:00"],
    [600, "10:00"],
  ])("duration %d reads %s", (s, text) => {
    expect(formatDuration(s)).toBe(text);
  });

  const group = (n: number, lang: "fr" | "en") => new Intl.NumberFormat(lang === "fr" ? "fr-FR" : "en-US").format(n);
  it.each([
    [1_610_612_736, "fr", "1,5 Go"],
    [1_610_612_736, "en", "1.5 GB"],
    [1_048_575, "fr", `${group(1024, "fr")} Ko`],
    [1_048_576, "en", "1 MB"],
    [500, "en", "0 KB"],
  ] as const)("%d bytes in %s", (bytes, lang, text) => {
    expect(formatBytes(bytes, lang)).toBe(text);
  });

  it("translates the engine label fragment by fragment, the built-in engine by its name here", () => {
    const label = "moteur Windows · écran du jeu (fenêtre WGC en échec)";
    expect(translateEngineLabel(label, "fr")).toBe("moteur intégré · écran du jeu (fenêtre WGC en échec)");
    expect(translateEngineLabel(label, "en")).toBe("built-in engine · game screen (WGC window failed)");
    expect(translateEngineLabel("Windows · fenêtre du jeu", "fr")).toBe("Intégré · fenêtre du jeu");
    expect(translateEngineLabel("Windows · fenêtre du jeu", "en")).toBe("Built-in · game window");
    expect(translateEngineLabel("moteur libobs introuvable, fenêtre BitBlt, écran DXGI, écran WGC, fenêtre du jeu", "en")).toBe(
      "libobs engine not found, BitBlt window, DXGI screen, WGC screen, game window",
    );
  });
});

describe("failed recording banner", () => {
  it.each([
    ["encodeur H.264 indisponible", "fr", "L'enregistrement a échoué : encodeur H.264 indisponible"],
    ["encodeur H.264 indisponible", "en", "Recording failed: H.264 encoder unavailable"],
    ["moteur libobs : aucune source d'image disponible", "en", "Recording failed: libobs engine: no picture source available"],
    ["dossier : No space left on device", "en", "Recording failed: folder: No space left on device"],
    ["moteur libobs muet (attendu : finished)", "en", "Recording failed: libobs engine silent (expected: finished)"],
    ["", "fr", "L'enregistrement a échoué."],
    [null, "en", "Recording failed."],
    // A recording refused or stopped for want of room failed; the same disk seen while idle did not.
    ["espace disque insuffisant : /videos/HALVO", "fr", "L'enregistrement a échoué : espace disque insuffisant : /videos/HALVO"],
    ["espace disque insuffisant : /videos/HALVO", "en", "Recording failed: not enough disk space: /videos/HALVO"],
    ["espace disque insuffisant pour enregistrer : /videos/HALVO", "fr", "Espace disque insuffisant pour enregistrer : /videos/HALVO"],
    ["espace disque insuffisant pour enregistrer : /mnt/jeux : vidéos", "en", "Not enough disk space to record: /mnt/jeux : vidéos"],
  ] as const)("%s in %s", (detail, lang, text) => {
    expect(recordErrorText(detail, lang)).toBe(text);
  });
});

describe("moments of a recorded game", () => {
  const kills = item({ id: "k", gameTime: 300, kinds: ["kill", "kill"], startGameTime: 292, seconds: 14 });
  const spanning = item({ id: "s", gameTime: 500, events: [{ kind: "death", gameTime: 500 }], startGameTime: 480, seconds: 30 });
  const bare = item({ id: "n", gameTime: 900, seconds: 8 });
  const rg = recorded({ clips: [kills, spanning, bare] });

  it.each([
    [300.7, "k"],
    [499.3, "s"],
    [485, "s"],
    [700, "s"],
    [850, "n"],
  ])("the clip at %d s is %s", (t, id) => {
    expect(clipAtMoment(rg, t)?.id).toBe(id);
  });

  it("has no clip for a game without clips", () => {
    expect(clipAtMoment(recorded(), 100)).toBeNull();
  });

  it("takes the summary's events when it has some, else the clips'", () => {
    expect(gameEvents(rg).map((e) => [e.kind, e.gameTime])).toEqual([["kill", 300], ["kill", 300], ["death", 500]]);
    const withSummary = recorded({ clips: [kills], game: summary({ events: [{ kind: "objective", gameTime: 1200 }, { kind: "kill", gameTime: 10 }] }) });
    expect(gameEvents(withSummary).map((e) => e.gameTime)).toEqual([10, 1200]);
  });

  it.each([
    ["at least a minute", recorded(), 60],
    ["the summary's length", recorded({ game: summary({ gameLength: 1500, events: [] }) }), 1500],
    ["the last event and 10 s", recorded({ clips: [kills, spanning] }), 510],
    ["a clip's end past the events", recorded({ clips: [item({ startGameTime: 2000, seconds: 40 })] }), 2040],
  ])("timeline length: %s", (_, game, length) => {
    expect(timelineLength(game)).toBe(length);
  });
});

describe("finding a reviewed game's recording and death", () => {
  const match = { endedAt: T0 + 30 * MIN, duration: 1800, champ: "Kai'Sa" };

  it.each([
    ["started 9 minutes before the game", -9, "Kaisa", false, true],
    ["started 11 minutes before the game", -11, "Kaisa", false, false],
    ["another champion", 0, "Ahri", false, false],
    ["still live", 0, "Kaisa", true, false],
    ["after the game's end", 31, "Kaisa", false, false],
  ])("%s", (_, offset, champion, live, found) => {
    const rg = recorded({ startedAt: T0 + offset * MIN, champion, clips: [item()], game: summary({ live }) });
    expect(recordingForGame([rg], match) !== null).toBe(found);
  });

  it("takes the one nearest the game's start and needs an end time", () => {
    const near = recorded({ session: "near", startedAt: T0 + MIN, champion: null, clips: [item()] });
    const far = recorded({ session: "far", startedAt: T0 - 5 * MIN, champion: "KaiSa", full: item({ kind: "full" }) });
    const empty = recorded({ session: "empty", startedAt: T0 });
    expect(recordingForGame([far, empty, near], match)?.session).toBe("near");
    expect(recordingForGame([near], { ...match, endedAt: 0 })).toBeNull();
  });

  const timing = { before: 8, hotkeySeconds: 30 };

  it("places a video's start from its first event and the kept seconds", () => {
    expect(clipStartGameTime(item({ events: [{ kind: "manual", gameTime: 100 }] }), timing)).toBe(70);
    expect(clipStartGameTime(item({ kinds: ["kill"], gameTime: 100 }), timing)).toBe(92);
    expect(clipStartGameTime(item({ startGameTime: 44 }), timing)).toBe(44);
    expect(clipStartGameTime(item(), timing)).toBeNull();
  });

  it.each([
    ["a clip holding the death within 3 s", recorded({ clips: [item({ id: "d", events: [{ kind: "death", gameTime: 602 }], seconds: 11 })] }), 600, "d", 0],
    ["the full recording", recorded({ full: item({ id: "f", kind: "full", startGameTime: 30, seconds: 1800 }) }), 650, "f", 608],
    ["a clip whose span holds it", recorded({ clips: [item({ id: "k", kinds: ["kill"], gameTime: 640, seconds: 20 })] }), 645, "k", 1],
    ["the full recording clamped to its length", recorded({ full: item({ id: "f", kind: "full", startGameTime: 0, seconds: 5 }) }), 5, "f", 0],
  ])("death video: %s", (_, rg, t, id, start) => {
    expect(clipForDeath(rg, t, timing)).toEqual({ entry: expect.objectContaining({ id }), start });
  });

  it("has no video outside every span or without a known start", () => {
    const rg = recorded({ clips: [item({ kinds: ["kill"], gameTime: 100, seconds: 11 })], full: item({ kind: "full", startGameTime: null, seconds: 1800 }) });
    expect(clipForDeath(rg, 600, timing)).toBeNull();
  });
});
