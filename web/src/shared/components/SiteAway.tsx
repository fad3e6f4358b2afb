import { WifiOff } from "lucide-react";
import { cn } from "../cn";
import { SITE_AWAY, useSiteAway } from "../site";
import { textOf, useLang } from "../texts";

/** Says, while the product's site cannot be reached, that it is away and asked again when the network is back. */
export function SiteAway({ className }: { className?: string }) {
  const lang = useLang();
  if (!useSiteAway(lang)) return null;
  return (
    <p role="status" className={cn("flex items-center gap-2 text-sm text-warning", className)} data-site-away>
      <WifiOff className="size-4 shrink-0" aria-hidden="true" />
      {textOf(SITE_AWAY, lang)}
    </p>
  );
}
