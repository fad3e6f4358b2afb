import { describe, expect, it } from "vitest";
import { minimapPlace, type MinimapPlace } from "../../shared/live/objectives";
import { minimapRect } from "../../shared/overlay-geometry";
import { boxesMeet, iconBox, labelBox, layoutMinimapTimers, type PixelBox } from "./minimap-layout";

// Every timer at once, each with the widest clock it can show (the baron's
// first spawn is 20 minutes away).
const TIMERS: { place: MinimapPlace; text: string }[] = [
  { place: "dragon", text: "5:00" },
  { place: "baron", text: "20:00" },
  { place: "scuttleTop", text: "2:55" },
  { place: "scuttleBot", text: "2:55" },
];

// The minimap's side in pixels: following the game's own scale (0 to 3) or set
// by hand (12 % to 50 % of the screen's height), on the screens people play on.
const SCREENS = [720, 900, 1080, 1440, 2160];
const SIZES: { name: string; px: number }[] = SCREENS.flatMap((H) => {
  const W = Math.round((H * 16) / 9);
  const auto = [0, 1, 2, 3].map((scale) => ({ name: `${H}p game scale ${scale}`, px: minimapRect({ auto: true, side: "right", size: 0.35 }, { minimapScale: scale } as never, W, H).h * H }));
  const byHand = [0.12, 0.35, 0.5].map((size) => ({ name: `${H}p ${size * 100} %`, px: minimapRect({ auto: false, side: "right", size }, null, W, H).h * H }));
  return [...auto, ...byHand];
});

function placeAll(px: number) {
  return layoutMinimapTimers(
    TIMERS.map((t) => ({ ...minimapPlace(t.place), text: t.text })),
    px,
  );
}

function drawnBoxes(px: number): { what: string; box: PixelBox }[] {
  const placed = placeAll(px);
  return placed.flatMap((p, i) => [
    { what: `${TIMERS[i].place} icon`, box: iconBox(p) },
    { what: `${TIMERS[i].place} clock`, box: labelBox(p, TIMERS[i].text) },
  ]);
}

describe("minimap timers' layout", () => {
  it("covers the sizes from the smallest to the largest minimap", () => {
    const px = SIZES.map((s) => s.px);
    expect(Math.min(...px)).toBeLessThan(90);
    expect(Math.max(...px)).toBeGreaterThan(1000);
  });

  it.each(SIZES)("draws no icon or clock over another at $name", ({ px }) => {
    const boxes = drawnBoxes(px);
    const meeting: string[] = [];
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        if (boxesMeet(boxes[i].box, boxes[j].box)) meeting.push(`${boxes[i].what} / ${boxes[j].what}`);
      }
    }
    expect(meeting).toEqual([]);
  });

  it.each(SIZES)("keeps every icon near its camp at $name", ({ px }) => {
    const placed = placeAll(px);
    placed.forEach((p, i) => {
      const at = minimapPlace(TIMERS[i].place);
      expect(Math.hypot(p.cx - at.x * px, p.cy - at.y * px)).toBeLessThanOrEqual(p.icon);
    });
  });

  it("puts the crab's clock away from the dragon's icon and the dragon's away from the crab", () => {
    const placed = placeAll(378);
    const dragon = placed[0];
    const crab = placed[3];
    expect(boxesMeet(labelBox(crab, "2:55"), iconBox(dragon))).toBe(false);
    expect(crab.cy).toBeLessThan(dragon.cy);
    expect([crab.side, dragon.side]).toEqual(["above", "below"]);
  });
});
