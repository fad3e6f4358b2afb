// The strip under the title bar while an installable version waits.
import { X } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button, Spinner } from "../../shared/components/layout";
import { fill, textOf, useLang } from "../../shared/texts";
import type { UpdateBannerProps } from "../../main/view-props";
import { T } from "./texts";
import { busyInstalling, marqueeSeconds, progressText } from "./versions";

export function UpdateBanner({ updates, hidden, hide, details }: UpdateBannerProps) {
  const lang = useLang();
  const version = updates.installable !== null && updates.available ? updates.installable : null;
  if (version === null || hidden) return null;
  const notes = updates.newest?.version === version ? (updates.newest.notes?.[lang] ?? []) : [];
  const items = [fill(textOf(T.readyLine, lang), version), ...notes];
  const progress = progressText(updates.install, lang);
  const busy = busyInstalling(updates.install);
  const line = items.map((item, i) => (
    <span key={i} className="flex items-center gap-4 pr-4 whitespace-nowrap">
      {item}
      <span aria-hidden="true" className="text-primary">◆</span>
    </span>
  ));
  return (
    <div className="flex items-center gap-3 border-b border-border bg-surface px-4 py-1.5 text-sm" data-update-banner={version}>
      <span className="flex shrink-0 items-center gap-2 rounded-full bg-primary/15 px-2.5 py-0.5 text-xs font-semibold text-primary">
        <span aria-hidden="true" className="update-pulse size-1.5 rounded-full bg-primary" />
        {textOf(T.ready, lang)}
      </span>
      <div className={cn("min-w-0 flex-1 overflow-hidden", progress === null && "update-fade")}>
        {progress !== null ? (
          <p className="truncate" data-update-progress role="status">{progress}</p>
        ) : (
          <div className="update-marquee" style={{ animationDuration: `${marqueeSeconds(items)}s` }} data-update-marquee>
            <div className="flex">{line}</div>
            <div className="flex" aria-hidden="true">{line}</div>
          </div>
        )}
      </div>
      <Button variant="ghost" onClick={details}>{textOf(T.whatsNew, lang)}</Button>
      <Button variant="primary" className="update-sheen" onClick={updates.installNow} disabled={busy}>
        {busy && <Spinner className="size-4 text-primary-foreground" />}
        {textOf(T.install, lang)}
      </Button>
      {!busy && (
        <button type="button" onClick={hide} title={textOf(T.later, lang)} aria-label={textOf(T.later, lang)} className="grid size-7 place-items-center rounded-md text-muted-foreground hover:bg-surface-2 hover:text-foreground">
          <X className="size-4" />
        </button>
      )}
    </div>
  );
}
