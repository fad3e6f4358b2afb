import { cn } from "../cn";

/** The product's mark: three shapes in a 256 × 256 box. */
export function Logo({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 256 256" className={cn("size-6", className)} aria-hidden="true">
      <path d="M40 36h52v184H40z" fill="var(--primary)" />
      <path d="M164 36h52v184h-52z" fill="#ff8fad" />
      <path d="M92 104h72v48H92z" fill="var(--foreground)" />
    </svg>
  );
}
