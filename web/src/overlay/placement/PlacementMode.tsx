// The editing layer of the overlay: every enabled widget drawn where it goes,
// dragged by hand, scaled, hidden or put back on the game's HUD.
import { useLayoutEffect, useRef, useState } from "react";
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
import { placeLabels, type LabelCase, type LabelPlace } from "./label-place";
import { changeRowGap, changeScale, DRAGGABLE_ATTR, SCALE_STEP, setEnabled, snapBack, usePlacementDrag } from "./use-placement-drag";

/** Below this distance from the top, a widget's label bar goes under it until the bars are measured. */
const LABEL_ROOM_PX = 34;
/** The bar's distance from its widget before scaling (mt-1 / mb-1). */
const LABEL_GAP_PX = 4;
const LABEL_CLASSES: Record<LabelPlace, string> = {
  above: "bottom-full left-0 mb-1",
  below: "top-full left-0 mt-1",
  aboveRight: "bottom-full right-0 mb-1",
  belowRight: "top-full right-0 mt-1",
  inside: "top-0 left-0",
};

/** Each bar's place from the widgets' and the bars' boxes as drawn, measured after every drawing. */
function useLabelPlaces(container: React.RefObject<HTMLDivElement | null>, width: number, height: number): Partial<Record<WidgetId, LabelPlace>> {
  const [places, setPlaces] = useState<Partial<Record<WidgetId, LabelPlace>>>({});
  useLayoutEffect(() => {
    const root = container.current;
    if (!root) return;
    const ids: WidgetId[] = [];
    const cases: LabelCase[] = [];
    let gap = LABEL_GAP_PX;
    for (const label of root.querySelectorAll<HTMLElement>("[data-label]")) {
      const frame = label.parentElement?.querySelector<HTMLElement>("[data-frame]");
      if (!frame) continue;
      const f = frame.getBoundingClientRect();
      const l = label.getBoundingClientRect();
      if (label.offsetHeight > 0 && l.height > 0) gap = (LABEL_GAP_PX * l.height) / label.offsetHeight;
      ids.push(label.getAttribute("data-label") as WidgetId);
      cases.push({ widget: { x: f.left, y: f.top, w: f.width, h: f.height }, label: { w: l.width, h: l.height } });
    }
    const found = placeLabels(cases, { w: width, h: height }, gap);
    const next = Object.fromEntries(ids.map((id, i) => [id, found[i]])) as Partial<Record<WidgetId, LabelPlace>>;
    setPlaces((previous) => (JSON.stringify(previous) === JSON.stringify(next) ? previous : next));
  });
  return places;
}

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
  const labelPlaces = useLabelPlaces(container, width, height);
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
                data-frame
                data-drawn
              >
                <WidgetView id={id} settings={shown} inputs={inputs} extras={{ ...extras, editing: true }} champions={champions} width={width} height={height} />
              </div>
              <div
                className={cn("absolute flex items-center gap-1 whitespace-nowrap rounded bg-black/85 px-1.5 py-0.5 text-[11px]", LABEL_CLASSES[labelPlaces[id] ?? (below ? "below" : "above")])}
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
