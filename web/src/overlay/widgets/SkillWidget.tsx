import { ChevronDown } from "lucide-react";
import { abilityImage } from "../../shared/images";
import { nextSkill, SKILL_LETTERS } from "../../shared/live/advice";
import { SKILL_PITCH, SKILL_SQUARE } from "../../shared/overlay-geometry";
import type { OverlaySettings } from "../../shared/overlay-settings";
import type { WidgetExtras, WidgetInputs } from "./inputs";

const COLOURS = { mint: "var(--primary)", white: "#f4f4f5", pink: "var(--ice)" } as const;

export function SkillWidget({ settings, inputs, extras }: { settings: OverlaySettings; inputs: WidgetInputs; extras: WidgetExtras }) {
  const next = extras.build ? nextSkill(extras.build.skills, inputs.abilities, inputs.level) : null;
  const framed = inputs.example || extras.editing;
  if (!next && !framed) return null;
  const colour = COLOURS[settings.skill.color];
  const anchored = settings.widgets.skill.auto === true;
  return (
    <div className="relative" style={{ width: SKILL_PITCH * 3 + SKILL_SQUARE, height: SKILL_SQUARE }} data-next-skill={next ?? ""}>
      {SKILL_LETTERS.map((letter, i) => {
        const isNext = letter === next;
        const spell = extras.spells?.[i];
        const level = inputs.abilities?.[letter] ?? 0;
        const empty = anchored && !framed;
        return (
          <div
            key={letter}
            className="absolute top-0 overflow-hidden rounded-md"
            style={{
              left: i * SKILL_PITCH,
              width: SKILL_SQUARE,
              height: SKILL_SQUARE,
              border: isNext ? `3px solid ${colour}` : empty ? undefined : "1px solid rgba(255,255,255,0.35)",
              boxShadow: isNext ? `0 0 10px ${colour}` : undefined,
              background: empty ? "transparent" : `rgba(0,0,0,${isNext ? 1 : 0.6})`,
            }}
          >
            {!empty && (
              <>
                {spell ? (
                  <img src={abilityImage(spell.image)} alt={spell.name} draggable={false} className="size-full object-cover" style={{ opacity: isNext ? 1 : 0.6 }} />
                ) : (
                  <span className="grid size-full place-items-center text-sm font-bold">{letter}</span>
                )}
                <span className="num absolute bottom-0 right-0.5 text-[10px] font-bold">{level ?? 0}</span>
              </>
            )}
          </div>
        );
      })}
      {next && (
        <ChevronDown
          className="absolute -top-5 size-5"
          style={{ left: SKILL_LETTERS.indexOf(next) * SKILL_PITCH + SKILL_SQUARE / 2 - 10, color: colour }}
          data-drawn
        />
      )}
    </div>
  );
}
