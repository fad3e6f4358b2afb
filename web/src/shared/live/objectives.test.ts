import { describe, expect, it } from "vitest";
import { clockText, minimapPlace, minimapTimers, objectiveState, type ObjectiveState } from "./objectives";

// Shaped like the game's all-game-data document, trimmed to the fields read.
const players = [
  { riotId: "Moi#EUW", riotIdGameName: "Moi", summonerName: "Moi#EUW", team: "CHAOS" },
  { riotId: "Ally#EUW", riotIdGameName: "Ally", summonerName: "Ally#EUW", team: "CHAOS" },
  { riotId: "Foe#EUW", riotIdGameName: "Foe", summonerName: "Foe#EUW", team: "ORDER" },
];

function doc(events: object[], gameTime: number, active: object = { riotId: "Moi#EUW", summonerName: "Moi#EUW" }) {
  return { activePlayer: active, allPlayers: players, events: { Events: events }, gameData: { gameTime } };
}

const dragon = (t: number, killer: string, type = "Fire") => ({ EventName: "DragonKill", EventTime: t, KillerName: killer, DragonType: type });

describe("objectiveState", () => {
  it("counts kills by side and sets the next dragon or elder timer", () => {
    const cases: Array<[string, object[], number, Partial<ObjectiveState>]> = [
      ["nothing yet: first dragon at 300", [], 100, { timers: [{ kind: "dragon", at: 300 }] }],
      ["a dragon respawns 300 s later", [dragon(400, "Moi")], 500, { dragons: { ally: ["Fire"], enemy: [] }, timers: [{ kind: "dragon", at: 700 }] }],
      [
        "the fourth non-elder dragon of a side brings the elder at +360",
        [dragon(400, "Foe"), dragon(800, "foe", "Water"), dragon(1200, "Foe#EUW"), dragon(1600, "Foe", "Air")],
        1700,
        { dragons: { ally: [], enemy: ["Fire", "Water", "Fire", "Air"] }, timers: [{ kind: "elder", at: 1960 }] },
      ],
      ["an elder kill brings the elder again", [dragon(2000, "Ally", "Elder")], 2100, { timers: [{ kind: "elder", at: 2360 }] }],
      [
        "a turret's kill counts for no side but still restarts the timer",
        [dragon(400, "Turret_T1_C_05_A", "Earth")],
        450,
        { dragons: { ally: [], enemy: [] }, timers: [{ kind: "dragon", at: 700 }] },
      ],
      [
        "baron, herald and grubs by side; the baron timer at +360",
        [
          { EventName: "BaronKill", EventTime: 1300, KillerName: "Ally" },
          { EventName: "HeraldKill", EventTime: 900, KillerName: "Foe" },
          { EventName: "HordeKill", EventTime: 500, KillerName: "Moi" },
          { EventName: "HordeKill", EventTime: 510, KillerName: "Moi" },
        ],
        1400,
        { barons: { ally: 1, enemy: 0 }, heralds: { ally: 0, enemy: 1 }, grubs: { ally: 2, enemy: 0 }, timers: [{ kind: "baron", at: 1660 }] },
      ],
    ];
    for (const [name, events, time, want] of cases) {
      const got = objectiveState(doc(events, time));
      for (const [field, value] of Object.entries(want)) expect(got[field as keyof ObjectiveState], `${name}: ${field}`).toEqual(value);
    }
  });

  it("keeps a destroyed inhibitor until it respawns", () => {
    const killed = { EventName: "InhibKilled", EventTime: 1000, KillerName: "Moi", InhibKilled: "Barracks_T1_L1" };
    // ORDER's top inhibitor, seen from CHAOS: the enemy's, 50 s left 250 s later.
    expect(objectiveState(doc([killed], 1250)).inhibitors).toEqual([{ side: "enemy", lane: "top", at: 1300 }]);
    const respawned = { EventName: "InhibRespawned", EventTime: 1200, InhibRespawned: "Barracks_T1_L1" };
    expect(objectiveState(doc([respawned, killed], 1250)).inhibitors).toEqual([]);
    // Our own (CHAOS, digit 2), bottom lane.
    const ours = { ...killed, InhibKilled: "Barracks_T2_R1" };
    expect(objectiveState(doc([ours], 1100)).inhibitors).toEqual([{ side: "ally", lane: "bot", at: 1300 }]);
    // Past its respawn second, and a name that is no inhibitor.
    expect(objectiveState(doc([killed], 1300)).inhibitors).toEqual([]);
    expect(objectiveState(doc([{ ...killed, InhibKilled: "Turret_T1_L_03_A" }], 1100)).inhibitors).toEqual([]);
  });

  it("reads a broken or foreign document without failing", () => {
    for (const bad of [null, 42, "x", { events: { Events: "no" } }, { events: { Events: [null, 3, { EventName: 5 }] } }]) {
      expect(objectiveState(bad).timers).toEqual([{ kind: "dragon", at: 300 }]);
    }
    // Without my team nothing is credited to a side and no inhibitor is kept.
    const lost = doc([dragon(400, "Moi"), { EventName: "InhibKilled", EventTime: 400, InhibKilled: "Barracks_T1_C1" }], 450, { riotId: "Nobody#X" });
    const got = objectiveState(lost);
    expect(got.dragons).toEqual({ ally: [], enemy: [] });
    expect(got.inhibitors).toEqual([]);
  });
});

describe("minimapTimers", () => {
  const empty = (time: number) => objectiveState(doc([], time));
  it("shows what spawns next at each place", () => {
    expect(minimapTimers(empty(170), 170)).toEqual([
      { kind: "dragon", place: "dragon", at: 300 },
      { kind: "grubs", place: "baron", at: 480 },
      { kind: "scuttle", place: "scuttleTop", at: 175 },
      { kind: "scuttle", place: "scuttleBot", at: 175 },
    ]);
    expect(minimapTimers(empty(500), 500)).toEqual([{ kind: "herald", place: "baron", at: 900 }]);
    expect(minimapTimers(empty(1000), 1000)).toEqual([{ kind: "baron", place: "baron", at: 1200 }]);
    // Once a baron died, only its own timer shows at the pit.
    const afterBaron = objectiveState(doc([{ EventName: "BaronKill", EventTime: 1250, KillerName: "Foe" }], 1700));
    expect(minimapTimers(afterBaron, 1700)).toEqual([]);
  });

  it("places the pits on the map from its top left", () => {
    const p = minimapPlace("dragon");
    expect(p.x).toBeCloseTo(9866 / 14870);
    expect(p.y).toBeCloseTo(1 - 4414 / 14870);
  });
});

describe("clockText", () => {
  it("rounds up and never goes below zero", () => {
    const cases: Array<[number, string]> = [[0, "0:00"], [59.2, "1:00"], [61, "1:01"], [-5, "0:00"], [605, "10:05"], [Number.NaN, "0:00"]];
    for (const [s, want] of cases) expect(clockText(s), String(s)).toBe(want);
  });
});
