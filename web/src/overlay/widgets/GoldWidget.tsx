import { ChevronLeft, ChevronRight } from "lucide-react";
import { cn } from "../../shared/cn";
import { goldRowGap } from "../../shared/overlay-geometry";
import type { OverlaySettings } from "../../shared/overlay-settings";
import { textOf, useLang } from "../../shared/texts";
import { gapChip, goldText } from "./format";
import type { WidgetExtras, WidgetInputs } from "./inputs";
import { W } from "./texts";

const WIDTH = 150;
const ROW_HEIGHT = 22;
const PLATE_HEIGHT = 26;

export function GoldWidget({ settings, inputs, extras }: { settings: OverlaySettings; inputs: WidgetInputs; extras: WidgetExtras }) {
  const lang = useLang();
  const gold = inputs.laneGold;
  if (!gold) return null;
  const gap = goldRowGap(settings, extras.hud);
  const mineLeft = extras.myTeam === "ORDER";
  const [left, right] = mineLeft ? [gold.ally, gold.enemy] : [gold.enemy, gold.ally];
  const unseen = gold.hidden > 0;
  const plateCentre = ROW_HEIGHT / 2 - (106 / 76) * gap;
  const top = Math.min(0, plateCentre - PLATE_HEIGHT / 2);
  const rowCentre = (i: number) => ROW_HEIGHT / 2 + i * gap - top;
  const last = rowCentre(Math.max(0, gold.lanes.length - 1)) + ROW_HEIGHT / 2;
  const legendTop = last + 0.7 * gap - ROW_HEIGHT;
  const diff = gapChip(gold.ally - gold.enemy, mineLeft, lang);
  const Chevrons = ({ n, towards }: { n: number; towards: "left" | "right" | null }) => {
    const Icon = towards === "left" ? ChevronLeft : ChevronRight;
    return <>{Array.from({ length: n }, (_, i) => <Icon key={i} className="-mx-1 size-3" />)}</>;
  };
  return (
    <div className="relative text-xs" style={{ width: WIDTH, height: legendTop + 40, marginTop: top }} data-gold>
      <div
        className="absolute inset-x-0 flex items-center justify-between rounded-md bg-black/70 px-2 font-semibold"
        style={{ top: plateCentre - top - PLATE_HEIGHT / 2, height: PLATE_HEIGHT }}
        data-gold-plate
        data-drawn
      >
        <span className="num">{goldText(left, lang)}</span>
        <span className="num" data-gold-diff>{unseen ? "?" : diff.text}</span>
        <span className="num">{goldText(right, lang)}</span>
      </div>
      {gold.lanes.map((lane, i) => {
        const chip = gapChip(lane.diff, mineLeft, lang);
        const colour = chip.mine ? "var(--win)" : "var(--ice)";
        return (
          <div
            key={i}
            className={cn("absolute left-1/2 flex -translate-x-1/2 items-center gap-1 rounded-full px-2 font-semibold", chip.tone === "neutral" && "bg-black/70")}
            style={{
              top: rowCentre(i) - ROW_HEIGHT / 2,
              height: ROW_HEIGHT,
              ...(chip.tone === "outline" ? { border: `1px solid ${colour}`, color: colour, background: "rgba(0,0,0,0.7)" } : {}),
              ...(chip.tone === "filled" ? { background: colour, color: "#081612" } : {}),
            }}
            data-gold-chip={chip.text}
            data-drawn
          >
            {chip.towards === "left" && <Chevrons n={chip.chevrons} towards="left" />}
            <span className="num">{chip.text}</span>
            {chip.towards === "right" && <Chevrons n={chip.chevrons} towards="right" />}
          </div>
        );
      })}
      <p className="absolute left-1/2 -translate-x-1/2 whitespace-nowrap text-center text-[10px] text-muted-foreground" style={{ top: legendTop }} data-gold-legend data-drawn>
        {textOf(W.goldLegend, lang)}
        {unseen && textOf(W.goldUnseen, lang)}
      </p>
      {extras.onResync && (
        <button
          type="button"
          data-hot
          data-drawn
          title={textOf(W.resyncTitle, lang)}
          onClick={extras.onResync}
          className="absolute left-1/2 -translate-x-1/2 whitespace-nowrap rounded bg-black/70 px-2 py-0.5 text-[10px] text-foreground hover:bg-black/90"
          style={{ top: legendTop + 17 }}
        >
          {textOf(W.resync, lang)}
        </button>
      )}
    </div>
  );
}
