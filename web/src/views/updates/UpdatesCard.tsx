// The Updates section of the settings.
import { Check } from "lucide-react";
import { Button, Card, Spinner } from "../../shared/components/layout";
import { openExternal } from "../../shared/native";
import { fill, textOf, type Lang } from "../../shared/texts";
import type { SettingsSectionProps, UpdateInfo } from "../../main/view-props";
import { ReleaseNotes } from "./release-notes";
import { T } from "./texts";
import { busyInstalling, statusLine } from "./versions";

function notesList(u: UpdateInfo, lang: Lang): { title: string; notes: readonly string[] } | null {
  if (u.newest && u.available) return { title: textOf(T.whatsNew, lang), notes: u.newest.notes?.[lang] ?? [] };
  if (u.current === ReleaseNotes.version) return { title: textOf(T.inYourVersion, lang), notes: ReleaseNotes.notes[lang] };
  return null;
}

export function UpdatesCard({ updates: u, lang }: SettingsSectionProps) {
  const installable = u.available && u.installable !== null;
  const download = u.newest?.download;
  const busy = busyInstalling(u.install);
  const status = statusLine(u, lang);
  const list = notesList(u, lang);
  return (
    <Card tone={u.available ? "pink" : "mint"} title={fill(textOf(T.heading, lang), u.current ?? "…")} className="space-y-3" >
      <div data-updates-card data-available={u.available}>
        {status && <p className="text-sm" role="status" data-update-status>{status}</p>}
        <div className="mt-3 flex flex-wrap gap-2">
          {installable ? (
            <Button variant="primary" onClick={u.installNow} disabled={busy}>
              {busy && <Spinner className="size-4 text-primary-foreground" />}
              {textOf(T.installUpdate, lang)}
            </Button>
          ) : (
            u.available && download && (
              <Button variant="primary" onClick={() => void openExternal(download).catch(() => {})}>{textOf(T.download, lang)}</Button>
            )
          )}
          <Button variant="outline" onClick={u.check} disabled={u.checking}>
            {u.checking && <Spinner className="size-4" />}
            {textOf(T.checkNow, lang)}
          </Button>
        </div>
        {u.available && !installable && !download && <p className="mt-3 text-sm text-muted-foreground">{textOf(T.noLink, lang)}</p>}
        {installable && <p className="mt-3 text-sm text-muted-foreground">{textOf(T.howItInstalls, lang)}</p>}
        {list && (
          <div className="mt-4" data-update-notes>
            <h4 className="mb-2 text-sm font-semibold">{list.title}</h4>
            <ul className="space-y-1.5 text-sm">
              {list.notes.map((note, i) => (
                <li key={i} className="flex gap-2">
                  <Check aria-hidden="true" className="mt-0.5 size-4 shrink-0 text-primary" />
                  {note}
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>
    </Card>
  );
}
