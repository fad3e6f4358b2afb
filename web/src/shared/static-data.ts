// The two documents of the publisher's static-data service that the pages
// fetch on demand: a champion's document (its abilities) and the item
// document (item names, prices, recipes), the rune document (rune pictures). One request per address, shared by every user of
// the page; a failed request is forgotten so that the next user asks again,
// and a user waiting on it asks again after a while (see keep-trying).
import { useCallback, useEffect, useState } from "react";
import { championDocumentAddress, itemDocumentAddress, runeDocumentAddress } from "./images";
import { FinalAnswer, isFinalStatus, keepTrying } from "./keep-trying";
import { dataLocale, useLang, type Lang } from "./texts";
import { itemInfo, type ItemEntry } from "./game-data";

const documents = new Map<string, Promise<unknown>>();

export function fetchDocument(address: string): Promise<unknown> {
  let promise = documents.get(address);
  if (!promise) {
    promise = (async () => {
      const response = await fetch(address);
      if (!response.ok) {
        const reason = `statut ${response.status}`;
        throw isFinalStatus(response.status) ? new FinalAnswer(reason) : new Error(reason);
      }
      return (await response.json()) as unknown;
    })();
    promise.catch(() => documents.delete(address));
    documents.set(address, promise);
  }
  return promise;
}

/** Forgets every fetched document (tests). */
export function forgetDocuments(): void {
  documents.clear();
}

/**
 * Follows the document at an address; null until it comes and while it fails.
 * A failed fetch is tried again until the document comes, unless the service
 * said it has no such document.
 */
function useDocument<T>(address: string | null, read: (doc: unknown) => T | null): T | null {
  const [state, setState] = useState<{ address: string; value: T | null } | null>(null);
  useEffect(() => {
    if (!address) return;
    let live = true;
    const tries = keepTrying(async () => {
      const doc = await fetchDocument(address);
      if (live) setState({ address, value: read(doc) });
      return true;
    });
    return () => {
      live = false;
      tries.stop();
    };
    // `read` changes only with the address it reads.
  }, [address]);
  return state && state.address === address ? state.value : null;
}

// ---- abilities ----------------------------------------------------------------------

export interface AbilityIcon {
  key: "Q" | "W" | "E" | "R";
  /** The spell's image file name. */
  image: string;
  name: string;
}

const ABILITY_KEYS = ["Q", "W", "E", "R"] as const;

export function abilityIconsOf(doc: unknown, championId: string): AbilityIcon[] | null {
  const data = (doc as { data?: Record<string, unknown> } | null)?.data;
  const champion = data && typeof data === "object" ? (data[championId] ?? Object.values(data)[0]) : null;
  const spells = (champion as { spells?: unknown } | null)?.spells;
  if (!Array.isArray(spells) || spells.length < 4) return null;
  const icons: AbilityIcon[] = [];
  for (let i = 0; i < 4; i++) {
    const spell = spells[i] as { name?: unknown; image?: { full?: unknown } } | null;
    const image = spell?.image?.full;
    if (typeof image !== "string") return null;
    icons.push({ key: ABILITY_KEYS[i], image, name: typeof spell?.name === "string" ? spell.name : "" });
  }
  return icons;
}

/** Q, W, E, R of a champion, in the page language; null while loading, for no champion or on failure. */
export function useAbilityIcons(championId: string | null | undefined): AbilityIcon[] | null {
  const lang = useLang();
  const id = championId ?? "";
  const address = id ? championDocumentAddress(id, dataLocale(lang)) : null;
  const read = useCallback((doc: unknown) => abilityIconsOf(doc, id), [id]);
  return useDocument(address, read);
}

// ---- item names --------------------------------------------------------------------

export function itemNamesOf(doc: unknown): ReadonlyMap<string, string> {
  const data = (doc as { data?: unknown } | null)?.data;
  const names = new Map<string, string>();
  if (typeof data !== "object" || data === null) return names;
  for (const [id, entry] of Object.entries(data as Record<string, unknown>)) {
    const name = (entry as { name?: unknown } | null)?.name;
    if (typeof name === "string") names.set(id, name);
  }
  return names;
}

