import { cn } from "../../shared/cn";

const TIER_COLOURS: Readonly<Record<string, string>> = {
  "S+": "bg-tier-s/15 text-tier-s ring-tier-s/40",
  S: "bg-tier-s2/15 text-tier-s2 ring-tier-s2/40",
  A: "bg-tier-a/15 text-tier-a ring-tier-a/40",
  B: "bg-tier-b/15 text-tier-b ring-tier-b/40",
  C: "bg-tier-c/15 text-tier-c ring-tier-c/40",
  D: "bg-tier-d/15 text-tier-d ring-tier-d/40",
};

export function TierBadge({ tier, className }: { tier: string; className?: string }) {
  return (
    <span
      data-tier={tier}
      className={cn(
        "inline-grid h-6 min-w-8 place-items-center rounded-md px-1.5 text-xs font-bold ring-1",
        Object.hasOwn(TIER_COLOURS, tier) ? TIER_COLOURS[tier] : "bg-surface-2 text-muted-foreground ring-border",
        className,
      )}
    >
      {tier || "—"}
    </span>
  );
}
