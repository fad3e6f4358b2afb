import type { ReactNode } from "react";
import { cn } from "../../shared/cn";

/** A filter button of a row of filters. */
export function Chip({ on, onClick, children }: { on: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={on}
      className={cn(
        "rounded-full border px-3 py-1 text-xs transition-colors",
        on ? "border-primary/60 bg-primary/15 text-primary" : "border-border text-muted-foreground hover:bg-surface-2",
      )}
    >
      {children}
    </button>
  );
}
