// The live-game sources that the main window, the overlay and the players
// sheet share: polling of the game's data and skills, the League client's
// in-game phases, the site's game lookup and scouting, the lineup, and the
// stored scouting and forms that every window follows.
import { useEffect, useMemo, useRef, useState } from "react";
import { clientState, gameLineup, liveGame, liveSkills, onClientState, type ClientState, type LiveGame, type LiveSkills } from "../native";
import { isObject } from "../match-list";
import { SITE_UNREACHABLE, siteGet, useSiteRequest, type SiteAnswer } from "../site";
import { followStoredKey, KEYS, notifyStoredKey, readStored, saveStored, type PlayerRef } from "../storage";
import { useLang, type Lang } from "../texts";
import {
  liveDraftQuery, mergeForms, readLineup, readLookupGame, readStoredForms, readStoredScouting, sameRiotId, SCOUT_ATTEMPTS, scoutDelayMs,
  formsOf, type ChampionKeys, type LookupGame,
} from "./scouting";

export const GAME_PATH = "/api/app/partie";
export const SCOUT_PATH = "/api/app/fiche";
export const LIVE_DRAFT_PATH = "/api/app/draft";
export const LIVE_DRAFT_TTL_MS = 600_000;
export const LOOKUP_RETRY_MS = 15_000;
export const LOOKUP_ATTEMPTS = 8;
export const LINEUP_EVERY_MS = 3_000;
export const SKILLS_EVERY_MS = 150;

const IN_GAME_PHASES = ["GameStart", "InProgress", "Reconnect"];
export const isInGamePhase = (phase: string | null | undefined) => !!phase && IN_GAME_PHASES.includes(phase);

export type Lineup = NonNullable<ReturnType<typeof readLineup>>;

// ---- polling the game -------------------------------------------------------------------

export interface LiveGameState {
  raw: LiveGame | null;
  failed: boolean;
}

/** `live_game` at once and every period while enabled; a failure keeps the last answer. A new reset token forgets it. */
export function useLiveGame(enabled: boolean, periodMs: number, reset: unknown = null): LiveGameState {
  const [state, setState] = useState<LiveGameState>({ raw: null, failed: false });
  const lastReset = useRef(reset);
  if (lastReset.current !== reset) {
    lastReset.current = reset;
    if (state.raw !== null || state.failed) setState({ raw: null, failed: false });
  }
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const poll = () => {
      liveGame().then(
        (raw) => live && setState({ raw, failed: false }),
        () => live && setState((s) => (s.failed ? s : { ...s, failed: true })),
      );
    };
    poll();
    const timer = setInterval(poll, periodMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [enabled, periodMs, reset]);
  return state;
}

