// Labels of positions and axes in the interface language.
import { positionLabel } from "../../shared/game-data";
import type { AxisScore } from "../../shared/match-list";
import { AXES, axisLabel } from "../../shared/scores";
import { translateText, type Lang } from "../../shared/texts";

/** The position's label, translated; an unknown role shows its identifier. */
export function roleLabel(role: string, lang: Lang): string {
  return translateText(positionLabel(role), lang);
}

/** An axis's label, translated: the catalogue's when it knows the id, else the site's. */
export function axisName(axis: AxisScore, lang: Lang): string {
  const known = AXES.some((a) => a.id === axis.id);
  return translateText(known ? axisLabel(axis.id) : axis.label || axis.id, lang);
}
