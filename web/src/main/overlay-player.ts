// The followed player as the overlay page reads it: region, Riot ID, rank,
// most played role and the head of the champion pool.
import { useEffect } from "react";
import { championPool, matchesOf, mostPlayedRole, profileOf, type PoolEntry } from "../shared/match-list";
import { KEYS, saveStored, type PlayerRef } from "../shared/storage";

export const DEFAULT_OVERLAY_RANK = "Or";
export const OVERLAY_POOL_SIZE = 10;

export interface OverlayPlayer {
  region: string;
  riotId: string;
  rank: string;
  role: string | null;
  pool: PoolEntry[];
}

export function overlayPlayerOf(player: PlayerRef, data: unknown): OverlayPlayer {
  const matches = matchesOf(data);
  const rank = profileOf(data)?.rank;
  return {
    region: player.region,
    riotId: player.riotId,
    rank: rank ? rank : DEFAULT_OVERLAY_RANK,
    role: mostPlayedRole(matches),
    pool: championPool(matches).slice(0, OVERLAY_POOL_SIZE),
  };
}

/**
 * Writes the record whenever the followed player or its data change. It is
 * never removed: the League client going away for a moment mid-game must not
 * take the rank off the overlay.
 */
export function useOverlayPlayerRecord(player: PlayerRef | null, data: unknown): void {
  const region = player?.region;
  const riotId = player?.riotId;
  useEffect(() => {
    if (!region || !riotId) return;
    saveStored(KEYS.overlayPlayer, overlayPlayerOf({ region, riotId }, data));
  }, [region, riotId, data]);
}
