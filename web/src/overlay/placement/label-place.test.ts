import { describe, expect, it } from "vitest";
import { widgetStyle } from "../../shared/overlay-geometry";
import { defaultOverlaySettings, type WidgetId } from "../../shared/overlay-settings";
import { boxesMeet, type PixelBox } from "../widgets/minimap-layout";
import { labelBoxAt, placeLabels, type LabelCase } from "./label-place";

// Widgets' sizes at 1,080 pixels high, about as drawn with every line shown; the
// pace widget reaches down to just above the shop's top, as its longest
// content does on a 720-pixel screen, where the small texts' floor makes it taller.
const SIZES: Partial<Record<WidgetId, [number, number]>> = {
  objectives: [230, 44],
  shop: [240, 120],
  skill: [300, 64],
  gold: [150, 380],
};
const LABEL: Partial<Record<WidgetId, number>> = { pace: 150, objectives: 170, shop: 130, skill: 170, gold: 290, minimap: 190 };
const LABEL_HIGH = 24;
const GAP = 4;
const SCREENS: [number, number][] = [[1280, 720], [1366, 768], [1600, 900], [1920, 1080], [2560, 1440], [3840, 2160]];

function defaultCases(W: number, H: number): { ids: WidgetId[]; cases: LabelCase[] } {
  const settings = defaultOverlaySettings();
  const ids = (["pace", "objectives", "shop", "skill", "gold", "minimap"] as WidgetId[]).filter((id) => settings.widgets[id].enabled);
  const boxes = new Map<WidgetId, PixelBox & { scale: number }>();
  for (const id of ids) {
    const s = widgetStyle(id, settings, null, W, H);
    const scale = Number(/scale\(([^)]+)\)/.exec(s.transform ?? "")?.[1] ?? 1);
    const [w, h] = SIZES[id] ?? [s.width ?? 0, s.height ?? 0];
    boxes.set(id, { x: s.left, y: s.top, w: s.width ?? w * scale, h: s.height ?? h * scale, scale });
  }
  const shop = boxes.get("shop")!;
  const pace = boxes.get("pace")!;
  pace.w = 210 * pace.scale;
  pace.h = shop.y - pace.y - 3;
  const cases = ids.map((id) => {
    const b = boxes.get(id)!;
    const scale = id === "minimap" ? H / 1080 : b.scale;
    return { widget: b, label: { w: LABEL[id]! * scale, h: LABEL_HIGH * scale } };
  });
  return { ids, cases };
}

describe("placement mode's label bars", () => {
  it.each(SCREENS)("cover no other widget nor each other at %i×%i", (W, H) => {
    const { ids, cases } = defaultCases(W, H);
    const places = placeLabels(cases, { w: W, h: H }, GAP);
    const bars = places.map((p, i) => labelBoxAt(p, cases[i].widget, cases[i].label, GAP));
    const meeting: string[] = [];
    bars.forEach((bar, i) => {
      cases.forEach((c, j) => {
        if (i !== j && boxesMeet(bar, c.widget)) meeting.push(`${ids[i]}'s bar over ${ids[j]}`);
        if (j > i && boxesMeet(bar, bars[j])) meeting.push(`${ids[i]}'s bar over ${ids[j]}'s`);
      });
      expect(bar.y).toBeGreaterThanOrEqual(0);
      expect(bar.y + bar.h).toBeLessThanOrEqual(H);
    });
    expect(meeting).toEqual([]);
  });

  it("moves the shop's bar off the pace widget on a 720-pixel screen, and leaves bars with room above where they were", () => {
    const { ids, cases } = defaultCases(1280, 720);
    const places = placeLabels(cases, { w: 1280, h: 720 }, GAP);
    const shop = ids.indexOf("shop");
    expect(boxesMeet(labelBoxAt("above", cases[shop].widget, cases[shop].label, GAP), cases[ids.indexOf("pace")].widget)).toBe(true);
    expect(places[shop]).not.toBe("above");
    expect(places[ids.indexOf("pace")]).toBe("above");
  });

  it("puts a bar over its own widget when every side covers another", () => {
    const one: PixelBox = { x: 100, y: 100, w: 100, h: 50 };
    const around: LabelCase[] = [
      { x: 100, y: 40, w: 100, h: 58 },
      { x: 100, y: 152, w: 100, h: 58 },
    ].map((widget) => ({ widget, label: { w: 10, h: 10 } }));
    expect(placeLabels([{ widget: one, label: { w: 80, h: 20 } }, ...around], { w: 400, h: 400 }, 4)[0]).toBe("inside");
  });
});
