// Where placement mode puts a widget's label bar: above its widget as long
// as that covers no other widget, else the first other side that covers
// none. On a 720-pixel screen the shop's bar above it hid the pace widget's
// last line. Pure, on boxes measured on screen.
import { boxesMeet, type PixelBox } from "../widgets/minimap-layout";

export type LabelPlace = "above" | "below" | "aboveRight" | "belowRight" | "inside";
const TRIED: readonly LabelPlace[] = ["above", "below", "aboveRight", "belowRight"];

export function labelBoxAt(place: LabelPlace, widget: PixelBox, label: { w: number; h: number }, gap: number): PixelBox {
  const left = widget.x;
  const right = widget.x + widget.w - label.w;
  const above = widget.y - gap - label.h;
  const below = widget.y + widget.h + gap;
  switch (place) {
    case "above":
      return { x: left, y: above, w: label.w, h: label.h };
    case "below":
      return { x: left, y: below, w: label.w, h: label.h };
    case "aboveRight":
      return { x: right, y: above, w: label.w, h: label.h };
    case "belowRight":
      return { x: right, y: below, w: label.w, h: label.h };
    case "inside":
      return { x: left, y: widget.y, w: label.w, h: label.h };
  }
}

export interface LabelCase {
  widget: PixelBox;
  label: { w: number; h: number };
}

/**
 * For each widget, in order, the first place whose bar stays on the screen and
 * meets no other widget and no bar placed before it; over its own widget's top
 * when every side is taken, which covers no other.
 */
export function placeLabels(cases: readonly LabelCase[], screen: { w: number; h: number }, gap: number): LabelPlace[] {
  const taken: PixelBox[] = [];
  return cases.map((c, i) => {
    const others = cases.filter((_, j) => j !== i).map((o) => o.widget);
    const fits = (b: PixelBox) =>
      b.x >= 0 && b.y >= 0 && b.x + b.w <= screen.w && b.y + b.h <= screen.h && !others.some((o) => boxesMeet(b, o)) && !taken.some((t) => boxesMeet(b, t));
    const place = TRIED.find((p) => fits(labelBoxAt(p, c.widget, c.label, gap))) ?? "inside";
    taken.push(labelBoxAt(place, c.widget, c.label, gap));
    return place;
  });
}
