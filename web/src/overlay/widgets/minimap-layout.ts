// Where the minimap's timers draw their icon and their clock, in pixels of a
// square minimap. Two camps sit close together (the dragon's and the bottom
// river crab's, the baron's and the top one's): a flat column of icon over
// clock drew one clock over its neighbour's icon, and at small minimaps the
// icons over each other. Pure, so that the rule is checked at every size.

/** The icon's side at the game's default minimap (378 px): it shrinks with the minimap down to the smallest. */
export const ICON_PX = { base: 16, min: 8, at: 378 } as const;
/** The clock's line: 10 px bold figures with 2 px of padding either side. */
export const LABEL_LINE_PX = 14;
const LABEL_CHAR_PX = 6.5;
const LABEL_PAD_PX = 4;
/** Kept free between two drawn boxes. */
export const GAP_PX = 1;

export type LabelSide = "above" | "below" | "left" | "right";

export interface TimerPoint {
  /** Fractions of the minimap from its top left. */
  x: number;
  y: number;
  /** The clock drawn, for its width. */
  text: string;
}

export interface PlacedTimer {
  /** The icon's centre, in pixels from the minimap's top left. */
  cx: number;
  cy: number;
  icon: number;
  side: LabelSide;
}

export interface PixelBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export function iconPx(minimapPx: number): number {
  return Math.round(Math.min(ICON_PX.base, Math.max(ICON_PX.min, (ICON_PX.base * minimapPx) / ICON_PX.at)));
}

export function labelWidthPx(text: string): number {
  return Math.ceil(text.length * LABEL_CHAR_PX + LABEL_PAD_PX);
}

/**
 * Each icon at its camp, pushed apart from a neighbour it would touch, and
 * each clock on the side away from the nearest other timer, along the axis
 * they are farthest apart on.
 */
export function layoutMinimapTimers(points: readonly TimerPoint[], minimapPx: number): PlacedTimer[] {
  const icon = iconPx(minimapPx);
  const placed = points.map((p) => ({ cx: p.x * minimapPx, cy: p.y * minimapPx, icon, side: "below" as LabelSide }));
  const need = icon + GAP_PX;
  for (let i = 0; i < placed.length; i++) {
    for (let j = i + 1; j < placed.length; j++) {
      const a = placed[i];
      const b = placed[j];
      const dx = b.cx - a.cx;
      const dy = b.cy - a.cy;
      if (Math.abs(dx) >= need || Math.abs(dy) >= need) continue;
      // Apart along the axis they already differ most on, half each.
      if (Math.abs(dy) >= Math.abs(dx)) {
        const push = (need - Math.abs(dy)) / 2;
        const dir = dy < 0 ? -1 : 1;
        a.cy -= dir * push;
        b.cy += dir * push;
      } else {
        const push = (need - Math.abs(dx)) / 2;
        const dir = dx < 0 ? -1 : 1;
        a.cx -= dir * push;
        b.cx += dir * push;
      }
    }
  }
  for (const a of placed) {
    let nearest: (typeof placed)[number] | null = null;
    let best = Infinity;
    for (const b of placed) {
      if (b === a) continue;
      const d = Math.hypot(b.cx - a.cx, b.cy - a.cy);
      if (d < best) {
        best = d;
        nearest = b;
      }
    }
    if (!nearest) continue;
    const dx = nearest.cx - a.cx;
    const dy = nearest.cy - a.cy;
    a.side = Math.abs(dy) >= Math.abs(dx) ? (dy > 0 ? "above" : "below") : dx > 0 ? "left" : "right";
  }
  return placed;
}

export function iconBox(t: PlacedTimer): PixelBox {
  return { x: t.cx - t.icon / 2, y: t.cy - t.icon / 2, w: t.icon, h: t.icon };
}

/** The clock's box beside its icon, GAP_PX away from it. */
export function labelBox(t: PlacedTimer, text: string): PixelBox {
  const w = labelWidthPx(text);
  const h = LABEL_LINE_PX;
  const half = t.icon / 2 + GAP_PX;
  switch (t.side) {
    case "above":
      return { x: t.cx - w / 2, y: t.cy - half - h, w, h };
    case "below":
      return { x: t.cx - w / 2, y: t.cy + half, w, h };
    case "left":
      return { x: t.cx - half - w, y: t.cy - h / 2, w, h };
    case "right":
      return { x: t.cx + half, y: t.cy - h / 2, w, h };
  }
}

export function boxesMeet(a: PixelBox, b: PixelBox): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
