import { Picture } from "../../shared/components/Picture";
import { objectiveIcon } from "../../shared/game-data";
import { clockText, ELDER, type ObjectiveState, type ObjectiveSide } from "../../shared/live/objectives";
import type { OverlaySettings } from "../../shared/overlay-settings";
import { textOf, useLang } from "../../shared/texts";
import { Frame } from "./Frame";
import type { WidgetInputs } from "./inputs";
import { W } from "./texts";

const SOON_S = 90;
const WARN_S = 60;

/** The icon of a dragon of the game's type ("Fire", "Elder" …). */
export function dragonIcon(type: string): string | null {
  if (type === ELDER) return objectiveIcon("elder");
  return objectiveIcon("dragon", `${type.toUpperCase()}_DRAGON`);
}

function Takes({ state, side }: { state: ObjectiveState; side: ObjectiveSide }) {
  const counted = (["grubs", "heralds", "barons"] as const).map((kind) => [kind, state[kind][side]] as const).filter(([, n]) => n > 0);
  const icon = { grubs: "grubs", heralds: "herald", barons: "baron" } as const;
  return (
    <span className="flex flex-wrap items-center gap-0.5" data-takes={side}>
      {state.dragons[side].map((type, i) => (
        <Picture key={i} src={dragonIcon(type) ?? ""} alt={type} className="size-4" />
      ))}
      {counted.map(([kind, n]) => (
        <span key={kind} className="flex items-center">
          <Picture src={objectiveIcon(icon[kind]) ?? ""} alt={kind} className="size-4" />
          {n > 1 && <span className="num text-[10px]">{n}</span>}
        </span>
      ))}
    </span>
  );
}

export function ObjectivesWidget({ settings, inputs }: { settings: OverlaySettings; inputs: WidgetInputs }) {
  const lang = useLang();
  const state = inputs.objectives;
  if (!state) return null;
  const timers = state.timers.filter((t) => settings.objectives.mode === "all" || t.at - inputs.time <= SOON_S);
  return (
    <Frame width={214} title={textOf(W.objectivesTitle, lang)} opacity={settings.opacity}>
      {timers.length === 0 ? (
        <p className="text-muted-foreground">{textOf(W.nothingSoon, lang)}</p>
      ) : (
        <div className="flex flex-wrap gap-3">
          {timers.map((t) => {
            const left = t.at - inputs.time;
            const icon = t.kind === "baron" ? objectiveIcon("baron") : t.kind === "elder" ? objectiveIcon("elder") : objectiveIcon("dragon");
            return (
              <span key={t.kind} className="flex items-center gap-1" data-timer={t.kind}>
                <Picture src={icon ?? ""} alt={t.kind} className="size-5" />
                <span className="num font-semibold" style={left <= WARN_S ? { color: "var(--warning)" } : undefined}>{clockText(left)}</span>
              </span>
            );
          })}
        </div>
      )}
      <div className="mt-1.5 flex items-center justify-between gap-2 border-t border-white/10 pt-1.5">
        <span className="flex items-center gap-1">
          <span className="size-2 rounded-full bg-win" />
          <Takes state={state} side="ally" />
        </span>
        <span className="flex items-center gap-1">
          <Takes state={state} side="enemy" />
          <span className="size-2 rounded-full bg-loss" />
        </span>
      </div>
    </Frame>
  );
}
