// Comparing a player's numbers with what players of a rank do at the same
// position: rank groups, the metric catalogue, the reference of a rank and
// position (measured when the table has a big enough group, else built from
// the base table), and the five score bands of every HALVO score.
import measured from "./rank-distributions.json";
import type { Position } from "./game-data";
import type { TextPair } from "./texts";

export const RANK_GROUPS = ["Fer", "Bronze", "Argent", "Or", "Platine", "Émeraude", "Diamant", "Maître+"] as const;
export const REFERENCE_RANK = "Émeraude";
const REFERENCE_POSITION = RANK_GROUPS.indexOf(REFERENCE_RANK);
export const POSITIONS: readonly Position[] = ["top", "jungle", "mid", "adc", "support"];

export type AxisId = "farm" | "combat" | "vision" | "movement" | "lead";

export const AXES: ReadonlyArray<{ id: AxisId; label: string }> = [
  { id: "farm", label: "Farm" },
  { id: "combat", label: "Combats" },
  { id: "vision", label: "Vision" },
  { id: "movement", label: "Déplacement" },
  { id: "lead", label: "Gestion de l'avance" },
];

/** The French label of an axis id (translated by the dictionary), or the id itself. */
export function axisLabel(id: string): string {
  return AXES.find((a) => a.id === id)?.label ?? id;
}

export type MeasuredMetricId =
  | "csPerMin" | "goldPerMin" | "deathsPer10" | "killParticipation" | "damagePerMin" | "killsPer10"
  | "assistsPer10" | "visionPerMin" | "wardsClearedPer10" | "objectivePresence" | "roamsPer10" | "isolatedDeathsPer10";
export type MetricId = MeasuredMetricId | "goldDiffAt15" | "leadConversion";

export interface MetricDef {
  id: MetricId;
  label: string;
  axis: AxisId;
  lowerIsBetter: boolean;
  /** Share of the mean gained per rank group above the reference rank. */
  rankSlope: number;
}

const metric = (id: MetricId, label: string, axis: AxisId, rankSlope: number, lowerIsBetter = false): MetricDef => ({
  id, label, axis, lowerIsBetter, rankSlope,
});

export const METRICS: readonly MetricDef[] = [
  metric("csPerMin", "Sbires par minute", "farm", 0.03),
  metric("goldPerMin", "Gold par minute", "farm", 0.012),
  metric("deathsPer10", "Morts par 10 min", "combat", -0.02, true),
  metric("killParticipation", "Participation aux kills", "combat", 0),
  metric("damagePerMin", "Dégâts par minute", "combat", 0.015),
  metric("killsPer10", "Kills par 10 min", "combat", 0),
  metric("assistsPer10", "Assistances par 10 min", "combat", 0),
  metric("visionPerMin", "Score de vision par minute", "vision", 0.05),
  metric("wardsClearedPer10", "Balises détruites par 10 min", "vision", 0.06),
  metric("objectivePresence", "Présence aux objectifs", "movement", 0.035),
  metric("roamsPer10", "Rotations utiles par 10 min", "movement", 0.04),
  metric("isolatedDeathsPer10", "Morts isolées par 10 min", "movement", -0.05, true),
  metric("goldDiffAt15", "Écart de gold à 15 min face à l'adversaire direct", "lead", 0),
  metric("leadConversion", "Évolution de l'écart de gold après 15 min", "lead", 0),
];

export const MEASURED_METRICS = METRICS.slice(0, 12).map((m) => m.id as MeasuredMetricId);

export interface Spread {
  mean: number;
  sd: number;
}

export interface RankReference {
  rank: string;
  role: Position;
  metrics: Record<MetricId, Spread>;
  leadGrowth: number;
  /** Only for a measured reference; its absence marks a provisional one. */
  compositeSd?: number;
  sampleSize?: number;
}

/** One measured group of the table. */
export interface RankGroup {
  samples: number;
  metrics: Record<MeasuredMetricId, Spread>;
  leadGrowth: number;
  leadSd: number;
  leadAt15Sd: number;
  compositeSd: number;
}

export interface RankDistributions {
  generatedAt: string | null;
  source: string;
  /** Set while the shipped table is the empty stand-in, not a measurement. */
  placeholder?: boolean;
  groups: Record<string, RankGroup>;
}

/**
 * The shipped table. No measured table exists here: it is an empty, marked
 * stand-in, so every reference is the built one (provisional).
 */
export const rankDistributions: RankDistributions = measured as RankDistributions;

type BaseRow = Record<Position, readonly [number, number]>;
const base = (top: [number, number], jungle: [number, number], mid: [number, number], adc: [number, number], support: [number, number]): BaseRow => ({
  top, jungle, mid, adc, support,
});

