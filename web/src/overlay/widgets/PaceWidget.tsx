import { ArrowDown, ArrowUp, Minus } from "lucide-react";
import { TrendCurve } from "../../shared/components/Charts";
import { isPosition } from "../../shared/lanes";
import { comparisonRank, paceComparisons, paceSeries, paceTrend, type PaceComparison } from "../../shared/live/pace";
import type { OverlaySettings } from "../../shared/overlay-settings";
import { isProvisional, PROVISIONAL_MARK, referenceFor } from "../../shared/scores";
import { fill, textOf, translateRank, useLang } from "../../shared/texts";
import { paceReferenceText, paceValueText } from "./format";
import { Frame } from "./Frame";
import type { WidgetInputs } from "./inputs";
import { PACE_LABELS, W } from "./texts";

function Indicator({ line, inputs, mode }: { line: PaceComparison; inputs: WidgetInputs; mode: "trend" | "arrow" }) {
  const colour = line.good ? "var(--primary)" : "var(--ice)";
  if (mode === "trend") {
    const series = paceSeries(inputs.history, line.id);
    if (series.length < 2) return <span className="block h-px w-10 bg-white/30" data-indicator="flat" />;
    return <TrendCurve values={series} className="h-4 w-10" color={colour} />;
  }
  const trend = paceTrend(inputs.history, line.id, line.value, inputs.time);
  if (trend === "flat") return <Minus className="size-3.5 text-muted-foreground" data-indicator="flat" />;
  const better = line.id === "deathsPer10" ? trend === "down" : trend === "up";
  const Arrow = trend === "up" ? ArrowUp : ArrowDown;
  return <Arrow className="size-3.5" style={{ color: better ? "var(--primary)" : "var(--ice)" }} data-indicator={trend} />;
}

export function PaceWidget({ settings, inputs }: { settings: OverlaySettings; inputs: WidgetInputs }) {
  const lang = useLang();
  const rank = comparisonRank(inputs.rank, settings.pace.compare);
  const role = isPosition(inputs.role) ? inputs.role : "mid";
  const reference = referenceFor(rank, role);
  const lines = paceComparisons(inputs.values, reference, settings.pace.lines);
  const aside = fill(textOf(W.versus, lang), translateRank(rank, lang)) + (isProvisional(reference) ? PROVISIONAL_MARK : "");
  return (
    // The panel widens to its longest label ("Sbires face à lui") rather than cutting it.
    <Frame width={236} grow title={textOf(W.paceTitle, lang)} aside={aside} header={settings.pace.header} opacity={settings.opacity}>
      <div className="space-y-0.5">
        {lines.map((line) => (
          <div key={line.id} className="grid grid-cols-[1fr_auto_auto_2.5rem] items-center gap-2" data-pace-line={line.id}>
            <span className="whitespace-nowrap text-muted-foreground" data-pace-label>{textOf(PACE_LABELS[line.id], lang)}</span>
            <span className="num font-semibold" style={{ color: line.good ? "var(--primary)" : "var(--ice)" }}>{paceValueText(line.id, line.value, lang)}</span>
            <span className="num text-[10px] text-muted-foreground">{paceReferenceText(line.id, line.reference, lang, textOf(W.versusLane, lang))}</span>
            <span className="flex justify-end"><Indicator line={line} inputs={inputs} mode={settings.pace.indicator} /></span>
          </div>
        ))}
      </div>
      {inputs.waiting && <p className="mt-1 text-[10px] text-muted-foreground">{textOf(W.paceWaiting, lang)}</p>}
    </Frame>
  );
}
