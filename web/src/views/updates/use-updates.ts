// The update flow of the main window: which version runs, which one the site
// announces, which package the updater offers, and the install with its
// progress. The main window's page lives as long as the program, so the
// half-hourly check goes on while the window sits in the tray.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  appVersion, checkForUpdate, inDesktop, logEvent, notificationPermitted, requestNotificationPermission, sendNotification,
  type UpdateOffer, type UpdateProgress,
} from "../../shared/native";
import { siteGet } from "../../shared/site";
import { KEYS, readStored, saveStored } from "../../shared/storage";
import { fill, textOf, type Lang } from "../../shared/texts";
import type { InstallState, UpdateInfo } from "../../main/view-props";
import { LOG, T } from "./texts";
import { isAvailable, notesOf } from "./versions";

export const UPDATE_CHECK_EVERY_MS = 1_800_000;

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/**
 * One desktop notification per version. The version is stored before asking,
 * so a refused permission still counts as told and the user is not asked again.
 */
export async function notifyUpdateOnce(version: string, lang: Lang): Promise<void> {
  if (readStored(KEYS.updateNotified) === version) return;
  saveStored(KEYS.updateNotified, version);
  try {
    if (!(await notificationPermitted()) && (await requestNotificationPermission()) !== "granted") return;
    await sendNotification(fill(textOf(T.notifyTitle, lang), version), textOf(T.notifyBody, lang));
  } catch (e) {
    logEvent("warn", fill(LOG.notifyFailed, errorText(e)));
  }
}

/** The next install state after one progress report of the updater. */
export function afterProgress(state: InstallState, report: UpdateProgress): InstallState {
  switch (report.event) {
    case "Started":
      return { state: "downloading", received: 0, total: typeof report.contentLength === "number" ? report.contentLength : null };
    case "Progress":
      return state.state === "downloading" ? { ...state, received: state.received + report.chunkLength } : state;
    case "Finished":
      return { state: "installing" };
  }
}

type Newest = UpdateInfo["newest"];

export function useUpdates(lang: Lang): UpdateInfo {
  const [current, setCurrent] = useState<string | null>(null);
  const [newest, setNewest] = useState<Newest>(null);
  const [installable, setInstallable] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [failed, setFailed] = useState(false);
  const [lastCheck, setLastCheck] = useState<number | null>(null);
  const [install, setInstall] = useState<InstallState>({ state: "idle" });
  const offer = useRef<UpdateOffer | null>(null);
  const installing = useRef(false);
  const langRef = useRef(lang);
  langRef.current = lang;

  const check = useCallback(() => {
    // A check would make the native side forget the offer being installed.
    if (installing.current) return;
    const lang = langRef.current;
    setChecking(true);
    const site = siteGet("/api/app/version", {}, lang).then(
      (answer) => {
        if (answer.status !== "ok") throw new Error(answer.message ?? answer.status);
        if (typeof answer.version !== "string") throw new Error("réponse illisible");
        setNewest({
          version: answer.version,
          notes: notesOf(answer.notes),
          download: typeof answer.download === "string" && answer.download ? answer.download : undefined,
        });
        return true;
      },
    ).catch((e: unknown) => {
      logEvent("warn", fill(LOG.checkFailed, errorText(e)));
      return false;
    });
    const updater = inDesktop
      ? checkForUpdate().then(
          (found) => {
            offer.current = found;
            setInstallable(found?.version ?? null);
            if (found) void notifyUpdateOnce(found.version, lang);
            return true;
          },
          (e: unknown) => {
            // The native side forgets its offer when a check fails: so does the page, or its
            // "Installer" would only lead to "aucune mise à jour en attente".
            offer.current = null;
            setInstallable(null);
            logEvent("warn", fill(LOG.searchFailed, errorText(e)));
            return false;
          },
        )
      : Promise.resolve(false);
    void Promise.all([site, updater]).then(([siteOk, updaterOk]) => {
      // Either source failing makes the check failed: only a whole check may say "up to date".
      setFailed(!siteOk || (inDesktop && !updaterOk));
      setChecking(false);
      setLastCheck(Date.now());
    });
  }, []);

  const installNow = useCallback(() => {
    const pending = offer.current;
    if (!pending || installing.current) return;
    installing.current = true;
    setInstall({ state: "downloading", received: 0, total: null });
    pending.downloadAndInstall((report) => setInstall((s) => afterProgress(s, report))).then(
      (restartFailure) => {
        if (!restartFailure) return setInstall({ state: "installing" });
        installing.current = false;
        logEvent("error", fill(LOG.restartFailed, restartFailure.error, restartFailure.running));
        setInstall({ state: "restartFailed", running: restartFailure.running });
      },
      (e: unknown) => {
        installing.current = false;
        const message = errorText(e);
        logEvent("error", fill(LOG.installFailed, message));
        setInstall({ state: "error", message });
      },
    );
  }, []);

  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => live && setCurrent(v),
      () => {},
    );
    check();
    const timer = setInterval(check, UPDATE_CHECK_EVERY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [check]);

  return useMemo(() => {
    const base = { current, newest, installable };
    return { ...base, checking, failed, lastCheck, install, available: isAvailable(base), check, installNow };
  }, [current, newest, installable, checking, failed, lastCheck, install, check, installNow]);
}
