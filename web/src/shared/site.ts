// The product's web interface, reached through the native side inside the
// desktop program, with a per-window cache, retries and stored copies.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { championSummary, halvoGet, inDesktop, onClientState } from "./native";
import { keepTrying, retryDelay } from "./keep-trying";
import { failureCode, failureText } from "./transport";
import { KEYS, playerKey, readStored, saveStored, type PlayerRef } from "./storage";
import { noteSiteReach, onSiteReach, useSiteReach } from "./site-reach";
import { dataLocale, localeTag, pickText, type Lang, type TextPair } from "./texts";
import { DATA_VERSION, MIRROR_ROOT, STATIC_DATA_ROOT } from "./endpoints";
import { damageTypeFromMirror } from "./live/advice";

/** An answer of the web interface: only `status` "ok" carries data. */
export interface SiteAnswer {
  status: string;
  message?: string;
  [field: string]: unknown;
}

export type Query = Record<string, string>;

export interface RequestState<T = SiteAnswer> {
  data: T | null;
  loading: boolean;
}

export const DEFAULT_TTL_MS = 300_000;
/** Waits before the second and the third try of a failed request. */
export const RETRY_DELAYS_MS = [2_000, 6_000] as const;

function queryString(query: Query): string {
  return new URLSearchParams(Object.entries(query)).toString();
}

export function cacheKey(lang: Lang, path: string, query: Query): string {
  return `${lang}|${path}?${queryString(query)}`;
}

interface CacheEntry {
  at: number;
  value: SiteAnswer;
  /** When no reader takes it any more (its time to live ends). */
  until: number;
}

/** One cache per window, for the life of the page. */
export const siteCache = new Map<string, CacheEntry>();

/** At most this many answers are kept: the oldest go first. */
export const SITE_CACHE_LIMIT = 200;

/**
 * Keeps an answer, and lets go of those whose time to live is over and, past
 * the limit, the oldest: a window left open for days looks up many players and
 * champions, and would otherwise keep every answer it ever had.
 */
export function keepAnswer(key: string, value: SiteAnswer, ttlMs: number, now: number = Date.now()): void {
  siteCache.delete(key);
  siteCache.set(key, { at: now, value, until: now + ttlMs });
  for (const [k, entry] of siteCache) {
    if (entry.until <= now) siteCache.delete(k);
  }
  for (const k of siteCache.keys()) {
    if (siteCache.size <= SITE_CACHE_LIMIT) break;
    siteCache.delete(k);
  }
}

function asAnswer(value: unknown): SiteAnswer {
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as SiteAnswer)
    : { status: "" };
}

export async function siteGet(path: string, query: Query, lang: Lang): Promise<SiteAnswer> {
  let answer: unknown;
  try {
    if (inDesktop) {
      answer = await halvoGet(path, Object.entries(query), lang);
    } else {
      const response = await fetch(`${path}?${queryString(query)}`, { headers: { "x-halvo-lang": lang } });
      answer = await response.json();
    }
  } catch (e) {
    // An answer that could not be read, or a path refused here, still says nothing of the network.
    if (inDesktop ? failureCode(e) === NOT_REACHED : e instanceof TypeError) noteSiteReach(false);
    // The views read a failed request as its text, whether it came with a code or not.
    throw failureText(e);
  }
  noteSiteReach(true);
  return asAnswer(answer);
}

/** The code the native side sets beside a failure when the request did not reach the site. */
const NOT_REACHED = "unreachable";

/** Said while the site cannot be reached, where a view waits for it. */
export const SITE_AWAY: TextPair = {
  fr: "Le site HALVO est injoignable pour l'instant : HALVO réessaie dès que le réseau revient.",
  en: "The HALVO site can't be reached right now: HALVO tries again as soon as the network is back.",
};

/** The site's reach, asked again with a light request while it is away. */
export function useSiteAway(lang: Lang): boolean {
  return useSiteReach(() => siteGet("/api/app/version", {}, lang).catch(() => null)) === "unreachable";
}

/**
 * A cached request: with no query nothing is asked. A view only ever sees the
 * answer of the key it currently asks for.
 */
