// The player's build in the game: purchases grouped into shop trips, and the
// skill grid (also used by the champion page).
import type { Purchase } from "./detail-data";

export interface PurchaseGroup {
  seconds: number;
  items: number[];
}

/** Purchases this early are the starting items. */
const START_WINDOW_S = 90;
const STARTING_KIND = "Départ";

export function purchaseGroups(purchases: readonly Purchase[]): PurchaseGroup[] {
  const bought = purchases.filter((p) => p.cost > 0);
  const groups: Array<PurchaseGroup & { visit?: number | null }> = [];
  if (bought.some((p) => p.visit !== null)) {
    for (const p of bought) {
      const last = groups[groups.length - 1];
      if (last && last.visit === p.visit) last.items.push(p.item);
      else groups.push({ visit: p.visit, seconds: p.seconds < START_WINDOW_S ? 0 : p.seconds, items: [p.item] });
    }
  } else {
    // Without shop visits: starting items stay together, and a lone later
    // purchase waits for the next one so that trips are not split item by item.
    for (const p of bought) {
      const last = groups[groups.length - 1];
      if (last && (p.kind === STARTING_KIND || (last.seconds > 0 && last.items.length < 2))) last.items.push(p.item);
      else groups.push({ seconds: p.seconds, items: [p.item] });
    }
  }
  return groups.map(({ seconds, items }) => ({ seconds, items }));
}

export const SKILL_KEYS = ["Q", "W", "E", "R"] as const;
export const GAME_LEVELS = 18;

export interface SkillRow {
  key: (typeof SKILL_KEYS)[number];
  /** Per level cell, the level number when this key was taken there. */
  cells: Array<number | null>;
}

export function skillGrid(order: readonly string[], length: number = GAME_LEVELS): SkillRow[] {
  return SKILL_KEYS.map((key) => ({
    key,
    cells: Array.from({ length }, (_, n) => (order[n] === key ? n + 1 : null)),
  }));
}
