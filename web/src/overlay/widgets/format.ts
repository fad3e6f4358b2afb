// How the widgets write their numbers. Pure.
import { formatNumber, type Lang } from "../../shared/texts";
import type { PaceMeasure } from "../../shared/live/pace";
import { goldGapLevel } from "../../shared/live/advice";

const MINUS = "−";

function signed(lang: Lang, value: number): string {
  const n = Math.round(value);
  const abs = formatNumber(lang, Math.abs(n));
  return n > 0 ? `+${abs}` : n < 0 ? `${MINUS}${abs}` : abs;
}

export function paceValueText(id: PaceMeasure, value: number, lang: Lang): string {
  switch (id) {
    case "laneCs":
      return `≈ ${signed(lang, value)}`;
    case "levelGap":
      return signed(lang, value);
    case "csPerMin":
      return `≈ ${formatNumber(lang, value, 1)}`;
    case "killParticipation":
      return `${formatNumber(lang, value, 0)}${lang === "fr" ? " %" : "%"}`;
    case "goldPerMin":
      return formatNumber(lang, value, 0);
    case "visionPerMin":
    case "kda":
      return formatNumber(lang, value, 2);
    case "deathsPer10":
      return formatNumber(lang, value, 1);
  }
}

/** The reference column; the lane gaps have their own words instead. */
export function paceReferenceText(id: PaceMeasure, reference: number, lang: Lang, versusLane: string): string {
  if (id === "laneCs" || id === "levelGap") return versusLane;
  return formatNumber(lang, reference, id === "goldPerMin" || id === "killParticipation" ? 0 : 1);
}

/** Gold as the scoreboard writes it: thousands with one decimal and "k" from 1,000 on. */
export function goldText(value: number, lang: Lang): string {
  return Math.abs(value) >= 1000 ? `${formatNumber(lang, value / 1000, 1)}k` : formatNumber(lang, value, 0);
}

export interface GapChip {
  text: string;
  /** Chevrons pointing left (towards the left team) or right. */
  chevrons: number;
  towards: "left" | "right" | null;
  tone: "neutral" | "outline" | "filled";
  /** The leading side is mine. */
  mine: boolean;
}

/** A lane's chip, from my side's gap (mine minus the opponent's) and the side of my team on the scoreboard. */
export function gapChip(diff: number | null, mineLeft: boolean, lang: Lang): GapChip {
  if (diff === null) return { text: "?", chevrons: 0, towards: null, tone: "neutral", mine: false };
  const level = goldGapLevel(diff);
  if (level === 0) return { text: "=", chevrons: 0, towards: null, tone: "neutral", mine: false };
  const mine = diff > 0;
  const towards = mine === mineLeft ? "left" : "right";
  return { text: goldText(Math.abs(diff), lang), chevrons: level, towards, tone: level <= 1 ? "neutral" : level === 2 ? "outline" : "filled", mine };
}
