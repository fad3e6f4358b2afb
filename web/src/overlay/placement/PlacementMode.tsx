// The editing layer of the overlay: every enabled widget drawn where it goes,
// dragged by hand, scaled, hidden or put back on the game's HUD.
import { useRef } from "react";
import { EyeOff, Magnet, Minus, Plus } from "lucide-react";
import { cn } from "../../shared/cn";
import { setOverlayEdit, setOverlayGrab, type HudSettings } from "../../shared/native";
import { isMovableWidget, widgetAnchor, widgetStyle } from "../../shared/overlay-geometry";
import { GAME_WIDGETS, HUD_WIDGETS, type OverlaySettings, type WidgetId } from "../../shared/overlay-settings";
import type { ChampionList } from "../../shared/site";
import { fill, textOf, useLang } from "../../shared/texts";
import { W, WIDGET_NAMES } from "../widgets/texts";
import type { WidgetExtras, WidgetInputs } from "../widgets/inputs";
import { WidgetView } from "../widgets/WidgetView";
import { changeRowGap, changeScale, DRAGGABLE_ATTR, SCALE_STEP, setEnabled, snapBack, usePlacementDrag } from "./use-placement-drag";

/** Below this distance from the top, a widget's label bar goes under it. */
const LABEL_ROOM_PX = 34;

export function PlacementMode({ settings, update, hud, inputs, extras, champions, width, height }: {
  settings: OverlaySettings;
  update: (change: (previous: OverlaySettings) => OverlaySettings) => void;
  hud: HudSettings | null;
  inputs: WidgetInputs;
  extras: WidgetExtras;
  champions: ChampionList;
  width: number;
  height: number;
}) {
  const lang = useLang();
  const container = useRef<HTMLDivElement>(null);
  const { handlers, placed } = usePlacementDrag({ container, settings, hud, onChange: update, onGrab: setOverlayGrab });
  const ids = GAME_WIDGETS.filter((id) => id !== "scout");
  const disabled = ids.filter((id) => !settings.widgets[id].enabled);
  const small = "grid size-5 place-items-center rounded hover:bg-white/15";
  return (
    <div ref={container} className="absolute inset-0 select-none bg-black/30" data-placement-mode data-drawn-parts>
      {ids
        .filter((id) => settings.widgets[id].enabled)
        .map((id: WidgetId) => {
          const shown = placed(id, width, height);
          const draggable = isMovableWidget(id);
          const style = widgetStyle(id, shown, hud, width, height);
          const anchorTop = id === "minimap" ? style.top : widgetAnchor(id, shown, hud, width, height).y * height;
          const below = anchorTop < LABEL_ROOM_PX;
          const anchored = settings.widgets[id].auto === true;
          return (
            <div key={id} style={style} {...(draggable ? { [DRAGGABLE_ATTR]: id } : {})}>
              <div
                className={cn(
                  "relative",
                  draggable ? "min-h-6 min-w-24 cursor-move outline-2 outline-dashed outline-primary" : "size-full outline-1 outline-dashed outline-white/50",
                )}
                {...(draggable ? handlers(id) : {})}
                data-drawn
              >
                <WidgetView id={id} settings={shown} inputs={inputs} extras={{ ...extras, editing: true }} champions={champions} width={width} height={height} />
              </div>
              <div
                className={cn("absolute left-0 flex items-center gap-1 whitespace-nowrap rounded bg-black/85 px-1.5 py-0.5 text-[11px]", below ? "top-full mt-1" : "bottom-full mb-1")}
                onPointerDown={(e) => e.stopPropagation()}
                data-label={id}
                data-drawn
              >
                <span className="font-semibold">{textOf(WIDGET_NAMES[id], lang)}</span>
                {draggable && (
                  <>
                    <button type="button" className={small} aria-label={textOf(W.smaller, lang)} title={textOf(W.smaller, lang)} onClick={() => update((s) => changeScale(s, id, -SCALE_STEP, hud, width, height))}>
                      <Minus className="size-3" />
                    </button>
                    <button type="button" className={small} aria-label={textOf(W.larger, lang)} title={textOf(W.larger, lang)} onClick={() => update((s) => changeScale(s, id, SCALE_STEP, hud, width, height))}>
                      <Plus className="size-3" />
                    </button>
                  </>
                )}
                {id === "gold" && (
                  <>
                    <button type="button" className="rounded px-1 hover:bg-white/15" title={textOf(W.linesLessTitle, lang)} onClick={() => update((s) => changeRowGap(s, -1, hud, width, height))}>
                      {textOf(W.linesLess, lang)}
                    </button>
                    <button type="button" className="rounded px-1 hover:bg-white/15" title={textOf(W.linesMoreTitle, lang)} onClick={() => update((s) => changeRowGap(s, 1, hud, width, height))}>
                      {textOf(W.linesMore, lang)}
                    </button>
                  </>
                )}
                {HUD_WIDGETS.includes(id) && !anchored && (
                  <button type="button" className={small} title={textOf(W.snapBack, lang)} aria-label={textOf(W.snapBack, lang)} onClick={() => update((s) => snapBack(s, id))}>
                    <Magnet className="size-3" />
                  </button>
                )}
                <button type="button" className={small} title={textOf(W.hide, lang)} aria-label={textOf(W.hide, lang)} onClick={() => update((s) => setEnabled(s, id, false))}>
                  <EyeOff className="size-3" />
                </button>
              </div>
            </div>
          );
        })}
      {/* Drawn last, over the widgets, and in the upper right quarter where the default layout puts
          none: centred at the top it sat under the objectives widget and its label bar. */}
      <div
        className="absolute z-10 flex -translate-x-1/2 -translate-y-1/2 flex-col items-center gap-2 rounded-lg bg-black/85 px-4 py-3 text-center"
        style={{ top: "14%", left: "75%" }}
        data-placement-banner
        data-drawn
      >
        <p className="text-sm font-bold">{textOf(W.placementTitle, lang)}</p>
        <p className="text-xs text-muted-foreground">{textOf(W.placementHint, lang)}</p>
        <div className="flex flex-wrap justify-center gap-1.5">
          {disabled.map((id) => (
            <button key={id} type="button" className="rounded border border-white/20 px-2 py-0.5 text-xs hover:bg-white/10" onClick={() => update((s) => setEnabled(s, id, true))}>
              {fill(textOf(W.enableWidget, lang), textOf(WIDGET_NAMES[id], lang))}
            </button>
          ))}
          <button type="button" className="rounded bg-primary px-3 py-0.5 text-xs font-semibold text-primary-foreground" onClick={() => setOverlayEdit(false)} data-placement-done>
            {textOf(W.placementDone, lang)}
          </button>
        </div>
      </div>
    </div>
  );
}
