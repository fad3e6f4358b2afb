// Number formats of the game detail.
import { formatNumber, pickText, type Lang } from "../../shared/texts";

/** Thousands with at most one decimal: 12,345 → "12,3k" / "12.3k". */
export function formatAmount(value: number, lang: Lang): string {
  return `${formatNumber(lang, value / 1000, 1)}k`;
}

/** 1 + the number of strictly larger values: ties share the better place. */
export function placeAmong(value: number, values: readonly number[]): number {
  return 1 + values.filter((v) => v > value).length;
}

/** "1er" / "4e" in French, "#4" in English. */
export function placeText(place: number, lang: Lang): string {
  if (lang === "en") return `#${place}`;
  return place === 1 ? "1er" : `${place}e`;
}

export function kdaRatio(k: number, d: number, a: number): number {
  return (k + a) / Math.max(1, d);
}

/** "+" at 0 or more, the true minus sign otherwise. */
export function signOf(value: number): string {
  return value >= 0 ? "+" : "−";
}

/** Share of the left part of a two-part bar; half each when both are 0. */
export function splitShare(mine: number, theirs: number): number {
  const total = mine + theirs;
  return total === 0 ? 0.5 : mine / total;
}

export function perMinute(value: number, durationSeconds: number): number {
  return value / Math.max(1, durationSeconds / 60);
}

export const PERCENT = (lang: Lang) => pickText(lang, " %", "%");
