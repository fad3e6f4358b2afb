// How the champions view writes rates and counts.
import { formatNumber, type Lang } from "../../shared/texts";
import { fixed, percentSign } from "../player/format";

/** A rate with one decimal and its percent sign: "51,2 %" / "51.2%". */
export function rateText(value: number, lang: Lang): string {
  return fixed(lang, value, 1) + percentSign(lang);
}

/** A change of rate in points: "+0,4" / "−1.2"; empty when there is none. */
export function deltaText(delta: number, lang: Lang): string {
  if (delta === 0) return "";
  return (delta > 0 ? "+" : "−") + fixed(lang, Math.abs(delta), 1);
}

export function countText(value: number, lang: Lang): string {
  return formatNumber(lang, value);
}

/** A rate inside a sentence that writes its own percent sign. */
export function shareText(value: number, lang: Lang): string {
  return formatNumber(lang, value, 1);
}
