// What HALVO keeps in local storage, counted for the Data section.
import { isObject, matchesOf } from "../../shared/match-list";
import { KEYS } from "../../shared/storage";
import { fill, formatNumber, localeTag, textOf, type Lang } from "../../shared/texts";
import { S } from "./texts";

export interface UsageSummary {
  /** The followed player's stored data. */
  own: { games: number; updatedAt: number | null } | null;
  /** Keys of the other players' stored data. */
  others: string[];
  /** Matches in all stored player data. */
  games: number;
  /** Earliest end time among them. */
  oldest: number | null;
  /** An estimate: two bytes per character of key and value. */
  bytes: number;
}

/** Keys that belong to HALVO's pages, the recent searches excepted. */
export function isOwnKey(key: string): boolean {
  return key.startsWith("halvo-app:") || key === KEYS.instructions || key === KEYS.notebook;
}

type StorageLike = Pick<Storage, "length" | "key" | "getItem">;

function parse(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** Counts the storage; a storage error stops the count where it is. */
export function usageSummary(storage: StorageLike, followedKey: string | null): UsageSummary {
  const summary: UsageSummary = { own: null, others: [], games: 0, oldest: null, bytes: 0 };
  try {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key === null || !isOwnKey(key)) continue;
      const value = storage.getItem(key) ?? "";
      summary.bytes += 2 * (key.length + value.length);
      if (!key.startsWith(KEYS.playerPrefix)) continue;
      const answer = parse(value);
      const matches = matchesOf(answer);
      summary.games += matches.length;
      for (const m of matches) {
        if (m.endedAt > 0 && (summary.oldest === null || m.endedAt < summary.oldest)) summary.oldest = m.endedAt;
      }
      if (key === followedKey) {
        const updatedAt = isObject(answer) && typeof answer.updatedAt === "number" ? answer.updatedAt : null;
        summary.own = { games: matches.length, updatedAt };
      } else {
        summary.others.push(key);
      }
    }
  } catch {
    // what was counted so far stands
  }
  return summary;
}

const DAY_MS = 86_400_000;

export function usageLine(summary: UsageSummary, lang: Lang, now: number): string {
  const others = summary.others.length;
  const kb = summary.bytes / 1024;
  const size = kb < 10
    ? new Intl.NumberFormat(localeTag(lang), { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(kb)
    : formatNumber(lang, Math.round(kb));
  const own = summary.own ? 1 : 0;
  // French adds "s" to "autre" and "profil" above one; English to "profile" unless exactly one.
  let line = lang === "fr"
    ? fill(S.usage.fr, own, others, others > 1 ? "s" : "", others > 1 ? "s" : "", summary.games, size)
    : fill(S.usage.en, own, others, others === 1 ? "" : "s", summary.games, size);
  if (summary.oldest !== null) {
    const days = Math.max(1, Math.round((now - summary.oldest) / DAY_MS));
    line += fill(textOf(S.oldestGame, lang), days);
  }
  return line;
}
