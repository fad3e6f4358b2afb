// Formats of the player's games shared by the home, profile and review views:
// relative times, placements, durations, rates and the site's pages.
import { SITE_ORIGIN } from "../../shared/endpoints";
import { toSlug } from "../../shared/storage";
import { fill, localeTag, pickText, type Lang } from "../../shared/texts";
import type { MatchPlace } from "../../shared/match-list";

const MINUTE_MS = 60_000;

/** "il y a 5 min", "il y a 3 h", "hier", "il y a 4 j"; empty without a time. */
export function relativeTime(time: number | null | undefined, now: number, lang: Lang): string {
  if (!time) return "";
  const minutes = Math.max(1, Math.round((now - time) / MINUTE_MS));
  if (minutes < 60) return fill(pickText(lang, "il y a {} min", "{} min ago"), minutes);
  const hours = Math.round(minutes / 60);
  if (hours < 24) return fill(pickText(lang, "il y a {} h", "{} h ago"), hours);
  const days = Math.round(hours / 24);
  if (days === 1) return pickText(lang, "hier", "yesterday");
  return fill(pickText(lang, "il y a {} j", "{} d ago"), days);
}

/** Minutes ":" seconds with two digits. */
export function clock(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** Whole percentage of wins; no game reads as 0. */
export function winPercent(wins: number, games: number): number {
  return Math.round((wins / Math.max(1, games)) * 100);
}

/** The percent sign as each language writes it after a number. */
export function percentSign(lang: Lang): string {
  return pickText(lang, " %", "%");
}

/** "2e" / "2nd": the place of a player's score, from 2 on. */
export function ordinal(n: number, lang: Lang): string {
  if (lang === "fr") return `${n}e`;
  return `${n}${n === 2 ? "nd" : n === 3 ? "rd" : "th"}`;
}

export const FIRST_PLACE = { fr: "1er", en: "1st" } as const;

export interface PlacementView {
  /** Best of the ten: the crown is drawn. */
  crown: boolean;
  /** The text beside or instead of the crown; empty for the compact crown. */
  label: string;
  /** The full form stands out when the player led the own team. */
  highlight: boolean;
  tooltip: string;
}

function placeWord(n: number): string {
  return n === 1 ? "1re" : `${n}e`;
}

/** What the placement badge shows; null draws a blank slot. */
export function placement(place: MatchPlace | null | undefined, compact: boolean, lang: Lang): PlacementView | null {
  if (!place || !(place.game > 0)) return null;
  const crown = place.game === 1;
  const label = crown ? (compact ? "" : pickText(lang, FIRST_PLACE.fr, FIRST_PLACE.en)) : ordinal(place.game, lang);
  const tooltip =
    lang === "fr"
      ? fill("{} note HALVO de la partie sur 10 joueurs, {} de son équipe", placeWord(place.game), placeWord(place.team))
      : fill("#{} HALVO score of the game out of 10 players, #{} in their team", place.game, place.team);
  return { crown, label, highlight: !compact && place.team === 1, tooltip };
}

// ---- pages of the product's site ----------------------------------------------------

const enc = encodeURIComponent;

export function playerPageUrl(region: string, riotId: string): string {
  return `${SITE_ORIGIN}/joueur/${enc(region)}/${enc(toSlug(riotId))}`;
}

export function gamePageUrl(region: string, riotId: string, matchId: string): string {
  return `${playerPageUrl(region, riotId)}/partie/${enc(matchId)}`;
}

export function matchupPageUrl(champion: string, opponent: string): string {
  return `${SITE_ORIGIN}/champions/${enc(champion)}/contre/${enc(opponent)}`;
}

/** A number with exactly `digits` decimals in the language's marks. */
export function fixed(lang: Lang, value: number, digits: number): string {
  return new Intl.NumberFormat(localeTag(lang), {
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(value);
}

/** The plural "s": French from 2 on, English for anything but exactly 1. */
export function pluralS(n: number, lang: Lang): string {
  return (lang === "fr" ? n > 1 : n !== 1) ? "s" : "";
}
