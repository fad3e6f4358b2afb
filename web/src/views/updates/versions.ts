// Pure rules of the update flow: version order, what counts as available,
// the progress text and the banner's scrolling speed.
import { fill, formatNumber, textOf, type Lang } from "../../shared/texts";
import type { InstallState, UpdateInfo } from "../../main/view-props";
import { T } from "./texts";

/** The first three numbers of a version; anything unreadable counts 0. */
function versionParts(text: string): [number, number, number] {
  const bare = text.trim().replace(/^[vV]/, "");
  const parts = bare.split(/[.-]/);
  const read = (i: number) => {
    const p = parts[i];
    return p !== undefined && /^\d+$/.test(p) ? Number(p) : 0;
  };
  return [read(0), read(1), read(2)];
}

/** True when `a` is a later version than `b`. */
export function isNewerVersion(a: string, b: string): boolean {
  const pa = versionParts(a);
  const pb = versionParts(b);
  for (let i = 0; i < 3; i++) {
    if (pa[i] !== pb[i]) return pa[i] > pb[i];
  }
  return false;
}

/** The newest version known: the installable one, else the site's. */
export function newestKnown(info: Pick<UpdateInfo, "installable" | "newest">): string | null {
  return info.installable ?? info.newest?.version ?? null;
}

export function isAvailable(info: Pick<UpdateInfo, "current" | "installable" | "newest">): boolean {
  const newest = newestKnown(info);
  return info.current !== null && info.current !== "dev" && newest !== null && isNewerVersion(newest, info.current);
}

export function progressText(install: InstallState, lang: Lang): string | null {
  switch (install.state) {
    case "downloading":
      if (install.total !== null && install.total > 0) {
        const percent = Math.floor((install.received * 100) / install.total);
        return fill(textOf(T.downloadingPercent, lang), formatNumber(lang, percent));
      }
      return textOf(T.downloading, lang);
    case "installing":
      return textOf(T.installing, lang);
    case "error":
      return textOf(T.installFailed, lang);
    case "restartFailed":
      return fill(textOf(T.restartFailed, lang), install.running);
    default:
      return null;
  }
}

/**
 * The card's status line. A version known to be newer is said even when part
 * of the check failed; "up to date" only after a check where nothing failed.
 */
export function statusLine(u: UpdateInfo, lang: Lang): string | null {
  if (u.checking) return textOf(T.checking, lang);
  const newest = newestKnown(u);
  if (u.available && newest !== null) return progressText(u.install, lang) ?? fill(textOf(T.versionAvailable, lang), newest);
  if (u.failed) return textOf(T.failed, lang);
  if (u.newest) return textOf(T.upToDate, lang);
  return null;
}

export const busyInstalling = (install: InstallState): boolean =>
  install.state === "downloading" || install.state === "installing";

/** Seconds one pass of the banner's line takes. */
export function marqueeSeconds(items: readonly string[]): number {
  return Math.max(22, Math.round(0.16 * [...items.join(" ")].length));
}

/** The notes of a site answer, kept only when both languages are lists of texts. */
export function notesOf(value: unknown): { fr: string[]; en: string[] } | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { fr, en } = value as { fr?: unknown; en?: unknown };
  const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
  return { fr: texts(fr), en: texts(en) };
}