/** `live_skills` every period, never two calls at once; only a changed answer updates the page. */
export function useLiveSkills(enabled: boolean, periodMs = SKILLS_EVERY_MS): LiveSkills | null {
  const [skills, setSkills] = useState<LiveSkills | null>(null);
  useEffect(() => {
    if (!enabled) {
      setSkills(null);
      return;
    }
    let live = true;
    let busy = false;
    let kept = "";
    const poll = () => {
      if (busy) return;
      busy = true;
      liveSkills().then(
        (answer) => {
          busy = false;
          if (!live) return;
          const text = JSON.stringify(answer);
          if (text === kept) return;
          kept = text;
          setSkills(answer);
        },
        () => {
          busy = false;
        },
      );
    };
    const timer = setInterval(poll, periodMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [enabled, periodMs]);
  return skills;
}

// ---- the League client's phase ----------------------------------------------------------------

/** Calls back on every `client-state` that leaves the in-game phases. */
function useLeavingGame(onLeave: () => void): void {
  const ref = useRef(onLeave);
  ref.current = onLeave;
  useEffect(() => {
    let inGame: boolean | null = null;
    return onClientState((s) => {
      const now = isInGamePhase(s.phase);
      if (inGame === true && !now) ref.current();
      inGame = now;
    });
  }, []);
}

/** A value read from the client state: asked at mount, then followed through `client-state`. */
function useClientValue<T>(pick: (s: ClientState) => T, initial: T): T {
  const [value, setValue] = useState(initial);
  const pickRef = useRef(pick);
  pickRef.current = pick;
  useEffect(() => {
    let live = true;
    let heard = false;
    clientState().then(
      (s) => live && !heard && isObject(s) && setValue(pickRef.current(s)),
      () => {},
    );
    const stop = onClientState((s) => {
      heard = true;
      if (isObject(s)) setValue(pickRef.current(s));
    });
    return () => {
      live = false;
      stop();
    };
  }, []);
  return value;
}

export function useInGamePhase(): boolean {
  return useClientValue((s) => isInGamePhase(s.phase), false);
}

/**
 * False while the League client is known to be closed: what is asked of it
 * then can only fail, so its polls wait for the client to answer again.
 * True until the client state says otherwise.
 */
export function useClientRunning(): boolean {
  return useClientValue((s) => s.running !== false, true);
}

// ---- the lineup ----------------------------------------------------------------------------------

function useLineupPoll(enabled: boolean, lineup: Lineup | null, setLineup: (l: Lineup) => void): void {
  const setRef = useRef(setLineup);
  setRef.current = setLineup;
  const running = useClientRunning();
  const wanted = enabled && lineup === null && running;
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    const ask = () => {
      gameLineup().then(
        (answer) => {
          const read = readLineup(answer);
          if (live && read) setRef.current(read);
        },
        () => {},
      );
    };
    ask();
    const timer = setInterval(ask, LINEUP_EVERY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [wanted]);
}

export function useLineup(enabled: boolean): Lineup | null {
  const [lineup, setLineup] = useState<Lineup | null>(null);
  useLeavingGame(() => setLineup(null));
  useLineupPoll(enabled, lineup, setLineup);
  return lineup;
}

// ---- the site's game lookup and scouting ------------------------------------------------------------

export interface LookupState {
  game: LookupGame | null;
  lineup: Lineup | null;
}

function playerReady(player: PlayerRef | null | undefined): player is PlayerRef {
  return !!player && player.region !== "" && player.riotId !== "";
}

/** The site's view of the running game: retried every 15 s while absent or partial, 8 attempts at most. */
export function useGameLookup(player: PlayerRef | null | undefined, enabled: boolean, lang: Lang, reset: unknown = null): LookupState {
  const [game, setGame] = useState<LookupGame | null>(null);
  const [lineup, setLineup] = useState<Lineup | null>(null);
  const [cleared, setCleared] = useState(0);
  useLeavingGame(() => {
    setGame(null);
    setLineup(null);
    setCleared((n) => n + 1);
  });
  const lastReset = useRef(reset);
  if (lastReset.current !== reset) {
    lastReset.current = reset;
    if (game !== null) setGame(null);
  }
  const gameRef = useRef(game);
  gameRef.current = game;
  const region = player?.region ?? "";
  const riotId = player?.riotId ?? "";
  const wanted = enabled && playerReady(player) && (game === null || game.partial);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    let attempts = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const again = () => {
      if (live && attempts < LOOKUP_ATTEMPTS) timer = setTimeout(attempt, LOOKUP_RETRY_MS);
    };
    const attempt = () => {
      attempts++;
      siteGet(GAME_PATH, { region, joueur: riotId }, lang).then(
        (answer) => {
          if (!live) return;
          const read = answer.status === "ok" ? readLookupGame(answer.game) : null;
          if (read) {
            gameRef.current = read;
            setGame(read);
          }
          if (!read || read.partial) again();
        },
        () => again(),
      );
    };
    // A partial game already at hand: the site needs time before it knows more.
    if (gameRef.current?.partial) again();
    else attempt();
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
    };
    // Once a game is stored whole, `wanted` turns false and the loop ends.
  }, [wanted, region, riotId, lang, reset, cleared]);
  useLineupPoll(enabled, lineup, setLineup);
  return { game, lineup };
}

