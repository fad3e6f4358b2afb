// The overlay settings: which widgets the overlay draws, where, how large and
// when; their defaults and the normaliser that turns any stored value into a
// complete record. Pure.
import { isObject, type Loose } from "./match-list";
import { PACE_MEASURES, type PaceLine, type PaceMeasure } from "./live/pace";

export type WidgetId = "pace" | "objectives" | "shop" | "skill" | "gold" | "minimap" | "goal" | "scout" | "loading";
export const WIDGET_IDS: readonly WidgetId[] = ["pace", "objectives", "shop", "skill", "gold", "minimap", "goal", "scout", "loading"];
export const GAME_WIDGETS: readonly WidgetId[] = WIDGET_IDS.filter((id) => id !== "loading");
/** Never dragged or scaled by hand. */
export const FIXED_WIDGETS: readonly WidgetId[] = ["minimap", "loading", "scout"];
/** Can follow the game's own HUD. */
export const HUD_WIDGETS: readonly WidgetId[] = ["skill", "gold"];

export type Visibility = "always" | "tab" | "key";
const VISIBILITIES: readonly Visibility[] = ["always", "tab", "key"];

export interface WidgetSettings {
  enabled: boolean;
  visibility: Visibility;
  scale: number;
  x: number;
  y: number;
  auto?: boolean;
}

export type ScoreboardMode = "auto" | "hold" | "toggle";

export interface OverlaySettings {
  version: 3;
  enabled: boolean;
  opacity: number;
  yieldToScoreboard: boolean;
  inCaptures: boolean;
  screenCheck: boolean;
  scoreboard: ScoreboardMode;
  magnet: boolean;
  hotkey: { code: number; label: string };
  widgets: Record<WidgetId, WidgetSettings>;
  pace: { compare: "rank" | "next"; lines: PaceLine[]; indicator: "trend" | "arrow"; header: boolean };
  objectives: { mode: "all" | "soon" };
  skill: { color: "mint" | "white" | "pink" };
  gold: { rowGap: number };
  minimap: { auto: boolean; side: "left" | "right"; size: number };
}

export const LIMITS = {
  opacity: [0.4, 1],
  scale: [0.7, 1.5],
  position: [0, 0.98],
  hotkey: [0, 254],
  rowGap: [40, 140],
  minimapSize: [0.12, 0.5],
} as const;
export const HOTKEY_LABEL_MAX = 12;

const widget = (x: number, y: number, extra: Partial<WidgetSettings> = {}): WidgetSettings => ({
  enabled: true, visibility: "always", scale: 1, x, y, ...extra,
});

const DEFAULT_WIDGETS: Record<WidgetId, WidgetSettings> = {
  pace: widget(0.004, 0.3),
  objectives: widget(0.445, 0.012),
  shop: widget(0.004, 0.5),
  skill: widget(0.408, 0.906, { auto: true }),
  gold: widget(0.452, 0.32, { visibility: "tab", auto: true }),
  minimap: widget(0, 0),
  goal: widget(0.004, 0.012, { enabled: false }),
  scout: widget(0, 0),
  loading: widget(0, 0),
};

export function defaultOverlaySettings(): OverlaySettings {
  return {
    version: 3,
    enabled: true,
    opacity: 0.88,
    yieldToScoreboard: true,
    inCaptures: false,
    screenCheck: true,
    scoreboard: "auto",
    magnet: true,
    hotkey: { code: 192, label: "²" },
    widgets: Object.fromEntries(WIDGET_IDS.map((id) => [id, { ...DEFAULT_WIDGETS[id] }])) as Record<WidgetId, WidgetSettings>,
    pace: { compare: "rank", lines: PACE_MEASURES.map((id) => ({ id, on: true })), indicator: "trend", header: true },
    objectives: { mode: "all" },
    skill: { color: "mint" },
    gold: { rowGap: 76 },
    minimap: { auto: true, side: "right", size: 0.35 },
  };
}

// ---- reading a stored value ----------------------------------------------------------

const clamp = (v: number, [lo, hi]: readonly [number, number]) => Math.min(hi, Math.max(lo, v));
const bool = (v: unknown, fallback: boolean) => (typeof v === "boolean" ? v : fallback);
const number = (v: unknown, fallback: number, limits: readonly [number, number]) =>
  typeof v === "number" && Number.isFinite(v) ? clamp(v, limits) : fallback;
function choice<T extends string>(v: unknown, values: readonly T[], fallback: T): T {
  return (values as readonly unknown[]).includes(v) ? (v as T) : fallback;
}
const obj = (v: unknown): Loose => (isObject(v) ? v : {});

