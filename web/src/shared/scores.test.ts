import { describe, expect, it } from "vitest";
import { builtReference, isProvisional, rankDistributions, referenceFor, ringFill, scoreBand, type RankDistributions, type RankGroup } from "./scores";

// One measured group, as a measured table writes it.
function group(samples: number): RankGroup {
  return {
    samples,
    metrics: {
      csPerMin: { mean: 7.1014, sd: 1.0713 },
      goldPerMin: { mean: 427.2352, sd: 56.7026 },
      deathsPer10: { mean: 2.039, sd: 0.9713 },
      killParticipation: { mean: 43.4167, sd: 13.8617 },
      damagePerMin: { mean: 702.1, sd: 201.4 },
      killsPer10: { mean: 2.21, sd: 1.1 },
      assistsPer10: { mean: 2.64, sd: 1.2 },
      visionPerMin: { mean: 0.7232, sd: 0.2517 },
      wardsClearedPer10: { mean: 0.91, sd: 0.6 },
      objectivePresence: { mean: 0.41, sd: 0.18 },
      roamsPer10: { mean: 1.02, sd: 0.61 },
      isolatedDeathsPer10: { mean: 0.48, sd: 0.33 },
    },
    leadGrowth: 1.41,
    leadSd: 1899.3,
    leadAt15Sd: 1314.6,
    compositeSd: 11.2,
  };
}

const TABLE: RankDistributions = {
  generatedAt: "2026-11-20T18:42:56.848Z",
  source: "Parties classées en solo, EUW",
  groups: { "Émeraude|mid": group(144), "Or|jungle": group(59) },
};

describe("rank references", () => {
  it("takes a measured group of 60 games or more", () => {
    const ref = referenceFor("Émeraude", "mid", TABLE);
    expect(ref.sampleSize).toBe(144);
    expect(ref.compositeSd).toBe(11.2);
    expect(ref.metrics.goldDiffAt15).toEqual({ mean: 0, sd: 1314.6 });
    expect(ref.metrics.leadConversion).toEqual({ mean: 0, sd: 1899.3 });
    expect(ref.metrics.csPerMin).toEqual({ mean: 7.1014, sd: 1.0713 });
    expect(isProvisional(ref)).toBe(false);
  });

  it.each([
    // rank, position, expected steps: a group too small, missing, or a rank outside the list
    ["Or", "jungle", -2],
    ["Émeraude", "top", 0],
    ["émeraude", "mid", -6],
    ["Challenger", "adc", -6],
    ["Maître+", "support", 2],
  ] as const)("builds %s %s with %i steps", (rank, role, steps) => {
    const ref = referenceFor(rank, role, TABLE);
    expect(ref).toEqual(builtReference(rank, role));
    expect(ref.sampleSize).toBeUndefined();
    expect(ref.leadGrowth).toBeCloseTo(1.5 + 0.05 * steps);
  });

  it("moves the means of a built reference with the rank, not the spreads", () => {
    const ref = builtReference("Challenger", "adc");
    expect(ref.metrics.csPerMin.mean).toBeCloseTo(6.068);
    expect(ref.metrics.csPerMin.sd).toBe(0.9);
    expect(ref.metrics.deathsPer10.mean).toBeCloseTo(1.792);
    expect(ref.metrics.killParticipation.mean).toBe(56);
    expect(ref.metrics.goldDiffAt15).toEqual({ mean: 0, sd: 1600 });
    expect(ref.metrics.leadConversion).toEqual({ mean: 0, sd: 1500 });
    expect(ref.leadGrowth).toBeCloseTo(1.2);
  });

  it("ships an empty, marked table, so every reference is provisional", () => {
    expect(rankDistributions.placeholder).toBe(true);
    expect(Object.keys(rankDistributions.groups)).toEqual([]);
    expect(isProvisional(referenceFor("Émeraude", "mid"))).toBe(true);
  });
});

describe("score bands", () => {
  it.each([
    [-3, "En difficulté"],
    [Number.NaN, "En difficulté"],
    [0, "En difficulté"],
    [24.5, "En difficulté"],
    [25, "En retrait"],
    [49.5, "En retrait"],
    [50, "Solide"],
    [74.5, "Solide"],
    [75, "Excellente"],
    [100, "Excellente"],
    [100.5, "Hors norme"],
    [101, "Hors norme"],
    [180, "Hors norme"],
  ])("%d is %s", (score, label) => {
    expect(scoreBand(score).label).toBe(label);
  });

  it.each([
    [0, 0.04],
    [-20, 0.04],
    [2, 0.04],
    [37, 0.37],
    [100, 1],
    [140, 1],
  ])("a ring of %d fills %d of its circle", (score, share) => {
    expect(ringFill(score)).toBeCloseTo(share);
  });
});
