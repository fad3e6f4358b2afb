import { Picture } from "../../shared/components/Picture";
import { objectiveIcon } from "../../shared/game-data";
import { clockText, minimapPlace, minimapTimers, type InhibitorLane, type MinimapKind } from "../../shared/live/objectives";
import type { CSSProperties } from "react";
import { GAP_PX, layoutMinimapTimers, type LabelSide } from "./minimap-layout";
import type { Team, WidgetExtras, WidgetInputs } from "./inputs";

const CLOSE_S = 30;
const INHIBITORS: Record<Team, Record<InhibitorLane, [number, number]>> = {
  ORDER: { top: [0.079, 0.76], mid: [0.215, 0.784], bot: [0.232, 0.917] },
  CHAOS: { top: [0.757, 0.08], mid: [0.78, 0.215], bot: [0.915, 0.239] },
};
const COLOURS: Record<MinimapKind, string> = {
  dragon: "var(--warning)", elder: "var(--warning)", baron: "var(--primary)", herald: "var(--primary)", grubs: "var(--primary)", scuttle: "#ffffff",
};

/** The clock's place beside its icon, `off` pixels from the icon's centre, as the layout rule has it. */
const LABEL_PLACES: Record<LabelSide, (off: number) => CSSProperties> = {
  above: (off) => ({ bottom: off, left: 0, transform: "translateX(-50%)" }),
  below: (off) => ({ top: off, left: 0, transform: "translateX(-50%)" }),
  left: (off) => ({ right: off, top: 0, transform: "translateY(-50%)" }),
  right: (off) => ({ left: off, top: 0, transform: "translateY(-50%)" }),
};

/** `sizePx`: the minimap's side in pixels, which the icons' size follows. */
export function MinimapWidget({ inputs, extras, sizePx }: { inputs: WidgetInputs; extras: WidgetExtras; sizePx: number }) {
  const state = inputs.objectives;
  if (!state) return null;
  // Before the overlay knows its own size, drawn as on the game's default minimap.
  const px = Number.isFinite(sizePx) && sizePx > 0 ? sizePx : 378;
  const enemyTeam: Team = extras.myTeam === "ORDER" ? "CHAOS" : "ORDER";
  return (
    <div className="relative size-full text-[10px] font-bold" data-minimap>
      {(() => {
        const timers = minimapTimers(state, inputs.time);
        const texts = timers.map((t) => clockText(t.at - inputs.time));
        const placed = layoutMinimapTimers(
          timers.map((t, i) => ({ ...minimapPlace(t.place), text: texts[i] })),
          px,
        );
        return timers.map((t, i) => {
          const p = placed[i];
          const close = t.at - inputs.time <= CLOSE_S;
          return (
            <span key={t.place} className="absolute size-0" style={{ left: `${(p.cx / px) * 100}%`, top: `${(p.cy / px) * 100}%`, color: COLOURS[t.kind] }} data-minimap-timer={t.kind} data-side={p.side}>
              <span className="absolute" style={{ left: -p.icon / 2, top: -p.icon / 2, width: p.icon, height: p.icon }} data-drawn>
                <Picture src={objectiveIcon(t.kind) ?? ""} alt={t.kind} className="size-full rounded-full" fallback="" />
              </span>
              <span
                className="num absolute whitespace-nowrap rounded px-0.5 leading-[14px]"
                style={{ ...LABEL_PLACES[p.side](p.icon / 2 + GAP_PX), ...(close ? { background: "rgba(0,0,0,0.85)", boxShadow: `0 0 0 1px ${COLOURS[t.kind]}` } : { background: "rgba(0,0,0,0.55)" }) }}
                data-drawn
              >
                {texts[i]}
              </span>
            </span>
          );
        });
      })()}
      {state.inhibitors.map((inhib) => {
        const [x, y] = INHIBITORS[inhib.side === "ally" ? extras.myTeam : enemyTeam][inhib.lane];
        return (
          <span
            key={`${inhib.side}-${inhib.lane}`}
            className="num absolute -translate-x-1/2 -translate-y-1/2 rounded bg-black/80 px-0.5"
            style={{ left: `${x * 100}%`, top: `${y * 100}%`, border: `1px solid ${inhib.side === "ally" ? "var(--win)" : "var(--loss)"}` }}
            data-inhibitor={`${inhib.side}-${inhib.lane}`}
            data-drawn
          >
            {clockText(inhib.at - inputs.time)}
          </span>
        );
      })}
    </div>
  );
}
