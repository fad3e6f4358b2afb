import { useEffect, useState } from "react";
import { Circle, FolderOpen, Settings, Square, TriangleAlert } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button, EmptyState, Spinner, ViewHeader } from "../../shared/components/layout";
import {
  inDesktop,
  recordDelete,
  recordFavorite,
  recordReveal,
  recordToggle,
  useRecordStatus,
  type LibraryItem,
  type RecordStatus,
} from "../../shared/native";
import { fill, textOf, useLang, type Lang } from "../../shared/texts";
import { useRecordSettings } from "../../shared/use-record-settings";
import { usePageSeen } from "../../shared/visibility";
import type { ClipsProps } from "../../main/view-props";
import { formatBytes, formatDuration, groupLibrary, plural, recordErrorText, translateEngineLabel } from "./library";
import { useLibrary } from "./use-library";
import { LibraryView } from "./LibraryView";
import { T } from "./texts";

/**
 * Seconds since `startedAt`, counted every second while `on` and the window is
 * seen (in the tray or behind the game nobody reads it), and at once when it
 * is seen again.
 */
export function useElapsed(startedAt: number | null, on: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  const seen = usePageSeen();
  useEffect(() => {
    if (!on || !seen) return;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [on, seen]);
  return startedAt === null ? 0 : Math.max(0, (now - startedAt) / 1000);
}

function savedText(status: RecordStatus, lang: Lang): string {
  if (status.clips > 0) {
    const s = plural(status.clips, lang);
    const full = status.keptFull ? textOf(T.keptFullToo, lang) : "";
    return lang === "fr" ? fill(T.savedClips.fr, status.clips, s, s, full) : fill(T.savedClips.en, status.clips, s, full);
  }
  return textOf(status.keptFull ? T.savedFull : T.savedNothing, lang);
}

function StatusBanner({ status }: { status: RecordStatus }) {
  const lang = useLang();
  const recording = status.state === "recording";
  const elapsed = useElapsed(status.startedAt, recording);
  if (status.state === "idle" && status.note === "") return null;

  let body;
  let tone = "border-border bg-surface-2";
  if (recording) {
    tone = "border-ice/30 bg-ice/5";
    body = (
      <>
        <span aria-hidden="true" className="size-2 animate-pulse rounded-full bg-loss" />
        <span className="font-semibold">{textOf(T.recording, lang)}</span>
        <span className="num">{formatDuration(elapsed)}</span>
        <span className="text-muted-foreground">{textOf(status.manual ? T.manualRun : T.autoRun, lang)}</span>
        {status.engine && (
          <span className="ml-auto text-xs text-muted-foreground" title={textOf(T.engineTitle, lang)}>
            {translateEngineLabel(status.engine, lang)}
          </span>
        )}
      </>
    );
  } else if (status.state === "saving") {
    body = (
      <>
        <Spinner className="size-4" />
        <span>{textOf(T.saving, lang)}</span>
      </>
    );
  } else if (status.note === "saved") {
    body = <span>{savedText(status, lang)}</span>;
  } else if (status.note === "no-game") {
    body = <span>{textOf(T.noGame, lang)}</span>;
  } else {
    // A failure must not read as the recording banner's pink: a stronger tint, a solid edge and a
    // warning sign tell the two apart at a glance.
    tone = "border-loss border-l-4 bg-loss/25 text-loss-fg";
    body = (
      <>
        <TriangleAlert aria-hidden="true" data-banner-icon="error" className="size-4 shrink-0 text-loss" />
        <span>{recordErrorText(status.detail, lang)}</span>
      </>
    );
  }
  return (
    <div data-record-banner className={cn("mb-4 flex items-center gap-3 rounded-lg border px-4 py-3 text-sm", tone)}>
      {body}
    </div>
  );
}

export function ClipsView({ champions, inGame, openSettings }: ClipsProps) {
  const lang = useLang();
  const [settings] = useRecordSettings();
  const status = useRecordStatus();
  const { library, failed, reload } = useLibrary(settings.folder);

  // The native side tells nothing after these: the listing is read again whatever the outcome.
  const favour = (entry: LibraryItem) => void recordFavorite(entry.id, !entry.favorite).catch(() => {}).finally(reload);
  const remove = (entry: LibraryItem) => void recordDelete(entry.id).catch(() => {}).finally(reload);

  const recording = status.state === "recording";
  const subtitle = library
    ? fill(textOf(T.listing, lang), library.items.length, plural(library.items.length, lang), formatBytes(library.usedBytes, lang), settings.limitGb)
    : textOf(T.subtitle, lang);
  const games = library ? groupLibrary(library.items, library.games) : [];

  let body;
  if (!inDesktop) body = <EmptyState title={textOf(T.outside, lang)} />;
  else if (failed) body = <EmptyState title={textOf(T.unreadable, lang)} text={textOf(T.unreadableHint, lang)} />;
  else if (!library) body = <EmptyState icon={<Spinner />} title={textOf(T.reading, lang)} />;
  else if (games.length === 0) {
    body =
      settings.capture === "off" ? (
        <div className="flex flex-col items-center">
          <EmptyState title={textOf(T.empty, lang)} text={textOf(T.emptyOff, lang)} />
          <Button variant="outline" onClick={openSettings}>{textOf(T.openSettings, lang)}</Button>
        </div>
      ) : (
        <EmptyState title={textOf(T.empty, lang)} text={textOf(T.emptyNext, lang)} />
      );
  } else body = <LibraryView games={games} champions={champions} onFavorite={favour} onDelete={remove} />;

  return (
    <div className="mx-auto max-w-7xl p-6" data-view-body="clips">
      <ViewHeader
        title={textOf(T.title, lang)}
        subtitle={subtitle}
        action={
          <div className="flex gap-2">
            <Button variant="outline" onClick={() => recordReveal(null)}>
              <FolderOpen className="size-4" />
              {textOf(T.folder, lang)}
            </Button>
            <Button variant="outline" onClick={openSettings}>
              <Settings className="size-4" />
              {textOf(T.settings, lang)}
            </Button>
            <Button
              variant="primary"
              disabled={status.state === "saving" || (!recording && !inGame)}
              onClick={recordToggle}
            >
              {recording ? <Square className="size-4" /> : <Circle className="size-4" />}
              {textOf(recording ? T.stop : T.record, lang)}
            </Button>
          </div>
        }
      />
      <StatusBanner status={status} />
      {body}
    </div>
  );
}
