// The live tab's own lookup of the running game on the site: every answer is
// kept and shown; a missing, partial or failed one is asked again 20 s later,
// six attempts in all. When every attempt failed without an answer, it says so.
import { useEffect, useState } from "react";
import { GAME_PATH } from "../../shared/live/hooks";
import { readLookupGame } from "../../shared/live/scouting";
import { siteGet, type SiteAnswer } from "../../shared/site";
import type { PlayerRef } from "../../shared/storage";
import type { Lang } from "../../shared/texts";

export const TAB_LOOKUP_RETRY_MS = 20_000;
export const TAB_LOOKUP_ATTEMPTS = 6;

export interface TabLookup {
  /** The last answer of the site, kept through later failures. */
  answer: SiteAnswer | null;
  /** True once the attempts are over without any answer. */
  unreachable: boolean;
}

export function useTabGameLookup(player: PlayerRef | null, lang: Lang): TabLookup {
  const [answer, setAnswer] = useState<SiteAnswer | null>(null);
  const [unreachable, setUnreachable] = useState(false);
  const region = player?.region ?? "";
  const riotId = player?.riotId ?? "";
  useEffect(() => {
    setAnswer(null);
    setUnreachable(false);
    if (!region || !riotId) return;
    let live = true;
    let attempts = 0;
    let answered = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const again = () => {
      if (!live) return;
      if (attempts < TAB_LOOKUP_ATTEMPTS) timer = setTimeout(attempt, TAB_LOOKUP_RETRY_MS);
      else if (!answered) setUnreachable(true);
    };
    const attempt = () => {
      attempts++;
      siteGet(GAME_PATH, { region, joueur: riotId }, lang).then(
        (value) => {
          if (!live) return;
          answered = true;
          setAnswer(value);
          if (value.status !== "ok" || readLookupGame(value.game)?.partial !== false) again();
        },
        () => again(),
      );
    };
    attempt();
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [region, riotId, lang]);
  return { answer, unreachable };
}
