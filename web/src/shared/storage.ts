// Settings and shared page state in local storage. Every value is JSON; every
// read goes through a normaliser, so an absent or broken value never stops a
// page. The storage area is shared by the three windows: a write reaches the
// other windows through the browser's `storage` event and the writer's own
// views through the same-window events below.
import { useCallback, useEffect, useRef, useState } from "react";

/** Same-window event after a write of one of the `useStoredSetting` keys. */
export const SETTINGS_EVENT = "halvo-app:reglages";
/** Same-window event carrying the written key as its detail. */
export const STORAGE_EVENT = "halvo:stockage";
/** Same-window event after a write of the lane corrections. */
export const LANES_EVENT = "halvo-app:postes";
/** Same-window event after a write of the instructions or their notebook. */
export const INSTRUCTIONS_EVENT = "halvo:consigne";

export const KEYS = {
  lang: "halvo-app:langue",
  /** The language the main window shows, chosen or taken from the League client: the overlays follow it, and the next start begins in it. */
  shownLang: "halvo-app:langue-affichee",
  account: "halvo-app:compte",
  intro: "halvo-app:ouverture",
  openWithLeague: "halvo-app:ouvrir-avec-league",
  updateNotified: "halvo-app:maj-notifiee",
  playerPrefix: "halvo-app:joueur:",
  masteryPrefix: "halvo-app:maitrise:",
  overlayPlayer: "halvo-app:overlay-joueur",
  overlayPreview: "halvo-app:overlay-apercu",
  overlays: "halvo-app:overlays",
  inGame: "halvo-app:en-jeu",
  recording: "halvo-app:enregistrement",
  lanes: "halvo-app:postes",
  scouting: "halvo-app:reperage",
  forms: "halvo-app:forme",
  trialDraft: "halvo-app:essai-selection",
  recentSearches: "halvo:recherches",
  instructions: "halvo:consignes",
  notebook: "halvo:carnet",
} as const;

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** The parsed value; null when absent, empty or unreadable. Never throws. */
export function readStored(key: string): unknown {
  try {
    const text = storage()?.getItem(key);
    if (text == null || text === "") return null;
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** Writes the JSON text of the value; null removes the key. Failures are ignored. */
export function saveStored(key: string, value: unknown): void {
  try {
    const s = storage();
    if (!s) return;
    if (value === null || value === undefined) s.removeItem(key);
    else s.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or disabled: the previous value stays
  }
}

export function notifyStoredKey(key: string): void {
  window.dispatchEvent(new CustomEvent<string>(STORAGE_EVENT, { detail: key }));
}

/**
 * A setting shared by the windows: [value, update]. update takes a function of
 * the previous value; the result is prepared, normalised, written, and every
 * follower re-reads on the next microtask.
 */
export function useStoredSetting<T>(
  key: string,
  normalise: (raw: unknown) => T,
  prepare: (value: T) => unknown = (v) => v,
): [T, (change: (previous: T) => T) => void] {
  const normaliseRef = useRef(normalise);
  normaliseRef.current = normalise;
  const prepareRef = useRef(prepare);
  prepareRef.current = prepare;
  const [value, setValue] = useState<T>(() => normalise(readStored(key)));
  const valueRef = useRef(value);
  valueRef.current = value;

  useEffect(() => {
    // Every follower re-reads on every settings or storage event; a value that
    // reads the same keeps its identity, so nothing downstream runs again.
    const reread = () => {
      const next = normaliseRef.current(readStored(key));
      if (JSON.stringify(next) === JSON.stringify(valueRef.current)) return;
      valueRef.current = next;
      setValue(next);
    };
    window.addEventListener(SETTINGS_EVENT, reread);
    window.addEventListener("storage", reread);
    return () => {
      window.removeEventListener(SETTINGS_EVENT, reread);
      window.removeEventListener("storage", reread);
    };
  }, [key]);

  const update = useCallback(
    (change: (previous: T) => T) => {
      const prepare = prepareRef.current;
      const next = normaliseRef.current(prepare(change(valueRef.current)));
      valueRef.current = next;
      setValue(next);
      saveStored(key, prepare(next));
      queueMicrotask(() => window.dispatchEvent(new Event(SETTINGS_EVENT)));
    },
    [key],
  );

  return [value, update];
}

/**
 * A value read from storage and read again whenever another window changes its
 * key (or clears the storage) or this window notifies it.
 */
export function followStoredKey<T>(key: string | readonly string[], read: () => T): T {
  const readRef = useRef(read);
  readRef.current = read;
  const [value, setValue] = useState<T>(read);
  // The keys as one text, so that a list written inline does not restart the effect at each render.
  const joined = typeof key === "string" ? key : key.join("\n");

  useEffect(() => {
    const reread = () => setValue(() => readRef.current());
    const keys: readonly unknown[] = joined.split("\n");
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || keys.includes(e.key)) reread();
    };
    const onNotify = (e: Event) => {
      if (keys.includes((e as CustomEvent<unknown>).detail)) reread();
    };
    reread();
    window.addEventListener("storage", onStorage);
    window.addEventListener(STORAGE_EVENT, onNotify);
    return () => {
      window.removeEventListener("storage", onStorage);
      window.removeEventListener(STORAGE_EVENT, onNotify);
    };
  }, [joined]);

  return value;
}

// ---- players and recent searches -------------------------------------------

export interface PlayerRef {
  riotId: string;
  region: string;
}

export function playerKey(player: PlayerRef): string {
  return `${player.region}|${player.riotId.toLowerCase()}`;
}

export function toSlug(riotId: string): string {
  const i = riotId.lastIndexOf("#");
  return i < 0 ? riotId : riotId.slice(0, i) + "-" + riotId.slice(i + 1);
}

export function fromSlug(slug: string): string {
  const i = slug.lastIndexOf("-");
  return i < 0 ? slug : slug.slice(0, i) + "#" + slug.slice(i + 1);
}

export interface RecentSearch {
  region: string;
  slug: string;
  icon?: number;
}

const RECENT_LIMIT = 8;

function isRecentSearch(v: unknown): v is RecentSearch {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return false;
  const e = v as Record<string, unknown>;
  return typeof e.region === "string" && typeof e.slug === "string" &&
    (e.icon === undefined || typeof e.icon === "number");
}

function sameSearch(a: RecentSearch, b: RecentSearch): boolean {
  return a.region === b.region && a.slug.toLowerCase() === b.slug.toLowerCase();
}

export function readRecentSearches(): RecentSearch[] {
  let raw: unknown;
  try {
    raw = JSON.parse(storage()?.getItem(KEYS.recentSearches) ?? "[]");
  } catch {
    return [];
  }
  if (!Array.isArray(raw)) return [];
  return raw.filter(isRecentSearch).slice(0, RECENT_LIMIT);
}

export function writeRecentSearches(list: RecentSearch[]): void {
  saveStored(KEYS.recentSearches, list.slice(0, RECENT_LIMIT));
}

export function addRecentSearch(entry: RecentSearch): RecentSearch[] {
  const list = [entry, ...readRecentSearches().filter((e) => !sameSearch(e, entry))];
  writeRecentSearches(list);
  return list.slice(0, RECENT_LIMIT);
}

export function removeRecentSearch(entry: RecentSearch): RecentSearch[] {
  const list = readRecentSearches().filter((e) => !sameSearch(e, entry));
  writeRecentSearches(list);
  return list;
}
