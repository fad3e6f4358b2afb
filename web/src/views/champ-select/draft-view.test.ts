import { describe, expect, it } from "vitest";
import { normaliseDraft } from "../../shared/draft";
import { allySlots, corrected, declaredPosition, draftQuery, laneMap, NO_CORRECTIONS, slotOfLane } from "./draft-view";

const IDS: Record<number, string> = { 103: "Ahri", 86: "Garen", 64: "LeeSin", 238: "Zed", 222: "Jinx" };
const idOf = (k: number) => IDS[k] ?? null;

// Shaped like the client's session: me hovering Ahri at mid, Garen locked top, an empty support.
const DRAFT = normaliseDraft({
  localPlayerCellId: 1,
  myTeam: [
    { cellId: 0, championId: 86, championPickIntent: 0, assignedPosition: "top" },
    { cellId: 1, championId: 0, championPickIntent: 103, assignedPosition: "middle" },
    { cellId: 2, championId: 64, championPickIntent: 0, assignedPosition: "" },
    { cellId: 3, championId: 0, championPickIntent: 0, assignedPosition: "utility" },
  ],
  theirTeam: [{ championId: 238 }, { championId: 222 }],
});
const allies = allySlots(DRAFT, idOf);

describe("lane map without a draft answer", () => {
  it("allies by slot role, enemies to the first free lanes, corrections first", () => {
    expect(laneMap(null, allies, ["Zed", "Jinx"], NO_CORRECTIONS)).toEqual({
      ally: { top: "Garen", mid: "Ahri" },
      enemy: { top: "Zed", jungle: "Jinx" },
    });
    const fixed = { ally: { jungle: "Ahri", top: "Garen" }, enemy: { mid: "Zed" } };
    expect(laneMap(null, allies, ["Zed", "Jinx"], fixed)).toEqual({
      ally: { top: "Garen", jungle: "Ahri" },
      enemy: { mid: "Zed", top: "Jinx" },
    });
    expect(declaredPosition(allies[1], fixed)).toBe("jungle");
    expect(declaredPosition(allies[1], NO_CORRECTIONS)).toBe("mid");
  });

  it("the answer's lanes replace the local rule", () => {
    const answer = { status: "ok", lanes: [{ role: "jungle", ally: "LeeSin", enemy: "Zed" }, { role: "bogus", ally: "Garen" }] };
    expect(laneMap(answer, allies, ["Zed"], NO_CORRECTIONS)).toEqual({ ally: { jungle: "LeeSin" }, enemy: { jungle: "Zed" } });
  });

  it("an empty lane shows the pick-less ally assigned there", () => {
    expect(slotOfLane(allies, "support", undefined)?.ally).toBe(3);
    expect(slotOfLane(allies, "mid", "Ahri")?.isMe).toBe(true);
  });
});

describe("drops", () => {
  const shown = laneMap(null, allies, ["Zed", "Jinx"], NO_CORRECTIONS);
  it.each([
    ["onto another ally swaps", "ally", "Ahri", "top", { ally: { top: "Ahri", mid: "Garen" }, enemy: null }],
    ["onto an empty lane moves", "enemy", "Zed", "adc", { ally: null, enemy: { adc: "Zed", jungle: "Jinx" } }],
  ] as const)("%s", (_, side, champion, position, expected) => {
    expect(corrected(NO_CORRECTIONS, shown, side, champion, position)).toEqual(expected);
  });
  it("onto its own lane changes nothing", () => {
    expect(corrected(NO_CORRECTIONS, shown, "ally", "Ahri", "mid")).toBe(NO_CORRECTIONS);
  });
});

describe("draftQuery", () => {
  it("champions with their corrected or slot position, role and counter", () => {
    expect(draftQuery(allies, ["Zed", "Jinx"], { ally: null, enemy: { adc: "Jinx" } }, "mid", 2)).toEqual({
      allies: "Garen:top,Ahri:mid,LeeSin:", ennemis: "Zed:,Jinx:adc", role: "mid", v: "2",
    });
    expect(draftQuery([], [], NO_CORRECTIONS, null, 0)).toBeNull();
    expect(draftQuery([], ["Zed"], NO_CORRECTIONS, null, 0)).toEqual({ allies: "", ennemis: "Zed:" });
  });
});
