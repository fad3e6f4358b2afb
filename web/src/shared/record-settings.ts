// The recording settings as the pages keep them, and their normaliser.
export type Capture = "highlights" | "full" | "off";
export type Quality = "performance" | "balanced" | "quality" | "ultra";
export type Audio = "game" | "all" | "none";
export type Method = "screen" | "window";
export type Engine = "obs" | "windows";

export interface Modes {
  rift: boolean;
  aram: boolean;
  arena: boolean;
  other: boolean;
}

export interface Wanted {
  kills: boolean;
  deaths: boolean;
  assists: boolean;
  objectives: boolean;
}

/** Field order is the native record's. */
export interface RecordSettings {
  capture: Capture;
  modes: Modes;
  events: Wanted;
  before: number;
  after: number;
  hotkeySeconds: number;
  folder: string;
  limitGb: number;
  fps: 30 | 60;
  quality: Quality;
  audio: Audio;
  method: Method;
  engine: Engine;
}

export const DEFAULT_RECORD_SETTINGS: RecordSettings = {
  capture: "highlights",
  modes: { rift: true, aram: true, arena: true, other: false },
  events: { kills: true, deaths: true, assists: true, objectives: true },
  before: 8,
  after: 3,
  hotkeySeconds: 30,
  folder: "",
  limitGb: 5,
  fps: 30,
  quality: "balanced",
  audio: "game",
  method: "screen",
  engine: "obs",
};

const FOLDER_MAX = 240;

type Loose = Record<string, unknown>;

function asObject(v: unknown): Loose {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Loose) : {};
}

function oneOf<T extends string>(v: unknown, choices: readonly T[], fallback: T): T {
  return typeof v === "string" && (choices as readonly string[]).includes(v) ? (v as T) : fallback;
}

function bool(v: unknown, fallback: boolean): boolean {
  return typeof v === "boolean" ? v : fallback;
}

function bounded(v: unknown, min: number, max: number, fallback: number): number {
  if (typeof v !== "number" || !Number.isFinite(v)) return fallback;
  return Math.round(Math.min(max, Math.max(min, v)));
}

export function normaliseRecordSettings(raw: unknown): RecordSettings {
  const s = asObject(raw);
  const modes = asObject(s.modes);
  const events = asObject(s.events);
  const d = DEFAULT_RECORD_SETTINGS;

  let capture: Capture;
  if (s.capture === "highlights" || s.capture === "full" || s.capture === "off") capture = s.capture;
  else capture = s.auto === true && (s.keep === "both" || s.keep === "full") ? "full" : "highlights";

  // 12 s before and 4 s after were the defaults of older records.
  const oldDefaults = s.before === 12 && s.after === 4;

  return {
    capture,
    modes: {
      rift: bool(modes.rift, d.modes.rift),
      aram: bool(modes.aram, d.modes.aram),
      arena: bool(modes.arena, d.modes.arena),
      other: bool(modes.other, d.modes.other),
    },
    events: {
      kills: bool(events.kills, d.events.kills),
      deaths: bool(events.deaths, d.events.deaths),
      assists: bool(events.assists, d.events.assists),
      objectives: bool(events.objectives, d.events.objectives),
    },
    before: oldDefaults ? d.before : bounded(s.before, 2, 60, d.before),
    after: oldDefaults ? d.after : bounded(s.after, 1, 30, d.after),
    hotkeySeconds: bounded(s.hotkeySeconds, 5, 120, d.hotkeySeconds),
    folder: typeof s.folder === "string" ? [...s.folder.trim()].slice(0, FOLDER_MAX).join("") : "",
    limitGb: bounded(s.limitGb, 1, 500, d.limitGb),
    fps: s.fps === 60 ? 60 : 30,
    quality: oneOf(s.quality, ["performance", "balanced", "quality", "ultra"], d.quality),
    audio: oneOf(s.audio, ["game", "all", "none"], d.audio),
    method: oneOf(s.method, ["screen", "window"], d.method),
    engine: oneOf(s.engine, ["obs", "windows"], d.engine),
  };
}

/** The economy preset over the current settings: its fields replace theirs, `events` whole. */
export function economyPreset(current: RecordSettings): RecordSettings {
  return {
    ...current,
    capture: "highlights",
    fps: 30,
    quality: "performance",
    before: 6,
    after: 3,
    limitGb: 5,
    events: { kills: true, deaths: false, assists: false, objectives: true },
  };
}

/** What the economy preset's hint names: frame rate, clip length and size limit, from the preset itself. */
export function economyFigures(): { fps: number; clipSeconds: number; limitGb: number } {
  const e = economyPreset(DEFAULT_RECORD_SETTINGS);
  return { fps: e.fps, clipSeconds: e.before + e.after, limitGb: e.limitGb };
}

// Mbit/s at 1920 x 1080 and 60 frames per second.
const QUALITY_MBPS: Readonly<Record<Quality, number>> = { performance: 5, balanced: 8, quality: 14, ultra: 24 };

/** The encoder's expected bit rate, in whole bit/s. */
export function estimateBitrate(quality: Quality, width: number, height: number, fps: number): number {
  const mbps = ((width * height) / (1920 * 1080)) * QUALITY_MBPS[quality] * (fps <= 30 ? 0.65 : 1);
  return Math.trunc(Math.min(60, Math.max(1.5, mbps)) * 1_000_000);
}

/** Gigabytes per hour of recording at that bit rate, sound included. */
export function gigabytesPerHour(bitsPerSecond: number): number {
  return ((bitsPerSecond + 160_000) / 8) * 3600 / 1_000_000_000;
}
