import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { defaultOverlaySettings, GAME_WIDGETS } from "../../shared/overlay-settings";
import { DRAWN_SELECTOR } from "../use-hot-rects";
import { defaultInputs, readWidgetInputs, type WidgetExtras } from "./inputs";
import { WidgetView } from "./WidgetView";

const champions = { byKey: () => null, name: (id: string) => id, all: [] };
const extras: WidgetExtras = {
  build: { order: [1055, 3031], starts: [1055], skills: ["Q", "W", "E"], priority: [], spells: null, runes: null, games: 10, fallback: false, borrowed: [] },
  spells: null, itemName: () => "", hud: null, myTeam: "ORDER", editing: true, forms: { players: {}, loading: false },
};

describe("widget inputs from storage", () => {
  it("reads any stored shape into inputs every widget can draw", () => {
    const broken = [
      null, "x", [], { values: "x", history: "x", objectives: 5, laneGold: { lanes: "x" }, abilities: [], owned: "1" },
      { objectives: { dragons: 3, timers: [{ kind: "nope", at: 1 }, { kind: "baron", at: "x" }], inhibitors: [null] }, laneGold: { lanes: [null, { diff: "x" }] }, level: -3 },
    ];
    const settings = defaultOverlaySettings();
    for (const raw of broken) {
      const inputs = readWidgetInputs(raw);
      expect(inputs.level).toBeGreaterThanOrEqual(1);
      for (const id of GAME_WIDGETS) {
        expect(() => render(<WidgetView id={id} settings={settings} inputs={inputs} extras={extras} champions={champions} width={1920} height={1080} />), `${id} ${JSON.stringify(raw)}`).not.toThrow();
      }
    }
    const good = { ...defaultInputs(), values: { csPerMin: 7.5 }, time: 700, abilities: { Q: 1, W: null, E: 0, R: 0 }, example: true };
    expect(readWidgetInputs(JSON.parse(JSON.stringify(good)))).toEqual(good);
  });
});

describe("what a widget draws out of its box", () => {
  it("counts the next skill's mark above the skill squares among what the overlay draws", () => {
    const inputs = { ...defaultInputs(), level: 1, abilities: { Q: 0, W: 0, E: 0, R: 0 } };
    const { container } = render(
      <div data-widget="skill">
        <WidgetView id="skill" settings={defaultOverlaySettings()} inputs={inputs} extras={{ ...extras, editing: false }} champions={champions} width={1920} height={1080} />
      </div>,
    );
    const mark = container.querySelector("svg");
    expect(mark, "no next skill mark").not.toBeNull();
    expect([...container.querySelectorAll(DRAWN_SELECTOR)].includes(mark!)).toBe(true);
  });
});