export function useSiteRequest(
  path: string,
  query: Query | null | undefined,
  lang: Lang,
  ttlMs: number = DEFAULT_TTL_MS,
): RequestState {
  const key = query ? cacheKey(lang, path, query) : null;
  const queryRef = useRef(query);
  queryRef.current = query;

  const fresh = (k: string): SiteAnswer | null => {
    const hit = siteCache.get(k);
    return hit && Date.now() - hit.at < ttlMs ? hit.value : null;
  };

  const [state, setState] = useState<{ key: string | null } & RequestState>(() => {
    const hit = key ? fresh(key) : null;
    return { key, data: hit, loading: key !== null && hit === null };
  });

  useEffect(() => {
    const q = queryRef.current;
    if (key === null || !q) {
      setState({ key, data: null, loading: false });
      return;
    }
    const hit = fresh(key);
    if (hit) {
      setState({ key, data: hit, loading: false });
      return;
    }
    setState({ key, data: null, loading: true });
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = (failures: number) => {
      siteGet(path, q, lang).then(
        (value) => {
          keepAnswer(key, value, ttlMs);
          if (live) setState({ key, data: value, loading: false });
        },
        () => {
          if (!live) return;
          if (failures < RETRY_DELAYS_MS.length) {
            timer = setTimeout(() => attempt(failures + 1), RETRY_DELAYS_MS[failures]);
          } else {
            setState({ key, data: null, loading: false });
          }
        },
      );
    };
    attempt(0);
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
    };
    // The key holds the path, the query and the language.
  }, [key, ttlMs]);

  if (state.key !== key) {
    // First render after a key change: never show the previous key's data.
    const hit = key ? fresh(key) : null;
    return { data: hit, loading: key !== null && hit === null };
  }
  return { data: state.data, loading: state.loading };
}

// ---- player data ---------------------------------------------------------------

export const SITE_UNREACHABLE = {
  fr: "Le site HALVO ne répond pas. Vérifie ta connexion.",
  en: "The HALVO site isn't responding. Check your connection.",
} as const;

export interface PlayerDataState {
  data: SiteAnswer | null;
  loading: boolean;
  error: string | null;
  refresh: (fresh?: boolean) => Promise<SiteAnswer | null>;
}

