// Addresses of the pictures the shared components show.
import { DATA_VERSION, STATIC_DATA_ROOT } from "./endpoints";

/** Embedded champion icon; the static data writes one id differently from its file. */
export function championIconPath(id: string): string {
  return `/lol/champions/${id === "FiddleSticks" ? "Fiddlesticks" : id}.png`;
}

export function itemImage(item: number | string): string {
  return `${STATIC_DATA_ROOT}/${DATA_VERSION}/img/item/${item}.png`;
}

export function profileIconImage(icon: number): string {
  return `${STATIC_DATA_ROOT}/${DATA_VERSION}/img/profileicon/${icon}.png`;
}

// Tested in this order; "Grand Maître" must win over "Maître".
const CRESTS: ReadonlyArray<readonly [string, string]> = [
  ["Fer", "iron"],
  ["Bronze", "bronze"],
  ["Argent", "silver"],
  ["Or", "gold"],
  ["Platine", "platinum"],
  ["Émeraude", "emerald"],
  ["Diamant", "diamond"],
  ["Grand Maître", "grandmaster"],
  ["Maître", "master"],
  ["Challenger", "challenger"],
];

/** Crest of a rank text ("Diamant II", "Maître+"), or null when it names no rank. */
export function rankCrestPath(rank: string | null | undefined): string | null {
  if (!rank) return null;
  const text = rank.startsWith("Maître+") ? "Maître" + rank.slice("Maître+".length) : rank;
  for (const [name, tier] of CRESTS) {
    if (text === name || text.startsWith(name + " ")) return `/halvo-assets/ranks/${tier}-crest.png`;
  }
  return null;
}

/** Splash art of a champion; `n` picks the skin. */
export function splashImage(id: string, n = 0): string {
  return `${STATIC_DATA_ROOT}/img/champion/splash/${id}_${n}.jpg`;
}

export function loadingImage(id: string): string {
  return `${STATIC_DATA_ROOT}/img/champion/loading/${id}_0.jpg`;
}

/** A summoner spell by its key ("SummonerFlash") or by an image file name ("SummonerFlash.png"). */
export function spellImage(keyOrFile: string): string {
  const file = /\.(png|jpg)$/.test(keyOrFile) ? keyOrFile : `${keyOrFile}.png`;
  return `${STATIC_DATA_ROOT}/${DATA_VERSION}/img/spell/${file}`;
}

/** A rune or tree picture from its path in the rune tables; null when the path is not known. */
export function runeImage(icon: string | null | undefined): string | null {
  return icon ? `${STATIC_DATA_ROOT}/img/${icon}` : null;
}

export function statShardImage(file: string): string {
  return `${STATIC_DATA_ROOT}/img/perk-images/StatMods/${file}`;
}

/** A champion's ability picture from its image file name. */
export function abilityImage(file: string): string {
  return `${STATIC_DATA_ROOT}/${DATA_VERSION}/img/spell/${file}`;
}

/** The publisher's champion document (spells) in a static-data locale. */
export function championDocumentAddress(id: string, locale: string): string {
  return `${STATIC_DATA_ROOT}/${DATA_VERSION}/data/${locale}/champion/${id}.json`;
}

export function itemDocumentAddress(locale: string): string {
  return `${STATIC_DATA_ROOT}/${DATA_VERSION}/data/${locale}/item.json`;
}

/** The publisher's rune document (trees and runes with their picture paths) in a static-data locale. */
export function runeDocumentAddress(locale: string): string {
  return `${STATIC_DATA_ROOT}/${DATA_VERSION}/data/${locale}/runesReforged.json`;
}