/** Layouts stored by older versions, brought to the current widgets first. */
function migrateWidgets(stored: Loose, version: unknown): Loose {
  const widgets: Loose = { ...obj(stored.widgets) };
  const some = Object.keys(widgets).length > 0;
  if (some && !("objectives" in widgets)) {
    // Before the objectives widget, the buy order was called "build" and the
    // instruction sat where the objectives now go.
    if (!("shop" in widgets) && "build" in widgets) widgets.shop = widgets.build;
    widgets.goal = { ...obj(widgets.goal), x: DEFAULT_WIDGETS.goal.x, y: DEFAULT_WIDGETS.goal.y };
  }
  const shop = obj(widgets.shop);
  if (shop.x === 0.83 && shop.y === 0.5) widgets.shop = { ...shop, x: DEFAULT_WIDGETS.shop.x, y: DEFAULT_WIDGETS.shop.y };
  if (some && version !== 3) widgets.goal = { ...obj(widgets.goal), enabled: false };
  return widgets;
}

function readWidget(id: WidgetId, raw: unknown): WidgetSettings {
  const d = DEFAULT_WIDGETS[id];
  const w = obj(raw);
  const out: WidgetSettings = {
    enabled: bool(w.enabled, d.enabled),
    visibility: choice(w.visibility, VISIBILITIES, d.visibility),
    scale: number(w.scale, d.scale, LIMITS.scale),
    x: number(w.x, d.x, LIMITS.position),
    y: number(w.y, d.y, LIMITS.position),
  };
  if (d.auto !== undefined) out.auto = bool(w.auto, d.auto);
  return out;
}

function readLines(raw: unknown): PaceLine[] {
  const lines: PaceLine[] = [];
  const seen = new Set<string>();
  const isMeasure = (id: unknown): id is PaceMeasure => typeof id === "string" && (PACE_MEASURES as readonly string[]).includes(id);
  if (Array.isArray(raw)) {
    for (const entry of raw) {
      const e = obj(entry);
      if (!isMeasure(e.id) || seen.has(e.id)) continue;
      seen.add(e.id);
      lines.push({ id: e.id, on: bool(e.on, true) });
    }
  } else if (isObject(raw)) {
    // The older form: one switch per line, in the default order.
    for (const id of PACE_MEASURES) {
      seen.add(id);
      lines.push({ id, on: bool(raw[id], true) });
    }
  }
  for (const id of PACE_MEASURES) if (!seen.has(id)) lines.push({ id, on: true });
  return lines;
}

export function normaliseOverlaySettings(raw: unknown): OverlaySettings {
  const d = defaultOverlaySettings();
  const s = obj(raw);
  const widgets = migrateWidgets(s, s.version);
  const hotkey = obj(s.hotkey);
  const label = typeof hotkey.label === "string" && hotkey.label !== "" ? [...hotkey.label].slice(0, HOTKEY_LABEL_MAX).join("") : d.hotkey.label;
  const code = typeof hotkey.code === "number" && Number.isFinite(hotkey.code) ? clamp(Math.round(hotkey.code), LIMITS.hotkey) : d.hotkey.code;
  const pace = obj(s.pace);
  const minimap = obj(s.minimap);
  return {
    version: 3,
    enabled: bool(s.enabled, d.enabled),
    opacity: number(s.opacity, d.opacity, LIMITS.opacity),
    yieldToScoreboard: bool(s.yieldToScoreboard, d.yieldToScoreboard),
    inCaptures: bool(s.inCaptures, d.inCaptures),
    screenCheck: bool(s.screenCheck, d.screenCheck),
    scoreboard: choice(s.scoreboard, ["auto", "hold", "toggle"] as const, d.scoreboard),
    magnet: bool(s.magnet, d.magnet),
    hotkey: { code, label },
    widgets: Object.fromEntries(WIDGET_IDS.map((id) => [id, readWidget(id, widgets[id])])) as Record<WidgetId, WidgetSettings>,
    pace: {
      compare: pace.compare === "next" ? "next" : "rank",
      lines: readLines(pace.lines),
      indicator: pace.indicator === "arrow" ? "arrow" : "trend",
      header: bool(pace.header, d.pace.header),
    },
    objectives: { mode: obj(s.objectives).mode === "soon" ? "soon" : "all" },
    skill: { color: choice(obj(s.skill).color, ["mint", "white", "pink"] as const, d.skill.color) },
    gold: { rowGap: number(obj(s.gold).rowGap, d.gold.rowGap, LIMITS.rowGap) },
    minimap: {
      auto: bool(minimap.auto, d.minimap.auto),
      side: minimap.side === "left" ? "left" : "right",
      size: number(minimap.size, d.minimap.size, LIMITS.minimapSize),
    },
  };
}
