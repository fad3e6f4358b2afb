// The search palette's entries: a Riot ID to open, the recent searches that
// match, and the champions that match, compared without accents or case.
import type { ChampionRecord } from "../../shared/site";
import { fromSlug, type RecentSearch } from "../../shared/storage";
import { isRiotId } from "../../shared/texts";
import { cleanRiotId } from "../welcome/welcome-logic";

/** Canonical decomposition, accents dropped, lower case. */
export function fold(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

export type PaletteEntry =
  | { kind: "player"; key: string; riotId: string }
  | { kind: "recent"; key: string; riotId: string; recent: RecentSearch }
  | { kind: "champion"; key: string; champion: ChampionRecord };

export const PALETTE_CHAMPIONS = 6;

export function paletteEntries(query: string, recents: readonly RecentSearch[], champions: readonly ChampionRecord[]): PaletteEntry[] {
  const out: PaletteEntry[] = [];
  const riotId = cleanRiotId(query);
  if (isRiotId(riotId)) out.push({ kind: "player", key: `player:${riotId}`, riotId });
  const folded = fold(query.trim());
  for (const recent of recents) {
    const id = fromSlug(recent.slug);
    if (fold(id).includes(folded)) out.push({ kind: "recent", key: `recent:${recent.region}:${recent.slug}`, riotId: id, recent });
  }
  if (folded) {
    champions
      .filter((c) => fold(c.name).includes(folded) || fold(c.id).includes(folded))
      .slice(0, PALETTE_CHAMPIONS)
      .forEach((champion) => out.push({ kind: "champion", key: `champion:${champion.id}`, champion }));
  }
  return out;
}

/** The selection after an arrow key: it stops at both ends. */
export function moveSelection(index: number, step: 1 | -1, count: number): number {
  return count === 0 ? 0 : Math.min(count - 1, Math.max(0, index + step));
}
