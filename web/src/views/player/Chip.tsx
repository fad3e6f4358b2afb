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

/** "All" followed by one button per value; null stands for all. */
export function FilterRow({
  all,
  values,
  value,
  onChange,
  label,
  className,
}: {
  all: string;
  values: readonly string[];
  value: string | null;
  onChange: (value: string | null) => void;
  label: (value: string) => string;
  className?: string;
}) {
  return (
    <div className={cn("flex flex-wrap gap-1.5", className)}>
      <Chip on={value === null} onClick={() => onChange(null)}>
        {all}
      </Chip>
      {values.map((v) => (
        <Chip key={v} on={value === v} onClick={() => onChange(v)}>
          {label(v)}
        </Chip>
      ))}
    </div>
  );
}
