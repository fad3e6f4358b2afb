import type { OverlaySettings } from "../../shared/overlay-settings";
import { textOf, useLang } from "../../shared/texts";
import { Frame } from "./Frame";
import type { WidgetInputs } from "./inputs";
import { W } from "./texts";

export function GoalWidget({ settings, inputs }: { settings: OverlaySettings; inputs: WidgetInputs }) {
  const lang = useLang();
  return (
    <Frame width={300} title={textOf(W.goalTitle, lang)} opacity={settings.opacity}>
      {inputs.goal ? <p className="text-sm">{inputs.goal}</p> : <p className="text-muted-foreground">{textOf(W.noGoal, lang)}</p>}
    </Frame>
  );
}
