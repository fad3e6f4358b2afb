import { Picture } from "../../shared/components/Picture";
import { objectiveIcon } from "../../shared/game-data";
import { clockText, minimapPlace, minimapTimers, type InhibitorLane, type MinimapKind } from "../../shared/live/objectives";
import type { Team, WidgetExtras, WidgetInputs } from "./inputs";

const CLOSE_S = 30;
const INHIBITORS: Record<Team, Record<InhibitorLane, [number, number]>> = {
  ORDER: { top: [0.079, 0.76], mid: [0.215, 0.784], bot: [0.232, 0.917] },
  CHAOS: { top: [0.757, 0.08], mid: [0.78, 0.215], bot: [0.915, 0.239] },
};
const COLOURS: Record<MinimapKind, string> = {
  dragon: "var(--warning)", elder: "var(--warning)", baron: "var(--primary)", herald: "var(--primary)", grubs: "var(--primary)", scuttle: "#ffffff",
};

export function MinimapWidget({ inputs, extras }: { inputs: WidgetInputs; extras: WidgetExtras }) {
  const state = inputs.objectives;
  if (!state) return null;
  const enemyTeam: Team = extras.myTeam === "ORDER" ? "CHAOS" : "ORDER";
  return (
    <div className="relative size-full text-[10px] font-bold" data-minimap>
      {minimapTimers(state, inputs.time).map((t) => {
        const p = minimapPlace(t.place);
        const left = t.at - inputs.time;
        const close = left <= CLOSE_S;
        return (
          <span
            key={`${t.place}`}
            className="absolute flex -translate-x-1/2 -translate-y-1/2 flex-col items-center"
            style={{ left: `${p.x * 100}%`, top: `${p.y * 100}%`, color: COLOURS[t.kind] }}
            data-minimap-timer={t.kind}
            data-drawn
          >
            <Picture src={objectiveIcon(t.kind) ?? ""} alt={t.kind} className="size-4 rounded-full" fallback="" />
            <span className="num rounded px-0.5" style={close ? { background: "rgba(0,0,0,0.85)", boxShadow: `0 0 0 1px ${COLOURS[t.kind]}` } : { background: "rgba(0,0,0,0.55)" }}>
              {clockText(left)}
            </span>
          </span>
        );
      })}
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
