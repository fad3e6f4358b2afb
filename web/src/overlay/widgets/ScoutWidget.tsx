// The players sheet drawn over the game as a widget: scaled to leave room
// around it, its top at 7 % of the height, and hot so the mouse reaches it.
import { PlayersSheet } from "../../shared/sheet/PlayersSheet";
import { SHEET_HEIGHT, SHEET_WIDTH, scoutScale } from "../../shared/sheet/card-model";
import type { WidgetViewProps } from "./widget-props";

export const SCOUT_TOP = 0.07;

export function ScoutWidget({ settings, inputs, extras, champions, width, height }: WidgetViewProps) {
  const scale = scoutScale(width, height);
  return (
    <div
      data-hot
      data-scout-widget
      className="absolute left-1/2"
      style={{ top: height * SCOUT_TOP, width: SHEET_WIDTH, height: SHEET_HEIGHT, transform: `translateX(-50%) scale(${scale})`, transformOrigin: "top center" }}
    >
      <PlayersSheet
        rows={inputs.scout}
        forms={extras.forms.players}
        formsLoading={extras.forms.loading}
        champions={champions}
        estimate={inputs.scoutEstimate}
        build={extras.build}
        myChampion={inputs.champion}
        myRole={inputs.role}
        opacity={settings.opacity}
      />
    </div>
  );
}
