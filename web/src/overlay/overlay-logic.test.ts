import { describe, expect, it } from "vitest";
import { deviceRect, gameStarted, hoveredWidget, loadingPhase, myTeamOf, overlayContext, withinShown, type Rect } from "./overlay-logic";
import { gapChip, goldText, paceReferenceText, paceValueText } from "./widgets/format";

const answer = (time: number, started = false) => ({
  events: { Events: started ? [{ EventName: "GameStart", EventTime: 0.03 }] : [] },
  gameData: { gameTime: time },
});

describe("loading phase and context", () => {
  it("waits for the game's start, then a failed poll keeps the game once reached", () => {
    const cases: Array<[string, boolean, unknown, boolean, boolean, boolean]> = [
      ["not live", false, null, false, false, false],
      ["no answer yet", true, null, false, false, true],
      ["2 s without a start event", true, answer(2), false, false, true],
      ["3 s without a start event", true, answer(3), false, false, false],
      ["2.5 s rounds to 3", true, answer(2.5), false, false, false],
      ["a start event at 1 s", true, answer(1, true), false, false, false],
      ["a failed poll before the game was reached", true, answer(30, true), true, false, true],
      ["a failed poll once the game was reached keeps the game", true, answer(30, true), true, true, false],
      ["reached but the answer is the loading screen's", true, answer(1), false, true, true],
    ];
    for (const [name, live, raw, failed, reached, want] of cases) expect(loadingPhase(live, raw, failed, reached), name).toBe(want);
    expect(gameStarted("x")).toBe(false);
    expect(overlayContext(true, "loading", false)).toBe("loading");
    expect(overlayContext(true, "other", true)).toBe("game");
    expect(overlayContext(false, "loading", false)).toBe("game");
    expect(overlayContext(false, null, true)).toBe("loading");
  });

  it("reads my team from the game, ORDER unless the game says CHAOS", () => {
    const doc = (team: string) => ({ activePlayer: { riotId: "A#1" }, allPlayers: [{ riotId: "A#1", team }] });
    expect([myTeamOf(doc("CHAOS")), myTeamOf(doc("ORDER")), myTeamOf(doc("?")), myTeamOf(null)]).toEqual(["CHAOS", "ORDER", "ORDER", "ORDER"]);
  });
});

describe("rectangles and hovering", () => {
  it("turns CSS rectangles into device pixels, rounded", () => {
    expect(deviceRect({ left: 100, top: 50, width: 60, height: 20 }, 1.5)).toEqual([150, 75, 90, 30]);
    expect(deviceRect({ left: 10.4, top: 0.5, width: 3, height: 3 }, 0)).toEqual([10, 1, 3, 3]);
    expect(deviceRect({ left: 1, top: 1, width: 1, height: 1 }, Number.NaN)).toEqual([1, 1, 1, 1]);
  });
  it("prefers the grabbed widget, else the watched one under the cursor", () => {
    expect(hoveredWidget("gold", 0, ["pace"])).toBe("gold");
    expect(hoveredWidget(null, 1, ["pace", "shop"])).toBe("shop");
    expect(hoveredWidget(null, -1, ["pace"])).toBeNull();
    expect(hoveredWidget(null, 5, ["pace"])).toBeNull();
  });
  it("cuts a rectangle to what of it is already shown, keeping one box per rectangle", () => {
    const sheet: Rect = [0, 0, 1920, 1080];
    const cases: Array<[string, Rect, Rect[], Rect]> = [
      ["inside what is shown", [100, 100, 50, 50], [sheet], [100, 100, 50, 50]],
      ["a widget grown past its old box", [100, 100, 300, 200], [[100, 120, 200, 180]], [100, 120, 200, 180]],
      ["nothing shown yet", [100, 100, 50, 50], [], [100, 100, 0, 0]],
      ["beside what is shown", [500, 100, 50, 50], [[100, 100, 50, 50]], [500, 100, 0, 0]],
      ["over two boxes shown", [0, 0, 100, 20], [[0, 0, 10, 10], [50, 5, 10, 10]], [0, 0, 60, 15]],
      ["touching a shown box only along an edge", [10, 0, 10, 10], [[0, 0, 10, 10]], [10, 0, 0, 0]],
    ];
    for (const [name, r, shown, expected] of cases) expect(withinShown(r, shown), name).toEqual(expected);
  });
});

describe("widget numbers", () => {
  it("writes the pace values and references in the page language", () => {
    const cases: Array<[Parameters<typeof paceValueText>[0], number, "fr" | "en", string]> = [
      ["laneCs", 12.4, "fr", "≈ +12"],
      ["laneCs", -3, "en", "≈ −3"],
      ["levelGap", 0, "fr", "0"],
      ["csPerMin", 7.25, "fr", "≈ 7,3"],
      ["killParticipation", 56.4, "fr", "56 %"],
      ["killParticipation", 56.4, "en", "56%"],
      ["goldPerMin", 1234.6, "en", "1,235"],
      ["kda", 3, "en", "3"],
      ["visionPerMin", 1.256, "en", "1.26"],
      ["deathsPer10", 1.25, "en", "1.3"],
    ];
    for (const [id, value, lang, want] of cases) expect(paceValueText(id, value, lang), `${id} ${value} ${lang}`).toBe(want);
    expect(paceReferenceText("levelGap", 3, "fr", "vs lui")).toBe("vs lui");
    expect(paceReferenceText("goldPerMin", 425.4, "en", "")).toBe("425");
    expect(paceReferenceText("csPerMin", 7.04, "en", "")).toBe("7");
  });
  it("writes gold gaps with their chevrons towards the leading side", () => {
    expect(goldText(15230, "en")).toBe("15.2k");
    expect(goldText(950, "en")).toBe("950");
    const cases: Array<[number | null, boolean, Partial<ReturnType<typeof gapChip>>]> = [
      [null, true, { text: "?", chevrons: 0 }],
      [0.5, true, { text: "=", chevrons: 0 }],
      [200, true, { text: "200", chevrons: 1, towards: "left", tone: "neutral" }],
      [-500, true, { text: "500", chevrons: 2, towards: "right", tone: "outline", mine: false }],
      [1500, false, { text: "1.5k", chevrons: 3, towards: "right", tone: "filled", mine: true }],
    ];
    for (const [diff, mineLeft, want] of cases) expect(gapChip(diff, mineLeft, "en"), String(diff)).toMatchObject(want);
  });
});