export function usePlayerData(player: PlayerRef | null | undefined, lang: Lang): PlayerDataState {
  const storeKey = player ? KEYS.playerPrefix + playerKey(player) : null;
  const identity = player ? `${lang}|${storeKey}` : null;
  const identityRef = useRef(identity);
  identityRef.current = identity;

  const [data, setData] = useState<SiteAnswer | null>(() => storedAnswer(storeKey));
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const region = player?.region;
  const riotId = player?.riotId;
  const refresh = useCallback(
    async (fresh = false): Promise<SiteAnswer | null> => {
      if (!region || !riotId || !storeKey) return null;
      const mine = identity;
      const current = () => identityRef.current === mine;
      setLoading(true);
      setError(null);
      try {
        const answer = await siteGet("/api/app/joueur", { region, joueur: riotId, frais: fresh ? "1" : "0" }, lang);
        if (answer.status === "ok") {
          saveStored(storeKey, answer);
          if (current()) setData(answer);
          return answer;
        }
        // The site answered: its refusal is not a failed request, even without a message.
        if (current()) setError(typeof answer.message === "string" ? answer.message : "");
        return null;
      } catch {
        if (current()) setError(pickText(lang, SITE_UNREACHABLE.fr, SITE_UNREACHABLE.en));
        return null;
      } finally {
        if (current()) setLoading(false);
      }
    },
    [region, riotId, storeKey, identity, lang],
  );

  useEffect(() => {
    setData(storedAnswer(storeKey));
    setError(null);
    setLoading(false);
    void refresh(false);
  }, [identity, storeKey, refresh]);

  // A read that failed is made again once the site answers again (the network came back), after a
  // wait that grows with each such try: the site may answer other requests while this one keeps
  // failing (its answer too slow), and the read must not then follow every other answer.
  const retries = useRef(0);
  useEffect(() => {
    if (data !== null) retries.current = 0;
  }, [data]);
  useEffect(() => {
    if (error === null) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = onSiteReach((r) => {
      if (r !== "reachable" || timer !== undefined) return;
      retries.current += 1;
      timer = setTimeout(() => void refresh(false), retryDelay(retries.current));
    });
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, [error, refresh]);

  return { data, loading, error, refresh };
}

function storedAnswer(key: string | null): SiteAnswer | null {
  if (!key) return null;
  const stored = readStored(key);
  return typeof stored === "object" && stored !== null && !Array.isArray(stored) ? (stored as SiteAnswer) : null;
}

// ---- mastery -------------------------------------------------------------------

const HOUR_MS = 3_600_000;

function championsOf(answer: unknown): unknown[] | null {
  const a = answer as SiteAnswer | null;
  if (!a || a.status !== "ok") return null;
  return Array.isArray(a.champions) ? a.champions : [];
}

export function useMastery(player: PlayerRef | null | undefined, lang: Lang): unknown[] {
  const query = useMemo(
    () => (player ? { region: player.region, joueur: player.riotId } : null),
    [player?.region, player?.riotId],
  );
  const { data } = useSiteRequest("/api/app/maitrise", query, lang, HOUR_MS);
  const storeKey = player ? KEYS.masteryPrefix + playerKey(player) : null;

  useEffect(() => {
    if (storeKey && data?.status === "ok") saveStored(storeKey, data);
  }, [storeKey, data]);

  return championsOf(data ?? (storeKey ? readStored(storeKey) : null)) ?? [];
}

export function useAllMastery(player: PlayerRef | null | undefined, lang: Lang): unknown[] | null {
  const query = useMemo(
    () => (player ? { region: player.region, joueur: player.riotId, tous: "1" } : null),
    [player?.region, player?.riotId],
  );
  const { data } = useSiteRequest("/api/app/maitrise", query, lang, HOUR_MS);
  return championsOf(data);
}

// ---- champion list (publisher's static data) -----------------------------------

export interface ChampionRecord {
  id: string;
  name: string;
  key: number;
  info?: { attack: number; magic: number };
}

const championPromises = new Map<string, Promise<ChampionRecord[]>>();

function loadChampions(locale: string): Promise<ChampionRecord[]> {
  let promise = championPromises.get(locale);
  if (!promise) {
    promise = (async () => {
      const response = await fetch(`${STATIC_DATA_ROOT}/${DATA_VERSION}/data/${locale}/champion.json`);
      if (!response.ok) throw new Error(`statut ${response.status}`);
      const list = parseChampions(await response.json());
      if (list.length === 0) throw new Error("liste vide");
      return list;
    })();
    // A failure is forgotten so that the next try asks again.
    promise.catch(() => championPromises.delete(locale));
    championPromises.set(locale, promise);
  }
  return promise;
}

/** Forgets the fetched champion lists (tests). */
export function forgetChampionLists(): void {
  championPromises.clear();
}

export function parseChampions(doc: unknown): ChampionRecord[] {
  const data = (doc as { data?: unknown } | null)?.data;
  if (typeof data !== "object" || data === null) return [];
  const out: ChampionRecord[] = [];
  for (const entry of Object.values(data as Record<string, unknown>)) {
    const e = entry as Record<string, unknown> | null;
    if (!e || typeof e.id !== "string" || typeof e.name !== "string") continue;
    const key = Number.parseInt(String(e.key), 10);
    if (!Number.isFinite(key)) continue;
    const record: ChampionRecord = { id: e.id, name: e.name, key };
    const info = e.info as Record<string, unknown> | undefined;
    if (info && typeof info.attack === "number" && typeof info.magic === "number") {
      record.info = { attack: info.attack, magic: info.magic };
    }
    out.push(record);
  }
  return out;
}

/** The League client's list as the native side condenses it: [{ id, key, name }]. */
export function parseChampionSummary(value: unknown): ChampionRecord[] {
  if (!Array.isArray(value)) return [];
  const out: ChampionRecord[] = [];
  for (const entry of value) {
    const e = entry as Record<string, unknown> | null;
    if (!e || typeof e.id !== "string" || e.id === "" || typeof e.name !== "string" || e.name === "") continue;
    if (typeof e.key !== "number" || !Number.isInteger(e.key) || e.key <= 0) continue;
    out.push({ id: e.id, name: e.name, key: e.key });
  }
  return out;
}

async function clientChampions(): Promise<ChampionRecord[]> {
  try {
    return parseChampionSummary(await championSummary());
  } catch {
    // The League client is closed or still loading: the next try asks again.
    return [];
  }
}

/** "MissFortune" → "Miss Fortune": the name shown until the list is known. */
export function splitChampionId(id: string): string {
  return id.replace(/(\p{Ll})(\p{Lu})/gu, "$1 $2");
}

export interface ChampionList {
  byKey: (key: number) => ChampionRecord | null;
  name: (id: string) => string;
  all: ChampionRecord[];
}

/**
 * The champion list in the language's data locale. The publisher's list is
 * asked until it comes; meanwhile the League client's own list (ids, keys and
 * names in the client's language) stands in, so that champion select works
 * while the publisher's service is slow or away.
 */
export function useChampionList(lang: Lang): ChampionList {
  const locale = dataLocale(lang);
  const [loaded, setLoaded] = useState<{ locale: string; list: ChampionRecord[]; fromPublisher: boolean } | null>(null);

  useEffect(() => {
    let live = true;
    let standIn = false;
    const tries = keepTrying(async () => {
      try {
        const list = await loadChampions(locale);
        if (live) setLoaded({ locale, list, fromPublisher: true });
        return true;
      } catch (e) {
        if (live && !standIn) {
          const list = await clientChampions();
          if (live && list.length > 0) {
            standIn = true;
            setLoaded((now) => (now?.locale === locale && now.fromPublisher ? now : { locale, list, fromPublisher: false }));
          }
        }
        throw e;
      }
    });
    // The League client starting is a good moment to ask both sources again.
    const unlisten = onClientState((state) => {
      if (state.running) tries.nudge();
    });
    return () => {
      live = false;
      tries.stop();
      unlisten();
    };
  }, [locale]);

  const list = loaded?.locale === locale ? loaded.list : null;
  return useMemo(() => {
    const records = list ?? [];
    const byKey = new Map(records.map((c) => [c.key, c]));
    const byId = new Map(records.map((c) => [c.id, c]));
    const collator = new Intl.Collator(localeTag(lang));
    return {
      byKey: (key: number) => byKey.get(key) ?? null,
      name: (id: string) => byId.get(id)?.name ?? splitChampionId(id),
      all: [...records].sort((a, b) => collator.compare(a.name, b.name)),
    };
  }, [list, lang]);
}

// ---- damage types (community mirror) -------------------------------------------

export type DamageType = "physical" | "magic" | "mixed";

const damagePromises = new Map<number, Promise<DamageType | null>>();

function loadDamageType(key: number): Promise<DamageType | null> {
  let promise = damagePromises.get(key);
  if (!promise) {
    promise = fetch(`${MIRROR_ROOT}/latest/plugins/rcp-be-lol-game-data/global/default/v1/champions/${key}.json`)
      .then(async (response) => {
        if (!response.ok) return null;
        const doc = (await response.json()) as { tacticalInfo?: { damageType?: unknown } } | null;
        return damageTypeFromMirror(doc?.tacticalInfo?.damageType);
      })
      .catch(() => null);
    damagePromises.set(key, promise);
  }
  return promise;
}

export function useDamageTypes(keys: readonly number[]): Map<number, DamageType> {
  const wanted = [...new Set(keys.filter((k) => Number.isInteger(k) && k > 0))].sort((a, b) => a - b);
  const signature = wanted.join(",");
  const [types, setTypes] = useState<Map<number, DamageType>>(() => new Map());

  useEffect(() => {
    let live = true;
    const list = signature === "" ? [] : signature.split(",").map(Number);
    Promise.all(list.map((k) => loadDamageType(k).then((t) => [k, t] as const))).then((pairs) => {
      if (!live) return;
      const known = new Map<number, DamageType>();
      for (const [k, t] of pairs) if (t) known.set(k, t);
      setTypes(known);
    });
    return () => {
      live = false;
    };
  }, [signature]);

  return types;
}