/** Mean and spread per position at the reference rank. */
const BASE: Record<MeasuredMetricId, BaseRow> = {
  csPerMin: base([6.9, 0.9], [5.6, 0.8], [6.8, 0.9], [7.4, 0.9], [1.2, 0.4]),
  goldPerMin: base([410, 40], [400, 40], [420, 40], [440, 40], [270, 30]),
  deathsPer10: base([1.6, 0.75], [1.6, 0.75], [1.45, 0.75], [1.6, 0.75], [1.7, 0.75]),
  killParticipation: base([48, 10], [62, 9], [57, 9], [56, 9], [60, 9]),
  damagePerMin: base([850, 150], [750, 140], [950, 150], [1000, 160], [380, 110]),
  killsPer10: base([2, 0.9], [2.4, 1], [2.75, 1], [2.9, 1], [0.8, 0.6]),
  assistsPer10: base([2, 0.9], [3.2, 1.1], [2.7, 1], [2.4, 0.9], [4.6, 1.4]),
  visionPerMin: base([0.8, 0.2], [1, 0.22], [0.95, 0.2], [0.8, 0.2], [2.4, 0.45]),
  wardsClearedPer10: base([0.7, 0.4], [1.3, 0.6], [1, 0.5], [0.8, 0.4], [2.2, 0.8]),
  objectivePresence: base([0.45, 0.15], [0.75, 0.12], [0.55, 0.15], [0.55, 0.15], [0.6, 0.15]),
  roamsPer10: base([0.7, 0.4], [2.5, 0.8], [1.2, 0.5], [0.6, 0.4], [1.6, 0.6]),
  isolatedDeathsPer10: base([0.6, 0.3], [0.45, 0.3], [0.5, 0.3], [0.5, 0.3], [0.55, 0.3]),
};

const GOLD_AT_15_SD: Record<Position, number> = { top: 1600, jungle: 1300, mid: 1350, adc: 1600, support: 850 };
const LEAD_CONVERSION_SD = 1500;
const BASE_LEAD_GROWTH = 1.5;
const LEAD_GROWTH_PER_STEP = 0.05;
/** Smaller groups are too noisy to stand for their rank. */
export const MIN_SAMPLES = 60;

const SLOPES = new Map(METRICS.map((m) => [m.id, m.rankSlope]));

/** The reference built from the base table: means follow the rank, spreads do not. */
export function builtReference(rank: string, role: Position): RankReference {
  const position = (RANK_GROUPS as readonly string[]).indexOf(rank);
  const steps = position - REFERENCE_POSITION;
  const metrics = {} as Record<MetricId, Spread>;
  for (const id of MEASURED_METRICS) {
    const [mean, sd] = BASE[id][role];
    metrics[id] = { mean: mean * (1 + (SLOPES.get(id) ?? 0) * steps), sd };
  }
  metrics.goldDiffAt15 = { mean: 0, sd: GOLD_AT_15_SD[role] };
  metrics.leadConversion = { mean: 0, sd: LEAD_CONVERSION_SD };
  return { rank, role, metrics, leadGrowth: BASE_LEAD_GROWTH + LEAD_GROWTH_PER_STEP * steps };
}

/** The reference of a rank group and position: measured when the table has a big enough group. */
export function referenceFor(rank: string, role: Position, table: RankDistributions = rankDistributions): RankReference {
  const key = `${rank}|${role}`;
  const group = Object.hasOwn(table.groups, key) ? table.groups[key] : undefined;
  if (!group || !(group.samples >= MIN_SAMPLES)) return builtReference(rank, role);
  const metrics = {} as Record<MetricId, Spread>;
  for (const id of MEASURED_METRICS) metrics[id] = { ...group.metrics[id] };
  metrics.goldDiffAt15 = { mean: 0, sd: group.leadAt15Sd };
  metrics.leadConversion = { mean: 0, sd: group.leadSd };
  return { rank, role, metrics, leadGrowth: group.leadGrowth, compositeSd: group.compositeSd, sampleSize: group.samples };
}

export function isProvisional(reference: RankReference): boolean {
  return reference.sampleSize === undefined;
}

/** How the pace views mark a provisional reference. */
export const PROVISIONAL: TextPair = { fr: "moyennes d'élo provisoires", en: "provisional rank averages" };
export const PROVISIONAL_MARK = "*";

// ---- score bands -----------------------------------------------------------------

export type BandColour = "loss" | "tier-c" | "win" | "primary" | "tier-s";

export interface ScoreBand {
  min: number;
  max: number;
  range: string;
  label: string;
  colour: BandColour;
}

export const SCORE_BANDS: readonly ScoreBand[] = [
  { min: 0, max: 24, range: "0–24", label: "En difficulté", colour: "loss" },
  { min: 25, max: 49, range: "25–49", label: "En retrait", colour: "tier-c" },
  { min: 50, max: 74, range: "50–74", label: "Solide", colour: "win" },
  { min: 75, max: 100, range: "75–100", label: "Excellente", colour: "primary" },
  { min: 101, max: Infinity, range: "100+", label: "Hors norme", colour: "tier-s" },
];

// Upper bounds (exclusive, except the last band's 100) of the first four bands.
const BELOW = [25, 50, 75] as const;

/**
 * The band of a score, by thresholds: below 25 (negatives and unreadable
 * scores included) "En difficulté", below 50 "En retrait", below 75 "Solide",
 * up to 100 "Excellente", above 100 "Hors norme". The table's whole-number
 * ranges alone would leave 24.5, 49.5, 74.5 and 100.5 in no band.
 */
export function scoreBand(score: number): ScoreBand {
  if (!(score >= BELOW[0])) return SCORE_BANDS[0];
  for (let i = 1; i < BELOW.length; i++) if (score < BELOW[i]) return SCORE_BANDS[i];
  return score <= 100 ? SCORE_BANDS[3] : SCORE_BANDS[4];
}

/** Share of the ring's circle that a score fills. */
export function ringFill(score: number): number {
  const share = score / 100;
  return Number.isFinite(share) ? Math.min(1, Math.max(0.04, share)) : 0.04;
}
