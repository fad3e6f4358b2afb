// The hooks over the champion build: the game's special mode, read from the
// League client's lineup, and the build of a champion at a position.
import { useEffect, useMemo, useState } from "react";
import {
  assembleBuild, modeBuild, modeOfGame, needsBorrowing, type ChampionBuild, type SpecialMode,
} from "./champion-build";
import { useClientRunning } from "./live/hooks";
import { isObject } from "./match-list";
import { gameLineup } from "./native";
import { NO_MEASURED_BUILD } from "./rune-import";
import { SITE_UNREACHABLE, useSiteRequest } from "./site";
import { useLang } from "./texts";

export const CHAMPION_PATH = "/api/app/champion";
export const MODE_BUILD_PATH = "/api/app/mode-build";
const BUILD_TTL_MS = 1_800_000;
export const LINEUP_POLL_MS = 3_000;

/**
 * While enabled, asks the lineup every 3 s until it names a queue (waiting
 * while the League client is closed); the mode then stays for as long as the
 * hook lives.
 */
export function useGameMode(enabled: boolean, gameMode = ""): SpecialMode | null {
  const [queueId, setQueueId] = useState<number | null>(null);
  const running = useClientRunning();
  useEffect(() => {
    if (!enabled || queueId !== null || !running) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () => {
      gameLineup().then(
        (lineup) => {
          if (!live) return;
          const q = lineup?.queueId;
          if (typeof q === "number" && Number.isFinite(q) && q > 0) setQueueId(q);
          else timer = setTimeout(ask, LINEUP_POLL_MS);
        },
        () => {
          if (live) timer = setTimeout(ask, LINEUP_POLL_MS);
        },
      );
    };
    ask();
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [enabled, queueId, running]);
  return queueId === null ? null : modeOfGame(queueId, gameMode);
}

/** The build of a champion and, once its request ended without one, what the player is told instead. */
export interface ChampionBuildState {
  build: ChampionBuild | null;
  /** The site's message, or the connection text when the site never answered; null while loading or with a build. */
  failure: string | null;
}

/** The build of a champion at a position (or in a special mode); null while loading or without an answer. */
export function useChampionBuild(champion: string | null, position: string | null, mode: SpecialMode | null): ChampionBuild | null {
  return useChampionBuildState(champion, position, mode).build;
}

export function useChampionBuildState(champion: string | null, position: string | null, mode: SpecialMode | null): ChampionBuildState {
  const lang = useLang();
  const modeQuery = useMemo(() => (champion && mode ? { id: champion, mode } : null), [champion, mode]);
  const modeAnswer = useSiteRequest(MODE_BUILD_PATH, modeQuery, lang, BUILD_TTL_MS);
  const fromMode = mode && modeAnswer.data ? modeBuild(modeAnswer.data, mode) : null;
  const modePending = mode !== null && modeAnswer.loading;

  const positionQuery = useMemo((): Record<string, string> | null => {
    if (!champion || modePending || fromMode) return null;
    return !mode && position ? { id: champion, role: position } : { id: champion };
  }, [champion, position, mode, modePending, fromMode]);
  const positionAnswer = useSiteRequest(CHAMPION_PATH, positionQuery, lang, BUILD_TTL_MS);
  const answer = positionAnswer.data?.status === "ok" ? positionAnswer.data : null;

  const borrow = !!answer && needsBorrowing(answer, position, mode);
  const allQuery = useMemo(() => (borrow && champion ? { id: champion } : null), [borrow, champion]);
  const allAnswer = useSiteRequest(CHAMPION_PATH, allQuery, lang, BUILD_TTL_MS);

  const build = useMemo(() => {
    if (fromMode) return fromMode;
    if (!answer) return null;
    if (borrow && allAnswer.loading) return null;
    const all = borrow && isObject(allAnswer.data) && allAnswer.data.status === "ok" ? allAnswer.data : null;
    return assembleBuild(answer, all, mode);
  }, [fromMode, answer, borrow, allAnswer.loading, allAnswer.data, mode]);
  // A request that ended without a build is said, never left as "reading" for ever.
  let failure: string | null = null;
  if (positionQuery && !build && !positionAnswer.loading) {
    const refused = positionAnswer.data;
    if (refused === null) failure = SITE_UNREACHABLE[lang];
    else if (refused.status !== "ok") {
      // A refusal without words of its own must not read as loading for ever.
      failure = typeof refused.message === "string" && refused.message !== "" ? refused.message : NO_MEASURED_BUILD[lang];
    }
  }
  return { build, failure };
}
