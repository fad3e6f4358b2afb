import type { CSSProperties, ReactNode } from "react";
import { LoaderCircle } from "lucide-react";
import { cn } from "../cn";

export type Tone = "mint" | "blue" | "pink" | "gold";

const TONE_COLOR: Record<Tone, string> = {
  mint: "var(--primary)",
  blue: "var(--win)",
  pink: "var(--ice)",
  gold: "var(--warning)",
};

export type ButtonVariant = "primary" | "outline" | "ghost";

const BUTTON_VARIANT: Record<ButtonVariant, string> = {
  primary: "bg-primary text-primary-foreground hover:brightness-110",
  outline: "border border-border-strong text-foreground hover:bg-surface-2",
  ghost: "text-muted-foreground hover:bg-surface-2 hover:text-foreground",
};

export function ViewHeader({ title, subtitle, action }: { title: ReactNode; subtitle?: ReactNode; action?: ReactNode }) {
  return (
    <div className="mb-6 flex items-end justify-between gap-4">
      <div className="min-w-0">
        <h1 className="text-2xl">{title}</h1>
        {subtitle && <p className="mt-1 text-sm text-muted-foreground">{subtitle}</p>}
      </div>
      {action && <div className="shrink-0">{action}</div>}
    </div>
  );
}

/** The settings sections' twin of the view header, with a larger title. */
export function SectionHeader({ title, subtitle, action }: { title: ReactNode; subtitle?: ReactNode; action?: ReactNode }) {
  return (
    <div className="mb-6 flex items-end justify-between gap-4">
      <div className="min-w-0">
        <h1 className="text-3xl">{title}</h1>
        {subtitle && <p className="mt-1 text-sm text-muted-foreground">{subtitle}</p>}
      </div>
      {action && <div className="shrink-0">{action}</div>}
    </div>
  );
}

interface CardProps {
  title?: ReactNode;
  action?: ReactNode;
  tone?: Tone;
  className?: string;
  children?: ReactNode;
}

export function Card({ title, action, tone, className, children }: CardProps) {
  const style = tone ? ({ "--block-color": TONE_COLOR[tone] } as CSSProperties) : undefined;
  return (
    <section className={cn("panel p-4", tone && "tone-panel", className)} style={style}>
      {(title || action) && (
        <header className="mb-3 flex items-center justify-between gap-3">
          {title && (
            <h3 className={cn("text-sm", tone && "tone-title")} style={tone ? { color: "var(--block-color)" } : undefined}>
              {title}
            </h3>
          )}
          {action && <div className="ml-auto">{action}</div>}
        </header>
      )}
      {children}
    </section>
  );
}

export function Spinner({ className }: { className?: string }) {
  return <LoaderCircle aria-hidden="true" className={cn("size-5 animate-spin text-primary", className)} />;
}

export function EmptyState({ icon, title, text, className }: { icon?: ReactNode; title: ReactNode; text?: ReactNode; className?: string }) {
  return (
    <div className={cn("flex flex-col items-center justify-center gap-2 py-10 text-center", className)}>
      {icon && <div className="text-muted-foreground">{icon}</div>}
      <p className="font-semibold">{title}</p>
      {text && <p className="max-w-md text-sm text-muted-foreground">{text}</p>}
    </div>
  );
}

interface ButtonProps {
  children?: ReactNode;
  onClick?: () => void;
  variant?: ButtonVariant;
  disabled?: boolean;
  className?: string;
  title?: string;
  type?: "button" | "submit" | "reset";
}

export function Button({ children, onClick, variant = "ghost", disabled, className, title, type = "button" }: ButtonProps) {
  return (
    <button
      type={type}
      onClick={onClick}
      disabled={disabled}
      title={title}
      className={cn(
        "inline-flex items-center justify-center gap-2 rounded-lg px-3 py-1.5 text-sm font-medium transition-colors disabled:opacity-50",
        BUTTON_VARIANT[variant],
        className,
      )}
    >
      {children}
    </button>
  );
}
