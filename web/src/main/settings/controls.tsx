// The form controls every settings section uses.
import type { ReactNode } from "react";
import { cn } from "../../shared/cn";

/** A bold label, an optional hint under it, and the control on the right (or below, stacked). */
export function Row({ label, hint, stacked, children }: { label: ReactNode; hint?: ReactNode; stacked?: boolean; children?: ReactNode }) {
  return (
    <div className={cn("flex gap-4 border-b border-border py-3 last:border-b-0", stacked ? "flex-col" : "items-center justify-between")}>
      <div className="min-w-0">
        <p className="text-sm font-semibold">{label}</p>
        {hint && <p className="mt-0.5 max-w-xl text-xs text-muted-foreground">{hint}</p>}
      </div>
      {children !== undefined && <div className={cn(!stacked && "shrink-0")}>{children}</div>}
    </div>
  );
}

export function Switch({ on, onChange, label, disabled }: { on: boolean; onChange: (on: boolean) => void; label: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!on)}
      className={cn(
        "relative inline-flex h-6 w-11 shrink-0 items-center rounded-full border border-border-strong transition-colors",
        on ? "bg-primary" : "bg-surface-3",
        disabled && "pointer-events-none opacity-40",
      )}
    >
      <span className={cn("inline-block size-4 rounded-full bg-foreground transition-transform", on ? "translate-x-6" : "translate-x-1")} />
    </button>
  );
}

export interface Option<Id extends string> {
  id: Id;
  label: string;
}

export function Segmented<Id extends string>({ options, value, onChange }: { options: ReadonlyArray<Option<Id>>; value: Id; onChange: (id: Id) => void }) {
  return (
    <div className="inline-flex rounded-lg border border-border bg-surface-2 p-0.5">
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          aria-pressed={o.id === value}
          onClick={() => onChange(o.id)}
          className={cn("rounded-md px-3 py-1 text-sm", o.id === value ? "bg-surface-3 text-foreground" : "text-muted-foreground hover:text-foreground")}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

interface SliderProps {
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  format: (value: number) => string;
  label: string;
}

export function Slider({ value, min, max, step, onChange, format, label }: SliderProps) {
  return (
    <div className="flex items-center gap-3">
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-label={label}
        onChange={(e) => onChange(Number(e.target.value))}
        className="w-40 accent-[var(--primary)]"
      />
      <span className="num w-14 text-right text-sm">{format(value)}</span>
    </div>
  );
}
