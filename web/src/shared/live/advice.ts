// In-game advice: the next item to buy, the next skill to level, the gold gap
// of each lane, the card layout of the loading screen and a team's damage mix.
// Pure.
import type { ItemEntry } from "../game-data";
import type { LiveSnapshot } from "../lanes";
import type { Position } from "../game-data";

// ---- buying ---------------------------------------------------------------------------

/** Trinkets and consumables: never part of an order, whatever the build says. */
export const NOT_ADVISED: ReadonlySet<number> = new Set([3340, 3363, 3364, 3330, 2003, 2031, 2033, 2055, 2138, 2139, 2140]);
const START_PHASE_UNTIL_S = 90;

export interface BuyStep {
  item: number;
  /** Gold this step costs; null for an item whose price is not known. */
  cost: number | null;
}

export interface BuyAdvice {
  phase: "start" | "next" | "done";
  starts: number[];
  next: number | null;
  steps: BuyStep[];
  /** The first steps the gold pays for; never a step of unknown price, nor one after it. */
  buyNow: BuyStep[];
  /** Gold still lacking for the whole next item; null when a step's price is not known. */
  missing: number | null;
}

export type ItemLookup = (id: number) => ItemEntry | null;

function copies(items: readonly number[]): Map<number, number> {
  const left = new Map<number, number>();
  for (const id of items) left.set(id, (left.get(id) ?? 0) + 1);
  return left;
}

function take(left: Map<number, number>, id: number): boolean {
  const n = left.get(id) ?? 0;
  if (n <= 0) return false;
  left.set(id, n - 1);
  return true;
}

export function buyAdvice(
  order: readonly number[], starting: readonly number[], ownedItems: readonly number[], gold: number, time: number, lookup: ItemLookup,
): BuyAdvice {
  const owned = ownedItems.filter((id) => !NOT_ADVISED.has(id));
  const starts = starting.filter((id) => !NOT_ADVISED.has(id));
  const none: BuyAdvice = { phase: "done", starts, next: null, steps: [], buyNow: [], missing: 0 };
  if (time < START_PHASE_UNTIL_S && starts.length > 0 && !starts.some((id) => owned.includes(id))) {
    return { ...none, phase: "start" };
  }
  const left = copies(owned);
  const next = order.find((id) => !take(left, id));
  if (next === undefined) return none;

  const steps: BuyStep[] = [];
  const walk = (id: number, root: boolean) => {
    if (!root && take(left, id)) return;
    const entry = lookup(id);
    const parts = entry ? entry.from.map(Number).filter((n) => Number.isFinite(n) && n > 0) : [];
    for (const part of parts) walk(part, false);
    steps.push({ item: id, cost: !entry ? null : parts.length > 0 ? entry.combine : entry.total });
  };
  walk(next, true);

  const buyNow: BuyStep[] = [];
  let spent = 0;
  for (const step of steps) {
    if (step.cost === null || spent + step.cost > gold) break;
    spent += step.cost;
    buyNow.push(step);
  }
  const known = steps.every((s) => s.cost !== null);
  const total = steps.reduce((t, s) => t + (s.cost ?? 0), 0);
  return { phase: "next", starts, next, steps, buyNow, missing: known ? Math.max(0, total - gold) : null };
}

export interface OrderEntry {
  item: number;
  owned: boolean;
  next: boolean;
}

export function orderProgress(order: readonly number[], owned: readonly number[]): OrderEntry[] {
  const firstMissing = order.findIndex((id) => !owned.includes(id));
  return order.map((item, i) => ({ item, owned: owned.includes(item), next: i === firstMissing }));
}

// ---- skills ----------------------------------------------------------------------------

export type SkillLetter = "Q" | "W" | "E" | "R";
export const SKILL_LETTERS: readonly SkillLetter[] = ["Q", "W", "E", "R"];
export type SkillLevels = Partial<Record<SkillLetter, number | null>>;

export function maxSkillRank(letter: string, level: number): number {
  if (letter === "R") return level >= 16 ? 3 : level >= 11 ? 2 : level >= 6 ? 1 : 0;
  return Math.min(5, Math.ceil(level / 2));
}

