import type { CSSProperties } from "react";
import { cn } from "../cn";
import { ringFill, scoreBand, type BandColour } from "../scores";
import { translateText, useLang } from "../texts";

const BAND_TEXT: Record<BandColour, string> = {
  loss: "text-loss",
  "tier-c": "text-tier-c",
  win: "text-win",
  primary: "text-primary",
  "tier-s": "text-tier-s",
};

const SIZE = 36;

/** A HALVO score in its band's colour: an arc filled to the score, the rounded score inside. */
export function ScoreRing({ score, stroke = 3, className }: { score: number; stroke?: number; className?: string }) {
  const band = scoreBand(score);
  const lang = useLang();
  const radius = (SIZE - stroke) / 2;
  const circle = 2 * Math.PI * radius;
  const filled = ringFill(score) * circle;
  return (
    <span
      title={translateText(band.label, lang)}
      data-score-band={band.colour}
      className={cn("relative inline-grid size-9 shrink-0 place-items-center", BAND_TEXT[band.colour], className)}
    >
      <svg viewBox={`0 0 ${SIZE} ${SIZE}`} className="absolute inset-0 size-full -rotate-90" aria-hidden="true">
        <circle cx={SIZE / 2} cy={SIZE / 2} r={radius} fill="none" stroke="var(--surface-3)" strokeWidth={stroke} />
        <circle
          cx={SIZE / 2}
          cy={SIZE / 2}
          r={radius}
          fill="none"
          stroke="currentColor"
          strokeWidth={stroke}
          strokeLinecap="round"
          strokeDasharray={`${filled.toFixed(2)} ${circle.toFixed(2)}`}
          className="score-arc"
          style={{ "--arc": filled.toFixed(2) } as CSSProperties}
        />
      </svg>
      <span className="num relative text-xs font-semibold">{Number.isFinite(score) ? Math.round(score) : "—"}</span>
    </span>
  );
}
