// One overlay widget's drawing, by id. The overlay page and the overlay
// settings view's preview both draw through it.
import { minimapRect } from "../../shared/overlay-geometry";
import { LoadingWidget } from "../../shared/loading/LoadingWidget";
import { GoalWidget } from "./GoalWidget";
import { GoldWidget } from "./GoldWidget";
import { MinimapWidget } from "./MinimapWidget";
import { ObjectivesWidget } from "./ObjectivesWidget";
import { PaceWidget } from "./PaceWidget";
import { ScoutWidget } from "./ScoutWidget";
import { ShopWidget } from "./ShopWidget";
import { SkillWidget } from "./SkillWidget";
import type { WidgetViewProps } from "./widget-props";

export function WidgetView(props: WidgetViewProps) {
  const { id, settings, inputs, extras } = props;
  switch (id) {
    case "pace":
      return <PaceWidget settings={settings} inputs={inputs} />;
    case "goal":
      return <GoalWidget settings={settings} inputs={inputs} />;
    case "objectives":
      return <ObjectivesWidget settings={settings} inputs={inputs} />;
    case "shop":
      return <ShopWidget settings={settings} inputs={inputs} extras={extras} />;
    case "skill":
      return <SkillWidget settings={settings} inputs={inputs} extras={extras} />;
    case "gold":
      return <GoldWidget settings={settings} inputs={inputs} extras={extras} />;
    case "minimap":
      return <MinimapWidget inputs={inputs} extras={extras} sizePx={minimapRect(settings.minimap, extras.hud, props.width, props.height).h * props.height} />;
    case "scout":
      return <ScoutWidget {...props} />;
    case "loading":
      return <LoadingWidget inputs={inputs} extras={extras} champions={props.champions} width={props.width} height={props.height} opacity={settings.opacity} />;
    default:
      return null;
  }
}
