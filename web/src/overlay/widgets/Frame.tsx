import type { ReactNode } from "react";
import { Logo } from "../../shared/components/Logo";

/** The panel every framed widget sits in, its background at the overlay opacity. */
export function Frame({ width, grow = false, title, aside, header = true, opacity, children }: {
  width: number;
  /** The panel widens past `width` to hold its lines whole (labels that must not be cut). */
  grow?: boolean;
  title: string;
  aside?: ReactNode;
  header?: boolean;
  opacity: number;
  children?: ReactNode;
}) {
  const percent = Math.round(opacity * 100);
  return (
    <div
      className="overflow-hidden rounded-lg border border-white/10 text-foreground shadow-lg"
      style={{ ...(grow ? { minWidth: width, width: "max-content" } : { width }), background: `color-mix(in srgb, var(--background) ${percent}%, transparent)` }}
      data-frame
    >
      <div className="h-[2px]" style={{ background: "linear-gradient(90deg, var(--primary), var(--ice))" }} />
      {header && (
        <div className="flex items-center gap-1.5 px-2.5 pt-1.5 text-[11px] font-bold uppercase tracking-wide text-muted-foreground">
          <Logo className="size-3" />
          <span className="min-w-0 flex-1 truncate">{title}</span>
          {aside !== undefined && <span className="normal-case">{aside}</span>}
        </div>
      )}
      <div className="px-2.5 pb-2 pt-1 text-xs">{children}</div>
    </div>
  );
}