/** The players sheet's scouting of the ten players, stored for every window. */
export function useScouting(player: PlayerRef | null | undefined, enabled: boolean, lang: Lang, reset: unknown = null): LookupState {
  const [game, setGame] = useState<LookupGame | null>(null);
  const [finished, setFinished] = useState(false);
  const [lineup, setLineup] = useState<Lineup | null>(null);
  const [cleared, setCleared] = useState(0);
  useLeavingGame(() => {
    setGame(null);
    setFinished(false);
    setLineup(null);
    setCleared((n) => n + 1);
    if (readStored(KEYS.scouting) !== null) {
      saveStored(KEYS.scouting, null);
      notifyStoredKey(KEYS.scouting);
    }
  });
  const lastReset = useRef(reset);
  if (lastReset.current !== reset) {
    lastReset.current = reset;
    if (game !== null) setGame(null);
    if (finished) setFinished(false);
  }
  const region = player?.region ?? "";
  const riotId = player?.riotId ?? "";
  const wanted = enabled && !finished && playerReady(player);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    let attempts = 0;
    let retries = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const again = (partial: boolean) => {
      if (!live || attempts >= SCOUT_ATTEMPTS) return;
      retries++;
      timer = setTimeout(attempt, scoutDelayMs(retries, partial));
    };
    const attempt = () => {
      attempts++;
      siteGet(SCOUT_PATH, { region, joueur: riotId }, lang).then(
        (answer: SiteAnswer) => {
          if (!live) return;
          const read = answer.status === "ok" ? readLookupGame(answer.game) : null;
          if (!read) return again(false);
          setGame(read);
          saveStored(KEYS.scouting, { riotId, game: read });
          notifyStoredKey(KEYS.scouting);
          const partial = answer.partial === true;
          saveStored(KEYS.forms, mergeForms(readStoredForms(readStored(KEYS.forms)), read.gameId, answer.forms, partial));
          notifyStoredKey(KEYS.forms);
          if (partial) again(true);
          else setFinished(true);
        },
        () => again(false),
      );
    };
    attempt();
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [wanted, region, riotId, lang, reset, cleared]);
  useLineupPoll(enabled, lineup, setLineup);
  return { game, lineup };
}

/** The scouting stored by any window, when it is the player's. */
export function useStoredScouting(player: PlayerRef | null | undefined): LookupGame | null {
  const stored = followStoredKey(KEYS.scouting, () => readStoredScouting(readStored(KEYS.scouting)));
  return stored && sameRiotId(stored.riotId, player?.riotId) ? stored.game : null;
}

/** The stored forms of one game. */
export function useForms(gameId: string | null | undefined) {
  const stored = followStoredKey(KEYS.forms, () => readStoredForms(readStored(KEYS.forms)));
  return useMemo(() => formsOf(stored, gameId), [stored, gameId]);
}

export interface LiveDraft {
  lanes: unknown[];
  estimate: number | null;
  /** Set when the request ended without a draft: the site's message, or the connection text. */
  failure?: string;
}

/** The draft estimate of a scouted game with both teams; null while it is asked or without a game. */
export function useLiveDraft(game: LookupGame | null, champions: ChampionKeys, myRole: string | null, enabled: boolean): LiveDraft | null {
  const lang = useLang();
  const query = useMemo(() => (enabled ? liveDraftQuery(game, champions, myRole) : null), [enabled, game, champions, myRole]);
  const { data, loading } = useSiteRequest(LIVE_DRAFT_PATH, query, lang, LIVE_DRAFT_TTL_MS);
  return useMemo(() => {
    if (!query || loading) return null;
    if (data?.status !== "ok") {
      const message = typeof data?.message === "string" ? data.message : "";
      return { lanes: [], estimate: null, failure: data ? message : SITE_UNREACHABLE[lang] };
    }
    const estimate = typeof data.estimate === "number" && Number.isFinite(data.estimate) ? data.estimate : null;
    return { lanes: Array.isArray(data.lanes) ? data.lanes : [], estimate };
  }, [query, data, loading, lang]);
}
