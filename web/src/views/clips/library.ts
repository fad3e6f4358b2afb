// The recordings folder as the pages see it: the listing read defensively,
// grouped into recorded games, labelled, and searched for the moment of a game.
// Shared with the review view, which finds the recording of a reviewed game and
// the clip that shows one of its deaths. Pure: no React, no storage.
import { isObject, objects } from "../../shared/match-list";
import type { EventMark, LibraryGame, LibraryItem, RecordLibrary } from "../../shared/native";
import { fill, localeTag, type Lang, type TextPair } from "../../shared/texts";
import { T } from "./texts";

// ---- reading the listing ----------------------------------------------------------

function finite(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

function str(v: unknown): string {
  return typeof v === "string" ? v : "";
}

function nullableText(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

function marks(v: unknown): EventMark[] {
  return objects(v)
    .filter((e) => typeof e.kind === "string" && finite(e.gameTime) !== null)
    .map((e) => ({ kind: e.kind as string, gameTime: e.gameTime as number }));
}

function readItem(v: Record<string, unknown>): LibraryItem | null {
  const id = str(v.id);
  const path = str(v.path);
  if (id === "" || path === "") return null;
  return {
    id,
    path,
    bytes: Math.max(0, finite(v.bytes) ?? 0),
    kind: v.kind === "clip" ? "clip" : "full",
    session: str(v.session) || id,
    champion: nullableText(v.champion),
    mode: str(v.mode),
    startedAt: finite(v.startedAt) ?? 0,
    seconds: finite(v.seconds),
    kinds: Array.isArray(v.kinds) ? v.kinds.filter((k): k is string => typeof k === "string") : [],
    gameTime: finite(v.gameTime),
    favorite: v.favorite === true,
    events: marks(v.events),
    startGameTime: finite(v.startGameTime),
    damaged: v.damaged === true,
  };
}

function readSummary(v: Record<string, unknown>): LibraryGame | null {
  const session = str(v.session);
  if (session === "") return null;
  const kda = Array.isArray(v.kda) && v.kda.length === 3 && v.kda.every((n) => finite(n) !== null) ? (v.kda as [number, number, number]) : null;
  return {
    session,
    champion: nullableText(v.champion),
    mode: str(v.mode),
    startedAt: finite(v.startedAt) ?? 0,
    kda,
    gameLength: finite(v.gameLength),
    events: marks(v.events),
    live: v.live === true,
  };
}

/** The listing as the native side answers it, entries it cannot use dropped. */
export function readLibrary(raw: unknown): RecordLibrary {
  const o = isObject(raw) ? raw : {};
  return {
    folder: str(o.folder),
    usedBytes: Math.max(0, finite(o.usedBytes) ?? 0),
    items: objects(o.items).map(readItem).filter((i): i is LibraryItem => i !== null),
    games: objects(o.games).map(readSummary).filter((g): g is LibraryGame => g !== null),
  };
}

// ---- recorded games ----------------------------------------------------------------

/** One recorded game: its videos and, when the recorder wrote one, its summary. */
export interface RecordedGame {
  session: string;
  startedAt: number;
  champion: string | null;
  mode: string;
  full: LibraryItem | null;
  clips: LibraryItem[];
  bytes: number;
  game: LibraryGame | null;
}

export function groupLibrary(items: readonly LibraryItem[], games: readonly LibraryGame[]): RecordedGame[] {
  const bySession = new Map<string, RecordedGame>();
  for (const game of games) {
    bySession.set(game.session, {
      session: game.session,
      startedAt: game.startedAt,
      champion: game.champion,
      mode: game.mode,
      full: null,
      clips: [],
      bytes: 0,
      game,
    });
  }
  for (const item of items) {
    let rg = bySession.get(item.session);
    if (!rg) {
      rg = { session: item.session, startedAt: item.startedAt, champion: item.champion, mode: item.mode, full: null, clips: [], bytes: 0, game: null };
      bySession.set(item.session, rg);
    }
    rg.bytes += item.bytes;
    if (!rg.champion) rg.champion = item.champion;
    if (item.kind === "full") rg.full = item;
    else rg.clips.push(item);
  }
  const out = [...bySession.values()];
  for (const rg of out) {
    rg.clips.sort((a, b) => (a.gameTime ?? 0) - (b.gameTime ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }
  return out.sort((a, b) => b.startedAt - a.startedAt);
}

// ---- labels --------------------------------------------------------------------------

export const EVENT_KINDS = ["kill", "death", "assist", "objective", "manual"] as const;
export type EventKind = (typeof EVENT_KINDS)[number];

const KIND_LABELS: Readonly<Record<string, TextPair>> = {
  kill: T.kill,
  death: T.death,
  assist: T.assist,
  objective: T.objective,
  manual: T.manual,
};

export function eventKindLabel(kind: string, lang: Lang): string {
  return Object.hasOwn(KIND_LABELS, kind) ? KIND_LABELS[kind][lang] : kind;
}

const MULTI_KILLS: readonly TextPair[] = [T.doubleKill, T.tripleKill, T.quadraKill, T.pentaKill];

function counted(n: number, one: TextPair, many: TextPair, lang: Lang): string | null {
  if (n === 0) return null;
  return n === 1 ? one[lang] : fill(many[lang], n);
}

/** The plural mark of a count: French from 2 on, English for every count but 1. */
export function plural(n: number, lang: Lang): string {
  return lang === "fr" ? (n >= 2 ? "s" : "") : n === 1 ? "" : "s";
}

export function clipTitle(kinds: readonly string[], lang: Lang): string {
  const n = (kind: string) => kinds.filter((k) => k === kind).length;
  const kills = n("kill");
  const parts = [
    kills >= 2 && kills <= 5 ? MULTI_KILLS[kills - 2][lang] : counted(kills, T.kill, T.kills, lang),
    counted(n("assist"), T.assist, T.assists, lang),
    counted(n("death"), T.death, T.deaths, lang),
    counted(n("objective"), T.objective, T.objectives, lang),
    n("manual") > 0 ? T.manual[lang] : null,
  ].filter((p): p is string => p !== null);
  return parts.length === 0 ? T.highlight[lang] : parts.join(" · ");
}

/** The title of a video: its kinds, or "Full game" for a whole recording. */
export function entryTitle(entry: LibraryItem, lang: Lang): string {
  return entry.kind === "full" ? T.fullGame[lang] : clipTitle(entry.kinds, lang);
}

const ENGINE_FRAGMENTS: ReadonlyArray<readonly [string, string]> = [
  ["écran du jeu", "game screen"],
  ["écran DXGI", "DXGI screen"],
  ["écran WGC", "WGC screen"],
  ["fenêtre WGC", "WGC window"],
  ["fenêtre BitBlt", "BitBlt window"],
  ["fenêtre du jeu", "game window"],
  ["moteur libobs introuvable", "libobs engine not found"],
  ["moteur intégré", "built-in engine"],
  ["Intégré ·", "Built-in ·"],
  ["en échec", "failed"],
];

// The native side names its own engine "Windows" in the labels it records; on this system it is the
// engine built into HALVO, and the player reads it so.
const BUILT_IN_ENGINE: ReadonlyArray<readonly [string, string]> = [
  ["moteur Windows", "moteur intégré"],
  ["Windows ·", "Intégré ·"],
];

export function translateEngineLabel(text: string, lang: Lang): string {
  const french = BUILT_IN_ENGINE.reduce((t, [native, shown]) => t.split(native).join(shown), text);
  if (lang === "fr") return french;
  return ENGINE_FRAGMENTS.reduce((t, [fr, en]) => t.split(fr).join(en), french);
}

// The native side reports why a recording failed in French; these are its texts, longest first so
// that a text is never half-translated by a shorter one it contains.
const DETAIL_FRAGMENTS: ReadonlyArray<readonly [string, string]> = [
  ["moteur libobs arrêté avant la fin du fichier", "libobs engine stopped before the end of the file"],
  ["le moteur libobs signale un fichier incomplet", "the libobs engine reports an incomplete file"],
  ["moteur libobs : lancement impossible", "libobs engine: cannot start"],
  ["moteur libobs : commande non transmise", "libobs engine: command not sent"],
  ["moteur libobs muet (attendu :", "libobs engine silent (expected:"],
  ["moteur libobs arrêté", "libobs engine stopped"],
  ["moteur libobs :", "libobs engine:"],
  ["aucune source d'image disponible", "no picture source available"],
  ["dossier des vidéos introuvable", "videos folder not found"],
  ["espace disque insuffisant", "not enough disk space"],
  ["encodeur H.264 indisponible", "H.264 encoder unavailable"],
  ["encodeur AAC indisponible", "AAC encoder unavailable"],
  ["encodeur H.264 :", "H.264 encoder:"],
  ["encodeur AAC :", "AAC encoder:"],
  ["encodeur fermé", "encoder closed"],
  ["encodeur absent", "encoder missing"],
  ["aucune image reçue", "no picture received"],
  ["son indisponible", "sound unavailable"],
  ["dossier :", "folder:"],
  ["capture :", "capture:"],
  ["arrêt :", "stop:"],
  ["fichier :", "file:"],
];

/** The banner text of a failed recording: the native reason, in English where it is known. */
function failedRecordingText(detail: string | null | undefined, lang: Lang): string {
  const reason = (detail ?? "").trim();
  if (lang === "fr") return reason ? `${T.failed.fr} : ${reason}` : `${T.failed.fr}.`;
  if (!reason) return `${T.failed.en}.`;
  // French puts a space before a colon; English does not, whatever the reason says.
  const english = DETAIL_FRAGMENTS.reduce((t, [fr, en]) => t.split(fr).join(en), reason).replace(/ +:/g, ":");
  return `${T.failed.en}: ${english}`;
}

// What the native side says while idle when the recordings disk is too full to start on: no
// recording failed, the next one cannot start.
const NO_ROOM_TO_RECORD = "espace disque insuffisant pour enregistrer : ";

/** The banner text of the status error: a full disk seen while idle, else a failed recording. */
export function recordErrorText(detail: string | null | undefined, lang: Lang): string {
  const reason = (detail ?? "").trim();
  if (reason.startsWith(NO_ROOM_TO_RECORD)) {
    const folder = reason.slice(NO_ROOM_TO_RECORD.length);
    return lang === "fr" ? `${T.noRoom.fr} : ${folder}` : `${T.noRoom.en}: ${folder}`;
  }
  return failedRecordingText(detail, lang);
}

export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  const two = (n: number) => String(n).padStart(2, "0");
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${m}:${two(s % 60)}`;
}

const GB = 1_073_741_824;
const MB = 1_048_576;

export function formatBytes(bytes: number, lang: Lang): string {
  const number = (value: number, digits: number) =>
    new Intl.NumberFormat(localeTag(lang), { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
  if (bytes >= GB) return `${number(bytes / GB, 1)} ${T.gb[lang]}`;
  if (bytes >= MB) return `${number(bytes / MB, 0)} ${T.mb[lang]}`;
  return `${number(Math.max(0, bytes) / 1024, 0)} ${T.kb[lang]}`;
}

// ---- moments of a game -----------------------------------------------------------------

/** A video's own events: its marks, else one per kind at its game time. */
export function entryEvents(entry: LibraryItem): EventMark[] {
  if (entry.events.length > 0) return entry.events;
  const at = entry.gameTime;
  return at === null ? [] : entry.kinds.map((kind) => ({ kind, gameTime: at }));
}

export function gameEvents(rg: RecordedGame): EventMark[] {
  const own = rg.game?.events.filter((e) => Number.isFinite(e.gameTime)) ?? [];
  const events = own.length > 0 ? own : rg.clips.flatMap(entryEvents);
  return events.filter((e) => Number.isFinite(e.gameTime)).sort((a, b) => a.gameTime - b.gameTime);
}

function holds(entry: LibraryItem, start: number | null, t: number): boolean {
  return start !== null && entry.seconds !== null && t >= start && t <= start + entry.seconds;
}

export function clipAtMoment(rg: RecordedGame, t: number): LibraryItem | null {
  const near = rg.clips.find((c) => entryEvents(c).some((e) => Math.abs(e.gameTime - t) <= 0.75));
  if (near) return near;
  const spanning = rg.clips.find((c) => holds(c, c.startGameTime, t));
  if (spanning) return spanning;
  let best: LibraryItem | null = null;
  for (const c of rg.clips) {
    if (c.gameTime === null) continue;
    if (!best || Math.abs(c.gameTime - t) < Math.abs((best.gameTime as number) - t)) best = c;
  }
  return best;
}

export function timelineLength(rg: RecordedGame): number {
  let length = Math.max(60, rg.game?.gameLength ?? 0);
  for (const e of gameEvents(rg)) length = Math.max(length, e.gameTime + 10);
  for (const c of rg.clips) length = Math.max(length, (c.startGameTime ?? c.gameTime ?? 0) + (c.seconds ?? 0));
  return length;
}

export interface ClipTiming {
  before: number;
  hotkeySeconds: number;
}

/** Game time at which a video starts: its first event less what was kept before it. */
export function clipStartGameTime(entry: LibraryItem, settings: ClipTiming): number | null {
  const first = entryEvents(entry)[0];
  if (first) return first.gameTime - (first.kind === "manual" ? settings.hotkeySeconds : settings.before);
  return entry.startGameTime;
}

// ---- the review's lookups ----------------------------------------------------------------

const TEN_MINUTES = 10 * 60_000;

const championLetters = (name: string) => name.toLowerCase().replace(/[^a-z]/g, "");

/** The recording of a finished game: same champion, started near the game's start. */
export function recordingForGame(
  games: readonly RecordedGame[],
  match: { endedAt: number; duration: number; champ: string },
): RecordedGame | null {
  if (!match.endedAt) return null;
  const end = match.endedAt;
  const start = end - match.duration * 1000;
  let best: RecordedGame | null = null;
  for (const rg of games) {
    if (rg.game?.live) continue;
    if (!rg.full && rg.clips.length === 0) continue;
    if (rg.startedAt < start - TEN_MINUTES || rg.startedAt > end) continue;
    if (rg.champion && championLetters(rg.champion) !== championLetters(match.champ)) continue;
    if (!best || Math.abs(rg.startedAt - start) < Math.abs(best.startedAt - start)) best = rg;
  }
  return best;
}

export interface DeathVideo {
  entry: LibraryItem;
  /** Second of the video at which to begin. */
  start: number;
}

const LEAD_IN = 12;

function videoAt(entry: LibraryItem, from: number | null, t: number): DeathVideo {
  if (from === null) return { entry, start: 0 };
  return { entry, start: Math.min(entry.seconds ?? Infinity, Math.max(0, t - LEAD_IN - from)) };
}

/** The video that shows a death at game second t, from a few seconds before it. */
export function clipForDeath(rg: RecordedGame, t: number, settings: ClipTiming): DeathVideo | null {
  const holding = rg.clips.find((c) => entryEvents(c).some((e) => e.kind === "death" && Math.abs(e.gameTime - t) <= 3));
  if (holding) return videoAt(holding, clipStartGameTime(holding, settings), t);
  for (const c of rg.clips) {
    const from = clipStartGameTime(c, settings);
    if (holds(c, from, t)) return videoAt(c, from, t);
  }
  const full = rg.full;
  if (full && holds(full, full.startGameTime, t)) return videoAt(full, full.startGameTime, t);
  return null;
}
