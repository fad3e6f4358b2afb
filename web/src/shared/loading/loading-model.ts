// The loading-screen widget's arithmetic: the 1,080-pixel canvas over any
// screen, which half of the ten slots is mine, the duel of each column, the
// damage kind of a champion and a team's damage verdict. Pure.
import { isObject } from "../match-list";
import { damageMix, damageTypeFromRatings, loadingScreenLayout, type DamageKind, type LoadingLayout } from "../live/advice";

export const CANVAS_HEIGHT = 1080;
/** Narrower side areas leave no room for the team summaries. */
export const SUMMARY_MIN_WIDTH = 150;

export interface LoadingGeometry {
  scale: number;
  canvasWidth: number;
  layout: LoadingLayout;
  summaries: boolean;
}

export function loadingGeometry(width: number, height: number): LoadingGeometry {
  const scale = height > 0 ? height / CANVAS_HEIGHT : 1;
  const canvasWidth = width / scale;
  const layout = loadingScreenLayout(canvasWidth, CANVAS_HEIGHT);
  return { scale, canvasWidth, layout, summaries: layout.side.width >= SUMMARY_MIN_WIDTH };
}

export interface SlotPlayer {
  team: number;
  isMe: boolean;
  championKey: number;
}

/** Whether the first five slots are my team: mine when nobody is marked as me. */
export function firstFiveMine(slots: ReadonlyArray<SlotPlayer | null | undefined>): boolean {
  const me = slots.find((p) => p?.isMe);
  if (!me) return true;
  return slots.slice(0, 5).some((p) => p && p.team === me.team);
}

export interface LoadingDuel {
  ally: string;
  enemy: string;
  win: number | null;
}

/** The duels of the site's draft answer; entries that are not duels are left out. */
export function readDuels(lanes: readonly unknown[] | null | undefined): LoadingDuel[] {
  const out: LoadingDuel[] = [];
  for (const l of lanes ?? []) {
    if (!isObject(l) || typeof l.ally !== "string" || typeof l.enemy !== "string") continue;
    out.push({ ally: l.ally, enemy: l.enemy, win: typeof l.win === "number" && Number.isFinite(l.win) ? l.win : null });
  }
  return out;
}

const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** The duel of column i (0 to 4), or null without both champions or without that lane. */
export function columnDuel(
  slots: ReadonlyArray<SlotPlayer | null | undefined>,
  column: number,
  championId: (key: number) => string | null,
  lanes: readonly unknown[] | null | undefined,
): LoadingDuel | null {
  const top = slots[column];
  const bottom = slots[column + 5];
  const topId = top ? championId(top.championKey) : null;
  const bottomId = bottom ? championId(bottom.championKey) : null;
  if (!topId || !bottomId) return null;
  const [ally, enemy] = firstFiveMine(slots) ? [topId, bottomId] : [bottomId, topId];
  return readDuels(lanes).find((l) => same(l.ally, ally) && same(l.enemy, enemy)) ?? null;
}

/** The mirror's kind when it gave one, else the champion's attack and magic ratings. */
export function damageKindOf(
  key: number,
  mirror: ReadonlyMap<number, DamageKind>,
  champion: { info?: { attack: number; magic: number } } | null | undefined,
): DamageKind | null {
  return mirror.get(key) ?? (champion?.info ? damageTypeFromRatings(champion.info) : null);
}

export type DamageVerdict = "physical" | "magic" | "balanced";

export function damageVerdict(kinds: ReadonlyArray<DamageKind | null | undefined>): { verdict: DamageVerdict; share: number; counts: Record<DamageKind, number>; known: number } {
  const mix = damageMix(kinds);
  const verdict: DamageVerdict = mix.physical >= 0.62 ? "physical" : mix.physical <= 0.38 ? "magic" : "balanced";
  return { verdict, share: mix.physical, counts: mix.counts, known: mix.known };
}

/** Fewer points than this on the champion reads "little played". */
export const LITTLE_PLAYED_POINTS = 10_000;

export function littlePlayed(player: { bot: boolean; mastery: { points: number } | null }): boolean {
  return !player.bot && player.mastery !== null && player.mastery.points < LITTLE_PLAYED_POINTS;
}
