// What every overlay widget is drawn from: kept apart from the components so that the one that
// picks a widget by id and the widgets themselves need not import each other.
import type { ChampionList } from "../../shared/site";
import type { OverlaySettings, WidgetId } from "../../shared/overlay-settings";
import type { WidgetExtras, WidgetInputs } from "./inputs";

export interface WidgetViewProps {
  id: WidgetId;
  settings: OverlaySettings;
  inputs: WidgetInputs;
  extras: WidgetExtras;
  champions: ChampionList;
  width: number;
  height: number;
}