const NO_NAMES: ReadonlyMap<string, string> = new Map();

/** Item id → name in the language; an empty text for an id it lacks or before the answer. */
export function useItemNames(lang: Lang): (id: number | string) => string {
  const names = useDocument(itemDocumentAddress(dataLocale(lang)), itemNamesOf) ?? NO_NAMES;
  return useCallback((id: number | string) => names.get(String(id)) ?? "", [names]);
}

// ---- item prices and recipes --------------------------------------------------------

const isPrice = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0;

/**
 * Price and recipe of each item the document sells: `gold.total` is the full
 * price, `gold.base` the last step on top of the components listed in `from`.
 * An item the shop does not sell, or with an odd price, is left out.
 */
export function itemEntriesOf(doc: unknown): ReadonlyMap<string, ItemEntry> {
  const data = (doc as { data?: unknown } | null)?.data;
  const entries = new Map<string, ItemEntry>();
  if (typeof data !== "object" || data === null) return entries;
  for (const [id, raw] of Object.entries(data as Record<string, unknown>)) {
    const entry = raw as { name?: unknown; from?: unknown; gold?: { base?: unknown; total?: unknown; purchasable?: unknown } } | null;
    const gold = entry?.gold;
    if (!gold || gold.purchasable === false || !isPrice(gold.total) || !isPrice(gold.base) || gold.base > gold.total) continue;
    const from = entry.from === undefined ? [] : entry.from;
    if (!Array.isArray(from) || !from.every((f) => typeof f === "string" && /^\d+$/.test(f))) continue;
    entries.set(id, { name: typeof entry.name === "string" ? entry.name : "", from, total: gold.total, combine: gold.base });
  }
  return entries;
}

const NO_ENTRIES: ReadonlyMap<string, ItemEntry> = new Map();

/** Price and recipe of an item: from the publisher's item document once loaded, else from the catalogue shipped here. */
export function useItemInfo(lang: Lang): (id: number) => ItemEntry | null {
  const entries = useDocument(itemDocumentAddress(dataLocale(lang)), itemEntriesOf) ?? NO_ENTRIES;
  return useCallback((id: number) => entries.get(String(id)) ?? itemInfo(id), [entries]);
}

// ---- rune pictures ------------------------------------------------------------------

/** Picture path of every tree and rune of the rune document, by id (as text) and by the publisher's key. */
export function runeIconsOf(doc: unknown): ReadonlyMap<string, string> {
  const icons = new Map<string, string>();
  const add = (entry: unknown) => {
    const e = entry as { id?: unknown; key?: unknown; icon?: unknown } | null;
    if (typeof e?.icon !== "string" || e.icon === "" || e.icon.includes("..")) return;
    if (typeof e.id === "number" && Number.isInteger(e.id)) icons.set(String(e.id), e.icon);
    if (typeof e.key === "string" && e.key !== "") icons.set(e.key, e.icon);
  };
  if (!Array.isArray(doc)) return icons;
  for (const tree of doc) {
    add(tree);
    const slots = (tree as { slots?: unknown } | null)?.slots;
    if (!Array.isArray(slots)) continue;
    for (const slot of slots) {
      const runes = (slot as { runes?: unknown } | null)?.runes;
      if (Array.isArray(runes)) runes.forEach(add);
    }
  }
  return icons;
}

const NO_ICONS: ReadonlyMap<string, string> = new Map();

/**
 * The picture path of a tree or rune (by id or key): the rune document's once
 * loaded, else the one shipped here (`known`), else null.
 */
export function useRuneIcons(lang: Lang): (idOrKey: number | string, known: string | null) => string | null {
  const icons = useDocument(runeDocumentAddress(dataLocale(lang)), runeIconsOf) ?? NO_ICONS;
  return useCallback((idOrKey: number | string, known: string | null) => icons.get(String(idOrKey)) ?? known, [icons]);
}
