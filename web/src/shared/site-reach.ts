// Whether the product's site can be reached, as the last request to it found
// out. Views that cannot do without the site (the first-run form, Home) say so
// while it is away, and it is asked again until it answers: at once when the
// network comes back, else after a growing wait.
import { useEffect, useState } from "react";
import { keepTrying } from "./keep-trying";

export type SiteReach = "unknown" | "reachable" | "unreachable";

let reach: SiteReach = "unknown";
const watchers = new Set<(r: SiteReach) => void>();

export const siteReach = (): SiteReach => reach;

/** Called with the outcome of each request to the site: answered, or not reached. */
export function noteSiteReach(answered: boolean): void {
  const next: SiteReach = answered ? "reachable" : "unreachable";
  if (next === reach) return;
  reach = next;
  for (const w of [...watchers]) w(next);
}

export function onSiteReach(handler: (r: SiteReach) => void): () => void {
  watchers.add(handler);
  return () => {
    watchers.delete(handler);
  };
}

/** The site's reach as the last request of this window found it, followed; asks nothing itself. */
export function useLastSiteReach(): SiteReach {
  const [now, setNow] = useState(reach);
  useEffect(() => {
    setNow(reach);
    return onSiteReach(setNow);
  }, []);
  return now;
}

/**
 * The site's reach, followed. While it is away and a view using this is shown,
 * `probe` (a light request that goes through noteSiteReach) is tried again.
 */
export function useSiteReach(probe: () => Promise<unknown>): SiteReach {
  const now = useLastSiteReach();
  const away = now === "unreachable";
  useEffect(() => {
    if (!away) return;
    const { stop } = keepTrying(async () => {
      await probe();
      return siteReach() === "reachable";
    });
    return stop;
    // The probe is fixed for a view's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [away]);
  return now;
}

/** For tests: back to not known yet, with no watchers. */
export function resetSiteReach(): void {
  reach = "unknown";
  watchers.clear();
}
