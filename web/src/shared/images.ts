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
