// What the settings plan and the "try on screen" preview draw: example values
// for the game widgets, taken from the player's last match where it can, and
// the player's own card for the loading screen. Pure.
import type { Position } from "../../../shared/game-data";
import { gameValues, type PaceValues } from "../../../shared/live/pace";
import type { ObjectiveState } from "../../../shared/live/objectives";
import type { GoldGaps } from "../../../shared/live/advice";
import { isObject, type MatchSummary, type PlayerProfile } from "../../../shared/match-list";
import type { ScoutPlayer } from "../../../shared/live/scouting";
import { defaultInputs, type WidgetInputs } from "../../../overlay/widgets/inputs";

export const EXAMPLE_RANK = "Or";
const POSITIONS: readonly Position[] = ["top", "jungle", "mid", "adc", "support"];

/** Kill participation as a percent: the site sends a fraction or a percent. */
export function killShare(kp: number): number {
  return Math.round(kp <= 1 ? kp * 100 : kp);
}

export const EXAMPLE_OBJECTIVES: ObjectiveState = {
  dragons: { ally: ["Fire"], enemy: ["Water"] },
  barons: { ally: 0, enemy: 0 },
  heralds: { ally: 0, enemy: 0 },
  grubs: { ally: 3, enemy: 0 },
  timers: [{ kind: "dragon", at: 855 }],
  inhibitors: [{ side: "enemy", lane: "mid", at: 946 }],
};

export const EXAMPLE_LANE_GOLD: GoldGaps = {
  ally: 24_500,
  enemy: 23_100,
  hidden: 0,
  lanes: [
    { role: "top", diff: 750 },
    { role: "jungle", diff: -300 },
    { role: "mid", diff: 1_500 },
    { role: "adc", diff: 400 },
    { role: "support", diff: -50 },
  ],
};

export interface ExampleSources {
  /** The player's last match, or none. */
  match: MatchSummary | null;
  profile: PlayerProfile | null;
  /** The player's current instruction. */
  goal: string | null;
  /** The player's own example card, when there is one. */
  card: ScoutPlayer | null;
}

export function exampleGameInputs({ match, profile, goal, card }: ExampleSources): WidgetInputs {
  let values: PaceValues = {};
  if (match) {
    values = gameValues({ duration: match.duration, cs: match.cs, gold: match.gold, kp: match.kp, k: match.k, d: match.d, a: match.a, vision: match.vision });
    values.killParticipation = killShare(match.kp);
  }
  const myRole: Position = match && POSITIONS.includes(match.role as Position) ? (match.role as Position) : "mid";
  return {
    ...defaultInputs(),
    values,
    waiting: !match,
    rank: profile?.rank || EXAMPLE_RANK,
    role: match?.role || null,
    goal,
    champion: match?.champ || null,
    owned: [],
    gold: 1_150,
    time: 754,
    objectives: EXAMPLE_OBJECTIVES,
    abilities: { Q: 3, W: 1, E: 2, R: 0 },
    level: 7,
    laneGold: EXAMPLE_LANE_GOLD,
    scout: POSITIONS.map((role) => ({ role, ally: role === myRole ? card : null, enemy: null, win: null })),
    scoutEstimate: null,
    loadingDuels: null,
    example: true,
  };
}


export interface LoadingExampleSources {
  profile: PlayerProfile | null;
  riotId: string | null;
  /** The player's mastery list, best first (entries `id`, `level`, `points`). */
  mastery: readonly unknown[];
  matches: readonly MatchSummary[];
  championKey: (id: string) => number | null;
}

const SOLO_QUEUE_LABEL = "Classée solo";
const finite = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The player's own loading card, or none without a profile, a Riot ID or a champion. */
export function exampleLoadingPlayers({ profile, riotId, mastery, matches, championKey }: LoadingExampleSources): ScoutPlayer[] {
  const first = mastery.find(isObject);
  const champion = first && typeof first.id === "string" ? first.id : null;
  const key = champion ? championKey(champion) : null;
  if (!profile || !riotId || !champion || key === null) return [];
  const solo = profile.queues.find((q) => q.label === SOLO_QUEUE_LABEL);
  const analysed = matches.filter((m) => m.performanceScore > 0);
  const onChampion = analysed.filter((m) => m.champ.toLowerCase() === champion.toLowerCase());
  return [
    {
      riotId,
      championKey: key,
      spells: [],
      team: 0,
      isMe: true,
      bot: false,
      role: null,
      solo: solo ? { rankLabel: solo.rankLabel, lp: solo.lp, wins: solo.wins, losses: solo.losses } : null,
      mastery: { points: finite(first?.points), level: finite(first?.level) },
      intel:
        analysed.length === 0
          ? null
          : {
              games: analysed.length,
              score: Math.round(analysed.reduce((s, m) => s + m.performanceScore, 0) / analysed.length),
              champGames: onChampion.length,
              champWins: onChampion.filter((m) => m.win).length,
            },
    },
  ];
}
