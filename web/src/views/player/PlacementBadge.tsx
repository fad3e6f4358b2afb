import { Crown } from "lucide-react";
import { cn } from "../../shared/cn";
import type { MatchPlace } from "../../shared/match-list";
import { useLang } from "../../shared/texts";
import { placement } from "./format";

/** The place of the player's score in the game; a blank slot of the same size without one. */
export function PlacementBadge({ place, compact = false }: { place: MatchPlace | null | undefined; compact?: boolean }) {
  const lang = useLang();
  const view = placement(place, compact, lang);
  const size = compact ? "h-5 w-8" : "h-6 w-12";
  if (!view) return <span className={cn("inline-block shrink-0", size)} data-placement="none" />;
  return (
    <span
      title={compact ? undefined : view.tooltip}
      data-placement={view.crown ? "first" : String(place?.game)}
      className={cn(
        "num inline-flex shrink-0 items-center justify-center gap-0.5 rounded-md text-xs font-semibold",
        size,
        compact ? "text-muted-foreground" : view.highlight ? "bg-primary/15 text-primary" : "bg-surface-2 text-muted-foreground",
      )}
    >
      {view.crown && <Crown aria-hidden="true" className={compact ? "size-3.5" : "size-3.5 text-tier-s"} />}
      {view.label}
    </span>
  );
}