export function nextSkill(order: readonly string[], levels: SkillLevels | null | undefined, level: number): SkillLetter | null {
  const at = (letter: SkillLetter) => {
    const v = levels?.[letter];
    return typeof v === "number" && Number.isFinite(v) ? v : 0;
  };
  const spent = SKILL_LETTERS.reduce((t, l) => t + at(l), 0);
  if (level <= spent) return null;
  const raisable = (letter: string): letter is SkillLetter =>
    (SKILL_LETTERS as readonly string[]).includes(letter) && at(letter as SkillLetter) < maxSkillRank(letter, level);
  for (let i = spent; i < order.length; i++) if (raisable(order[i])) return order[i] as SkillLetter;
  return SKILL_LETTERS.find(raisable) ?? null;
}

// ---- gold per lane ------------------------------------------------------------------------

export interface LaneGold {
  role: Position | null;
  /** Ally item gold minus enemy item gold; null without an enemy or before the enemy buys. */
  diff: number | null;
}

export interface GoldGaps {
  ally: number;
  enemy: number;
  /** Lanes whose enemy carries no item yet. */
  hidden: number;
  lanes: LaneGold[];
}

export function goldGaps(snapshot: LiveSnapshot): GoldGaps {
  let hidden = 0;
  const lanes = snapshot.lanes.map((row): LaneGold => {
    const enemy = row.enemy;
    if (enemy && enemy.items.length === 0) hidden++;
    const diff = !enemy || enemy.items.length === 0 ? null : (row.ally?.itemGold ?? 0) - enemy.itemGold;
    return { role: row.role, diff };
  });
  return { ally: snapshot.itemGold.ally, enemy: snapshot.itemGold.enemy, hidden, lanes };
}

export function goldGapLevel(gap: number): 0 | 1 | 2 | 3 {
  const size = Math.abs(gap);
  return size < 1 ? 0 : size < 300 ? 1 : size < 1000 ? 2 : 3;
}

// ---- the loading screen ------------------------------------------------------------------

export interface Span {
  top: number;
  bottom: number;
}

export interface LoadingLayout {
  cardWidth: number;
  pitch: number;
  rows: [Span, Span];
  /** Left edge of each of the five cards of a row. */
  cards: number[];
  side: { left: number; width: number; top: number; bottom: number };
  divider: number;
}

const REFERENCE_HEIGHT = 1080;

export function loadingScreenLayout(width: number, height: number): LoadingLayout {
  const s = height / REFERENCE_HEIGHT;
  const cardWidth = 276 * s;
  const pitch = 296 * s;
  const rows: [Span, Span] = [{ top: 30 * s, bottom: 535 * s }, { top: 554 * s, bottom: 1059 * s }];
  const cards = [0, 1, 2, 3, 4].map((k) => width / 2 + (k - 2) * pitch - cardWidth / 2);
  const gap = pitch - cardWidth;
  const rightEdge = cards[4] + cardWidth;
  return {
    cardWidth,
    pitch,
    rows,
    cards,
    side: { left: rightEdge + gap / 2, width: Math.max(0, width - rightEdge - gap), top: rows[0].top, bottom: rows[1].bottom },
    divider: (rows[0].bottom + rows[1].top) / 2,
  };
}

// ---- damage mix -------------------------------------------------------------------------------

export type DamageKind = "physical" | "magic" | "mixed";

const MIRROR_KINDS: Readonly<Record<string, DamageKind>> = { kPhysical: "physical", kMagic: "magic", kMixed: "mixed" };

export function damageTypeFromMirror(text: unknown): DamageKind | null {
  return typeof text === "string" && Object.hasOwn(MIRROR_KINDS, text) ? MIRROR_KINDS[text] : null;
}

export function damageTypeFromRatings(ratings: { attack: number; magic: number }): DamageKind {
  if (ratings.attack >= ratings.magic + 3) return "physical";
  if (ratings.magic >= ratings.attack + 3) return "magic";
  return "mixed";
}

export interface DamageMix {
  counts: Record<DamageKind, number>;
  /** Share of physical damage, mixed champions counting half; 0.5 when nothing is known. */
  physical: number;
  known: number;
}

export function damageMix(kinds: ReadonlyArray<DamageKind | null | undefined> | null | undefined): DamageMix {
  const counts: Record<DamageKind, number> = { physical: 0, magic: 0, mixed: 0 };
  for (const k of kinds ?? []) if (k) counts[k]++;
  const known = counts.physical + counts.magic + counts.mixed;
  return { counts, physical: known === 0 ? 0.5 : (counts.physical + counts.mixed / 2) / known, known };
}
