// Where each overlay widget goes over the game: positions as fractions of the
// overlay's width and height, sizes against a 1,080-pixel-high screen, and the
// anchors of the widgets that follow the game's own HUD (ability bar,
// scoreboard rows, minimap). Pure.
import type { HudSettings } from "./native";
import { FIXED_WIDGETS, LIMITS, type OverlaySettings, type WidgetId } from "./overlay-settings";

export const REFERENCE_HEIGHT = 1080;

/** Whether a widget shows now, from the scoreboard, the overlay key and the sheet preview. */
export function isWidgetVisible(settings: OverlaySettings, id: WidgetId, tab: boolean, key: boolean, panel: boolean): boolean {
  const w = settings.widgets[id];
  if (!settings.enabled || !w.enabled) return false;
  if (id === "loading") return true;
  if (id === "scout") return panel;
  if (panel) return false;
  if (w.visibility === "tab") return tab;
  if (w.visibility === "key") return key;
  return !(tab && settings.yieldToScoreboard);
}

export function scoreboardToggles(settings: OverlaySettings, hud: HudSettings | null | undefined): boolean {
  return settings.scoreboard === "toggle" || (settings.scoreboard === "auto" && hud?.tabToggles === 1);
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const hudFactor = (v: number) => 0.6 + 0.4 * clamp(v, 0, 1);
const DEFAULT_GLOBAL_SCALE = 0.3;

/** The game's HUD scale against its default scale (1 at the default). */
export function hudScale(hud: HudSettings | null | undefined): number {
  const g = typeof hud?.globalScale === "number" && Number.isFinite(hud.globalScale) ? hud.globalScale : DEFAULT_GLOBAL_SCALE;
  return hudFactor(g) / hudFactor(DEFAULT_GLOBAL_SCALE);
}

export const SKILL_SQUARE = 46;
export const SKILL_PITCH = 50.8;

export function abilityBarAnchor(hud: HudSettings | null | undefined, W: number, H: number) {
  const r = (H / REFERENCE_HEIGHT) * hudScale(hud);
  return { x: W / 2 - 176 * r, y: H - 102 * r, size: SKILL_SQUARE * r, pitch: SKILL_PITCH * r };
}

export function scoreboardRowsAnchor(hud: HudSettings | null | undefined, W: number, H: number) {
  const r = H / REFERENCE_HEIGHT;
  const i = hudScale(hud);
  const a = (v: number) => (446 + (v - 446) * i) * r;
  return { centreX: W / 2 - 2 * r, firstRow: a(350), rowGap: 76 * i * r, lastBottom: a(708) };
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The minimap, as fractions of the overlay's width and height. */
export function minimapRect(minimap: OverlaySettings["minimap"], hud: HudSettings | null | undefined, W: number, H: number): Box {
  let h = minimap.size;
  let left = minimap.side === "left";
  if (minimap.auto && typeof hud?.minimapScale === "number" && Number.isFinite(hud.minimapScale)) {
    h = (378 * (0.55 + 0.15 * clamp(hud.minimapScale, 0, 3))) / REFERENCE_HEIGHT;
    left = hud.flipMinimap === 1;
  }
  const w = W > 0 ? (h * H) / W : h;
  const margin = (15 / 378) * w;
  const below = (10 / 378) * h;
  return { x: left ? margin : 1 - w - margin, y: 1 - h - below, w, h };
}

export interface Anchor {
  x: number;
  y: number;
  scale: number;
}

export function widgetAnchor(id: WidgetId, settings: OverlaySettings, hud: HudSettings | null | undefined, W: number, H: number): Anchor {
  const w = settings.widgets[id];
  const unit = H / REFERENCE_HEIGHT;
  if (id === "skill" && w.auto) {
    const bar = abilityBarAnchor(hud, W, H);
    return { x: bar.x / W, y: bar.y / H, scale: bar.size / SKILL_SQUARE };
  }
  if (id === "gold" && w.auto) {
    const rows = scoreboardRowsAnchor(hud, W, H);
    return { x: (rows.centreX - 75 * unit) / W, y: (rows.firstRow - 11 * unit) / H, scale: unit };
  }
  return { x: w.x, y: w.y, scale: unit * w.scale };
}

/** Pixels between scoreboard rows at 1,080 pixels high. */
export function goldRowGap(settings: OverlaySettings, hud: HudSettings | null | undefined): number {
  return settings.widgets.gold.auto ? 76 * hudScale(hud) : settings.gold.rowGap;
}

/** An anchored widget turned into a placed one, exactly where it is drawn now. */
export function freezeAutoPlacement(id: WidgetId, settings: OverlaySettings, hud: HudSettings | null | undefined, W: number, H: number): OverlaySettings {
  const w = settings.widgets[id];
  if (w.auto !== true) return settings;
  const anchor = widgetAnchor(id, settings, hud, W, H);
  const [plo, phi] = LIMITS.position;
  const [slo, shi] = LIMITS.scale;
  const next: OverlaySettings = {
    ...settings,
    widgets: {
      ...settings.widgets,
      [id]: { ...w, auto: false, x: clamp(anchor.x, plo, phi), y: clamp(anchor.y, plo, phi), scale: clamp(anchor.scale / (H / REFERENCE_HEIGHT), slo, shi) },
    },
  };
  if (id === "gold") next.gold = { rowGap: clamp(goldRowGap(settings, hud), LIMITS.rowGap[0], LIMITS.rowGap[1]) };
  return next;
}

/** The smallest text drawn over the game, in screen pixels, whatever the screen's height. */
export const MIN_TEXT_PX = 9;

/**
 * The text size that a box drawn at `scale` must not go under so that its texts reach
 * MIN_TEXT_PX on screen; the overlay's style sheet holds its small text sizes to it.
 */
export function textFloor(scale: number): string {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return `${(MIN_TEXT_PX / s).toFixed(2)}px`;
}

export interface WidgetBoxStyle {
  "--text-floor"?: string;
  position: "absolute";
  left: number;
  top: number;
  width?: number;
  height?: number;
  transform?: string;
  transformOrigin?: string;
}

export function widgetStyle(id: WidgetId, settings: OverlaySettings, hud: HudSettings | null | undefined, W: number, H: number): WidgetBoxStyle {
  if (id === "loading" || id === "scout") return { position: "absolute", left: 0, top: 0, width: W, height: H };
  if (id === "minimap") {
    const r = minimapRect(settings.minimap, hud, W, H);
    return { position: "absolute", left: r.x * W, top: r.y * H, width: r.w * W, height: r.h * H };
  }
  const a = widgetAnchor(id, settings, hud, W, H);
  return { position: "absolute", left: a.x * W, top: a.y * H, transform: `scale(${a.scale})`, transformOrigin: "top left", "--text-floor": textFloor(a.scale) };
}

export function isMovableWidget(id: WidgetId): boolean {
  return !FIXED_WIDGETS.includes(id);
}

// ---- snapping --------------------------------------------------------------------------

const SNAP_DISTANCE = 0.012;
const round4 = (v: number) => Math.round(v * 10_000) / 10_000;

function snapAxis(v: number, size: number, others: ReadonlyArray<readonly [number, number]>): number {
  const targets = [0, 1 - size, 0.5 - size / 2];
  for (const [o, os] of others) targets.push(o, o + os, o - size, o + os - size);
  let best = v;
  let bestDistance = SNAP_DISTANCE;
  for (const t of targets) {
    const d = Math.abs(t - v);
    if (d < bestDistance) {
      best = t;
      bestDistance = d;
    }
  }
  return best;
}

/** A dragged box's position, kept on screen and, with the magnet, pulled to the edges, the centre and the other boxes. */
export function snapPosition(x: number, y: number, w: number, h: number, magnet: boolean, others: readonly Box[]): { x: number; y: number } {
  const maxX = Math.max(0, 1 - w);
  const maxY = Math.max(0, 1 - h);
  let nx = clamp(x, 0, maxX);
  let ny = clamp(y, 0, maxY);
  if (magnet) {
    nx = clamp(snapAxis(nx, w, others.map((o) => [o.x, o.w] as const)), 0, maxX);
    ny = clamp(snapAxis(ny, h, others.map((o) => [o.y, o.h] as const)), 0, maxY);
  }
  return { x: round4(nx), y: round4(ny) };
}
