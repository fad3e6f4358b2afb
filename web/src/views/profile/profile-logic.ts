// What the profile view computes from the player's games.
import { championRows, matchTally, roleRows, sortMatches, type ChampionRow, type MatchSummary } from "../../shared/match-list";

export const STRIP_COUNT = 15;

export interface ProfileFilters {
  mode: string | null;
  role: string | null;
}

export function profileFigures(all: readonly MatchSummary[], { mode, role }: ProfileFilters) {
  const kept = sortMatches(all.filter((m) => (mode === null || m.mode === mode) && (role === null || m.role === role)));
  return {
    kept,
    tally: matchTally(kept),
    champions: championRows(kept),
    roles: roleRows(all),
    /** The newest fifteen results, drawn oldest first. */
    strip: kept.slice(0, STRIP_COUNT).reverse().map((m) => m.win),
  };
}

/** (mean kills + mean assists) / mean deaths, deaths at least 1. */
export function rowKda(row: ChampionRow): number {
  return (row.kills + row.assists) / Math.max(1, row.deaths);
}
