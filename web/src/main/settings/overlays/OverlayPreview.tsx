// The 16:9 plan of the screen: the enabled widgets of a context drawn with
// example values over guides of the game's own HUD or loading cards; pressing
// a widget selects it, and the movable ones drag.
import { useEffect, useRef, useState } from "react";
import { cn } from "../../../shared/cn";
import { loadingGeometry } from "../../../shared/loading/loading-model";
import type { HudSettings } from "../../../shared/native";
import { isMovableWidget, minimapRect, widgetStyle } from "../../../shared/overlay-geometry";
import type { OverlaySettings, WidgetId } from "../../../shared/overlay-settings";
import type { ChampionList } from "../../../shared/site";
import { textOf, useLang } from "../../../shared/texts";
import { DRAGGABLE_ATTR, usePlacementDrag } from "../../../overlay/placement/use-placement-drag";
import type { WidgetExtras, WidgetInputs } from "../../../overlay/widgets/inputs";
import { WidgetView } from "../../../overlay/widgets/WidgetView";
import { contextWidgets, type OverlayContext } from "./settings-logic";
import { T } from "./texts";

export interface OverlayPreviewProps {
  context: OverlayContext;
  selected: WidgetId;
  onSelect: (id: WidgetId) => void;
  settings: OverlaySettings;
  update: (change: (previous: OverlaySettings) => OverlaySettings) => void;
  hud: HudSettings | null;
  inputs: WidgetInputs;
  extras: WidgetExtras;
  champions: ChampionList;
}

/** The game's own HUD as fractions of the screen: right/left, top/bottom, width, height. */
const HUD_GUIDES = [
  { label: T.score, style: { right: "0.6%", top: "1%", width: "19%", height: "3.6%" } },
  { label: T.spellsItems, style: { left: "36.5%", bottom: "1%", width: "27%", height: "10.5%" } },
  { label: T.chat, style: { left: "0.6%", bottom: "14%", width: "21%", height: "13%" } },
] as const;

export function OverlayPreview({ context, selected, onSelect, settings, update, hud, inputs, extras, champions }: OverlayPreviewProps) {
  const lang = useLang();
  const box = useRef<HTMLDivElement | null>(null);
  const [W, setW] = useState(0);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setW(el.getBoundingClientRect().width);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, []);
  const H = (W * 9) / 16;
  const { handlers, placed } = usePlacementDrag({ container: box, settings, hud, onChange: update, onSelect });

  const drawn = contextWidgets(context).filter(
    (id) => settings.widgets[id].enabled && (id === "scout" ? selected === "scout" : selected !== "scout"),
  );
  const minimap = minimapRect(settings.minimap, hud, 16, 9);
  const loading = context === "loading" && W > 0 ? loadingGeometry(W, H) : null;

  return (
    <div className="relative">
      <div
        ref={box}
        data-overlay-plan={context}
        className={cn(
          "relative w-full select-none overflow-hidden rounded-lg border border-border",
          context === "game"
            ? "bg-[radial-gradient(ellipse_at_center,#1f3b2c_0%,#0c1a12_100%)]"
            : "bg-[radial-gradient(ellipse_at_center,#28323d_0%,#0e1318_100%)]",
        )}
        style={{ aspectRatio: "16 / 9" }}
      >
        <div className={cn("absolute inset-0", !settings.enabled && "opacity-50")}>
          {context === "game" ? (
            <>
              {HUD_GUIDES.map((g) => (
                <div key={g.label.fr} className="absolute grid place-items-center rounded bg-white/10 text-[10px] text-white/50" style={g.style}>
                  {textOf(g.label, lang)}
                </div>
              ))}
              <div
                className="absolute grid place-items-center rounded border border-dashed border-white/40 text-[10px] text-white/50"
                style={{ left: `${minimap.x * 100}%`, top: `${minimap.y * 100}%`, width: `${minimap.w * 100}%`, height: `${minimap.h * 100}%` }}
              >
                {textOf(T.minimap, lang)}
              </div>
            </>
          ) : (
            loading && (
              <div className="absolute left-0 top-0 origin-top-left" style={{ width: loading.canvasWidth, height: 1080, transform: `scale(${loading.scale})` }}>
                {loading.layout.rows.map((row, r) =>
                  loading.layout.cards.map((left, i) => (
                    <div key={`${r}-${i}`} className="absolute rounded-xl border-2 border-white/20" style={{ left, top: row.top, width: loading.layout.cardWidth, height: row.bottom - row.top }} />
                  )),
                )}
                {loading.layout.side.width > 0 && (
                  <div
                    className="absolute rounded-xl border-2 border-dashed border-white/15"
                    style={{ left: loading.layout.side.left, top: loading.layout.side.top, width: loading.layout.side.width, height: loading.layout.side.bottom - loading.layout.side.top }}
                  />
                )}
              </div>
            )
          )}
          {W > 0 &&
            drawn.map((id) => {
              const s = placed(id, W, H);
              const movable = isMovableWidget(id);
              const isSelected = id === selected;
              const badge =
                context === "game" && movable && s.widgets[id].visibility !== "always"
                  ? s.widgets[id].visibility === "tab"
                    ? "Tab"
                    : s.hotkey.label
                  : null;
              return (
                <div
                  key={id}
                  data-plan-widget={id}
                  {...(movable ? { [DRAGGABLE_ATTR]: id } : {})}
                  {...handlers(id)}
                  style={widgetStyle(id, s, hud, W, H)}
                  className={cn(
                    movable ? "cursor-grab touch-none" : "cursor-pointer",
                    movable && (isSelected ? "rounded-md ring-[5px] ring-primary" : "rounded-md ring-[3px] ring-white/40"),
                    !movable && isSelected && id !== "scout" && "ring-2 ring-primary",
                  )}
                >
                  {badge !== null && (
                    <span className="absolute -right-1 -top-5 whitespace-pre rounded bg-primary px-1.5 text-[11px] font-bold text-primary-foreground">{badge}</span>
                  )}
                  <WidgetView id={id} settings={s} inputs={inputs} extras={extras} champions={champions} width={W} height={H} />
                </div>
              );
            })}
        </div>
        {!settings.enabled && (
          <div className="pointer-events-none absolute inset-0 grid place-items-center text-lg font-semibold text-white">{textOf(T.overlaysOff, lang)}</div>
        )}
      </div>
    </div>
  );
}
