import { renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { overlayPlayerOf, useOverlayPlayerRecord } from "./overlay-player";
import type { PlayerRef } from "../shared/storage";

const ALICE: PlayerRef = { riotId: "Alice#EUW", region: "euw" };
const KEY = "halvo-app:overlay-joueur";

let n = 0;
const game = (champ: string, role: string) => ({ id: `EUW1_${++n}`, champ, role, endedAt: 1_700_000_000_000 - n * 3_600_000 });

beforeEach(() => localStorage.clear());

describe("overlay player record", () => {
  it.each([
    ["no data", null, "Or"],
    ["a profile without rank", { status: "ok", profile: { name: "Alice", rank: "" }, matches: [] }, "Or"],
    ["a ranked profile", { status: "ok", profile: { name: "Alice", rank: "Diamant" }, matches: [] }, "Diamant"],
  ])("with %s the rank is %s", (_, data, rank) => {
    expect(overlayPlayerOf(ALICE, data)).toEqual({ region: "euw", riotId: "Alice#EUW", rank, role: null, pool: [] });
  });

  it("takes the role met first on a tie, and orders the pool by games, then by games at its role", () => {
    const matches = [
      game("Ahri", "mid"), game("Jinx", "adc"), game("Jinx", "adc"), game("Ahri", "top"),
      game("Lux", "support"), game("Lux", "mid"), game("Lux", "mid"), game("Ahri", "mid"), game("Jinx", "adc"),
    ];
    const record = overlayPlayerOf(ALICE, { status: "ok", matches });
    // mid 4, adc 3: mid; with one more adc game, the tie goes to mid, met first
    expect(record.role).toBe("mid");
    expect(overlayPlayerOf(ALICE, { matches: [...matches, game("Jinx", "adc")] }).role).toBe("mid");
    expect(record.pool).toEqual([
      { champion: "Jinx", role: "adc", games: 3 },
      { champion: "Ahri", role: "mid", games: 3 },
      { champion: "Lux", role: "mid", games: 3 },
    ]);
  });

  it("keeps ten champions in the pool", () => {
    const champs = ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"];
    const record = overlayPlayerOf(ALICE, { matches: champs.map((c) => game(c, "top")) });
    expect(record.pool.map((e) => e.champion)).toEqual(champs.slice(0, 10));
  });

  it("is written for the followed player and kept when there is none", () => {
    const data = { status: "ok", profile: { rank: "Émeraude" }, matches: [game("Ahri", "mid")] };
    const hook = renderHook(({ player, d }) => useOverlayPlayerRecord(player, d), {
      initialProps: { player: ALICE as PlayerRef | null, d: data as unknown },
    });
    const written = JSON.parse(localStorage.getItem(KEY)!);
    expect(written).toMatchObject({ riotId: "Alice#EUW", rank: "Émeraude", role: "mid" });
    hook.rerender({ player: null, d: null });
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(written);
  });
});
