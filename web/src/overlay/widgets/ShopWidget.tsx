import { Check } from "lucide-react";
import { ItemIcon } from "../../shared/components/Picture";
import { cn } from "../../shared/cn";
import { buyAdvice, orderProgress } from "../../shared/live/advice";
import type { OverlaySettings } from "../../shared/overlay-settings";
import { useItemInfo } from "../../shared/static-data";
import { fill, formatNumber, textOf, useLang } from "../../shared/texts";
import { Frame } from "./Frame";
import type { WidgetExtras, WidgetInputs } from "./inputs";
import { W } from "./texts";

export function ShopWidget({ settings, inputs, extras }: { settings: OverlaySettings; inputs: WidgetInputs; extras: WidgetExtras }) {
  const lang = useLang();
  const itemInfo = useItemInfo(lang);
  const build = extras.build;
  if (!build) return null;
  const advice = buyAdvice(build.order, build.starts, inputs.owned, inputs.gold, inputs.time, itemInfo);
  const name = (id: number) => extras.itemName(id) || itemInfo(id)?.name || "";
  const all = advice.steps.length > 0 && advice.buyNow.length === advice.steps.length;
  return (
    <Frame width={236} title={textOf(W.shopTitle, lang)} opacity={settings.opacity}>
      {advice.phase === "start" ? (
        <div data-shop="start">
          <p className="mb-1 text-muted-foreground">{textOf(W.startingItems, lang)}</p>
          <div className="flex gap-1">{advice.starts.map((id, i) => <ItemIcon key={i} item={id} className="size-7" />)}</div>
        </div>
      ) : advice.phase === "done" || advice.next === null ? (
        <p className="text-muted-foreground" data-shop="done">{textOf(W.buildDone, lang)}</p>
      ) : (
        <div data-shop="next">
          <div className="flex items-center gap-2">
            <ItemIcon item={advice.next} className={cn("size-9", all && "ring-2 ring-warning")} />
            <div className="min-w-0">
              <p className="truncate font-semibold">{name(advice.next)}</p>
              {all ? (
                <p className="text-warning" data-buy-now>{textOf(W.buyNow, lang)}</p>
              ) : advice.missing !== null ? (
                <p className="text-muted-foreground">{fill(textOf(W.goldToGo, lang), formatNumber(lang, advice.missing))}</p>
              ) : null}
            </div>
          </div>
          {advice.buyNow.length > 0 && !all && (
            <div className="mt-1 flex items-center gap-1">
              <span className="text-muted-foreground">{textOf(W.withYourGold, lang)}</span>
              {advice.buyNow.map((s, i) => <ItemIcon key={i} item={s.item} className="size-5" />)}
            </div>
          )}
        </div>
      )}
      <div className="mt-1.5 flex gap-1 border-t border-white/10 pt-1.5">
        {orderProgress(build.order, inputs.owned).map((e, i) => (
          <span key={i} className={cn("relative", e.next && "rounded ring-2 ring-primary", !e.owned && !e.next && "opacity-40 grayscale")} data-order={e.owned ? "owned" : e.next ? "next" : "later"}>
            <ItemIcon item={e.item} className="size-6" />
            {e.owned && <Check className="absolute -bottom-1 -right-1 size-3 rounded-full bg-primary text-primary-foreground" />}
          </span>
        ))}
      </div>
    </Frame>
  );
}
