// The coaching engine of the review: one death of a finished game becomes a
// question, a reading, an instruction to hold and the measure by which the
// next games judge it. Pure: no React, no clock, no storage.
import { championDisplayName } from "../game-data";
import { isObject, objects, type MatchSummary } from "../match-list";
import { fill, formatNumber, type Lang, type TextPair } from "../texts";
import { MEASURE_NOUNS, OBJECTIVE_NAMES, OTHER_OBJECTIVE, P, Q, R, VERDICTS } from "./texts";

// ---- the death as the site describes it -----------------------------------------

export interface AroundEvent {
  kind: "kill" | "objective";
  /** Done by the player's team. */
  ally: boolean;
  second: number;
  /** The victim's champion id for a kill, the objective kind for an objective. */
  subject: string;
}

export interface DeathPlace {
  pit: "dragon" | "baron" | null;
  area: string | null;
  side: "own" | "enemy" | null;
}

export interface DeathMoment {
  /** Game time in seconds (`minute` × 60 when the site gave no second). */
  at: number;
  /** Whether the site gave the exact second; the review lists only those. */
  exact: boolean;
  killer: string | null;
  killerLevel: number | null;
  level: number | null;
  isolated: boolean;
  enemies: number | null;
  place: DeathPlace | null;
  around: AroundEvent[];
  unspent: number | null;
  recentGold: number | null;
  sinceShop: number | null;
  laneCost: { before: number; after: number } | null;
}

function finite(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

function nonEmpty(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

function readPlace(v: unknown): DeathPlace | null {
  if (!isObject(v)) return null;
  const pit = v.pit === "dragon" || v.pit === "baron" ? v.pit : null;
  const side = v.side === "own" || v.side === "enemy" ? v.side : null;
  const area = nonEmpty(v.area);
  return pit || side || area ? { pit, area, side } : null;
}

function readAround(v: unknown): AroundEvent[] {
  const out: AroundEvent[] = [];
  for (const e of objects(v)) {
    const second = finite(e.second);
    if ((e.kind !== "kill" && e.kind !== "objective") || second === null) continue;
    out.push({ kind: e.kind, ally: e.ally === true, second, subject: typeof e.subject === "string" ? e.subject : "" });
  }
  return out;
}

/** A death moment of the site's timeline, or null for anything else. */
export function readDeath(raw: unknown): DeathMoment | null {
  if (!isObject(raw) || raw.kind !== "death") return null;
  const second = finite(raw.second);
  const minute = finite(raw.minute);
  if (second === null && minute === null) return null;
  const lane = isObject(raw.laneCost) ? raw.laneCost : null;
  const before = lane ? finite(lane.before) : null;
  const after = lane ? finite(lane.after) : null;
  return {
    at: second ?? (minute as number) * 60,
    exact: second !== null,
    killer: nonEmpty(raw.killer),
    killerLevel: finite(raw.killerLevel),
    level: finite(raw.level),
    isolated: raw.isolated === true,
    enemies: finite(raw.enemies),
    place: readPlace(raw.place),
    around: readAround(raw.around),
    unspent: finite(raw.unspent),
    recentGold: finite(raw.recentGold),
    sinceShop: finite(raw.sinceShop),
    laneCost: before !== null && after !== null ? { before, after } : null,
  };
}

/** Every death moment of a match, in the site's order; null without a timeline. */
export function deathMoments(match: MatchSummary): DeathMoment[] | null {
  if (!Array.isArray(match.moments)) return null;
  const out: DeathMoment[] = [];
  for (const raw of match.moments) {
    const death = readDeath(raw);
    if (death) out.push(death);
  }
  return out;
}

/** The deaths the review lists: those with their exact second, in order. */
export function reviewDeaths(match: MatchSummary): DeathMoment[] {
  return (deathMoments(match) ?? []).filter((d) => d.exact);
}

// ---- context and pattern ----------------------------------------------------------

const WINDOW = 20;

export interface DeathContext {
  at: number;
  alliesBefore: AroundEvent[];
  alliesAfter: AroundEvent[];
  enemyKills: AroundEvent[];
  enemyObjectiveAfter: AroundEvent | null;
  isolated: boolean;
  enemies: number | null;
  levelDeficit: number;
}

export function deathContext(m: DeathMoment): DeathContext {
  const kills = m.around.filter((e) => e.kind === "kill");
  return {
    at: m.at,
    alliesBefore: kills.filter((e) => !e.ally && e.second <= m.at && m.at - e.second <= WINDOW),
    alliesAfter: kills.filter((e) => !e.ally && e.second > m.at && e.second - m.at <= WINDOW),
    enemyKills: kills.filter((e) => e.ally && Math.abs(e.second - m.at) <= WINDOW),
    enemyObjectiveAfter: m.around.find((e) => e.kind === "objective" && !e.ally && e.second >= m.at) ?? null,
    isolated: m.isolated,
    enemies: m.enemies,
    levelDeficit: m.killerLevel !== null && m.level !== null ? Math.max(0, m.killerLevel - m.level) : 0,
  };
}

export type DeathPattern = "afterAlly" | "firstDown" | "trade" | "outnumbered" | "duel" | "fight";

export function deathPattern(m: DeathMoment): DeathPattern {
  const c = deathContext(m);
  if (!c.isolated) {
    if (c.alliesBefore.length > 0) return "afterAlly";
    if (c.alliesAfter.length > 0) return "firstDown";
    if (c.enemyKills.length > 0) return "trade";
  }
  if (c.isolated && (c.enemies ?? 2) >= 2) return "outnumbered";
  if (c.enemies === 1) return "duel";
  return "fight";
}

// ---- small text helpers ------------------------------------------------------------

type Part = string | number | TextPair;

function part(v: Part, lang: Lang): string | number {
  return typeof v === "object" ? v[lang] : v;
}

/** Fills a pair, each value picked by language when it is a pair itself. */
export function fillPair(template: TextPair, ...values: Part[]): TextPair {
  return {
    fr: fill(template.fr, ...values.map((v) => part(v, "fr"))),
    en: fill(template.en, ...values.map((v) => part(v, "en"))),
  };
}

const EMPTY: TextPair = { fr: "", en: "" };

/** The plural mark of "niveau" / "level" for a count. */
const levelPlural = (n: number): TextPair => (n > 1 ? { fr: "x", en: "s" } : EMPTY);

/** Parts joined with single spaces, empty ones skipped. */
export function joinPairs(...parts: Array<TextPair | null | undefined>): TextPair {
  const j = (lang: Lang) => parts.map((p) => (p ? p[lang] : "")).filter((t) => t !== "").join(" ");
  return { fr: j("fr"), en: j("en") };
}

const same = (t: string): TextPair => ({ fr: t, en: t });

/** Game time as minutes:seconds. */
export function clock(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export function durationPair(seconds: number): TextPair {
  const s = Math.max(0, Math.round(seconds));
  if (s < 60) return fillPair(R.sec, s);
  const min = Math.floor(s / 60);
  return s % 60 === 0 ? fillPair(R.min, min) : fillPair(R.minSec, min, s % 60);
}

function gold(amount: number): TextPair {
  return { fr: formatNumber("fr", amount), en: formatNumber("en", amount) };
}

const plural = (n: number) => (n > 1 ? "s" : "");

function nameOf(id: string): TextPair {
  return same(championDisplayName(id));
}

function killerName(m: DeathMoment): TextPair {
  return m.killer ? nameOf(m.killer) : R.enemyKiller;
}

export function objectiveName(kind: string): TextPair {
  return Object.hasOwn(OBJECTIVE_NAMES, kind) ? OBJECTIVE_NAMES[kind] : OTHER_OBJECTIVE;
}

const OWN_LANE: Readonly<Record<string, string>> = { top: "top", mid: "mid", adc: "bot", support: "bot" };

export function placeText(place: DeathPlace | null, role: string): TextPair | null {
  if (!place) return null;
  if (place.pit === "dragon") return P.dragonPit;
  if (place.pit === "baron") return P.baronPit;
  const own = place.side !== "enemy";
  switch (place.area) {
    case "river":
      return P.river;
    case "base":
      return own ? P.ownBase : P.enemyBase;
    case "jungle":
      return own ? P.ownJungle : P.enemyJungle;
    case "top":
    case "mid":
    case "bot": {
      const lane = OWN_LANE[role] === place.area ? P.ownLane : P[place.area];
      const lanePart = fillPair(P.lane, lane);
      const half = place.side === "enemy" ? P.enemyHalf : P.ownHalf;
      return { fr: lanePart.fr + half.fr, en: lanePart.en + half.en };
    }
    default:
      // An area the site is not expected to send: said nothing rather than wrong.
      return null;
  }
}

function lossSentence(c: DeathContext): TextPair {
  const n = c.alliesBefore.length + c.alliesAfter.length + 1;
  const k = c.enemyKills.length;
  const players = { fr: fill(R.players.fr, n, plural(n)), en: fill(R.players.en, n, n === 1 ? "" : "s") };
  const kills = k === 0 ? R.noKill : { fr: fill(R.kills.fr, k, plural(k), plural(k)), en: fill(R.kills.en, k, k === 1 ? "" : "s") };
  return fillPair(R.loss, players, kills);
}

// ---- questions --------------------------------------------------------------------

export interface AnswerOption {
  id: string;
  label: TextPair;
}

export interface DeathQuestion {
  pattern: DeathPattern;
  text: TextPair;
  options: AnswerOption[];
}

const opt = (id: string, label: TextPair): AnswerOption => ({ id, label });

function lastBefore(c: DeathContext): AroundEvent {
  return c.alliesBefore.reduce((best, e) => (e.second >= best.second ? e : best));
}

function firstAfter(c: DeathContext): AroundEvent {
  return c.alliesAfter.reduce((best, e) => (e.second < best.second ? e : best));
}

function closestKill(c: DeathContext): AroundEvent {
  return c.enemyKills.reduce((best, e) => (Math.abs(e.second - c.at) < Math.abs(best.second - c.at) ? e : best));
}

function enemiesPart(enemies: number | null): TextPair {
  return enemies ? fillPair(Q.enemiesCount, enemies) : Q.enemiesSome;
}

function objectiveOffered(m: DeathMoment, c: DeathContext): boolean {
  if (!c.enemyObjectiveAfter) return false;
  return !c.isolated || m.place?.area === "river" || m.place?.pit != null;
}

const ENGAGE_OPTIONS = [opt("engaged", Q.engaged), opt("followed", Q.followed), opt("caught", Q.caught)];

export function deathQuestion(m: DeathMoment, role: string): DeathQuestion {
  const c = deathContext(m);
  const pattern = deathPattern(m);
  let text: TextPair;
  let options: AnswerOption[];
  let last: AnswerOption | null = opt("unsure", Q.unsure);
  switch (pattern) {
    case "afterAlly": {
      const ally = lastBefore(c);
      const name = nameOf(ally.subject);
      text = fillPair(Q.afterAlly, name, clock(ally.second), Math.round(c.at - ally.second), name);
      options = [opt("with", Q.with), opt("joining", Q.joining), opt("fleeing", Q.fleeing)];
      last = opt("apart", Q.apart);
      break;
    }
    case "firstDown": {
      const ally = firstAfter(c);
      text = fillPair(Q.firstDown, nameOf(ally.subject), Math.round(ally.second - c.at));
      options = [...ENGAGE_OPTIONS];
      break;
    }
    case "trade": {
      const kill = closestKill(c);
      text = fillPair(Q.trade, nameOf(kill.subject), Math.round(Math.abs(kill.second - c.at)), kill.second <= c.at ? Q.before : Q.after);
      options = [opt("worth", Q.worth), opt("greedy", Q.greedy)];
      break;
    }
    case "outnumbered":
      text = { fr: enemiesPart(c.enemies).fr + Q.outnumbered.fr, en: enemiesPart(c.enemies).en + Q.outnumbered.en };
      options = [
        opt("pushing", Q.pushing),
        opt("farming", role === "jungle" ? Q.farmingJungle : Q.farming),
        opt("vision", Q.vision),
        opt("rejoining", Q.rejoining),
      ];
      break;
    case "duel": {
      const name = m.killer ? nameOf(m.killer) : Q.unknownOpponent;
      const d = c.levelDeficit;
      const ahead = d === 0 ? EMPTY : fillPair(Q.levelsAhead, d, levelPlural(d));
      text = fillPair(Q.duel, name, ahead);
      options = [opt("took", Q.took), opt("forced", Q.forced), opt("unaware", Q.unaware)];
      break;
    }
    case "fight": {
      const n = c.enemies ?? 0;
      const onYou = n === 0 ? EMPTY : { fr: fill(Q.enemiesOnYou.fr, n, plural(n)), en: fill(Q.enemiesOnYou.en, n, n === 1 ? "enemy" : "enemies") };
      text = fillPair(Q.fight, onYou);
      options = [...ENGAGE_OPTIONS];
      break;
    }
  }
  if (objectiveOffered(m, c)) options.push(opt("objective", fillPair(Q.objective, objectiveName(c.enemyObjectiveAfter!.subject))));
  options.push(last);
  return { pattern, text, options };
}

// ---- readings ----------------------------------------------------------------------

export type Measure = "isolated" | "objective" | "deaths" | "afterAlly" | "firstDown" | "duel";
export const MEASURES: readonly Measure[] = ["isolated", "objective", "deaths", "afterAlly", "firstDown", "duel"];

export function isMeasure(v: unknown): v is Measure {
  return typeof v === "string" && (MEASURES as readonly string[]).includes(v);
}

/** The counting noun of a measure: the many form above 1, the one form for 0 and 1. */
export function measureNoun(measure: Measure, count: number): TextPair {
  return count > 1 ? MEASURE_NOUNS[measure].many : MEASURE_NOUNS[measure].one;
}

export interface Reading {
  reading: TextPair;
  instruction: TextPair;
  measure: Measure;
  remark: TextPair | null;
}

export interface UnspentGold {
  held: number;
  recent: number;
  idle: number;
  heavy: boolean;
}

const GOLD_BANDS: ReadonlyArray<{ until: number; notable: number; heavy: number }> = [
  { until: 14, notable: 1400, heavy: 1800 },
  { until: 25, notable: 1800, heavy: 2200 },
  { until: Infinity, notable: 2100, heavy: 2500 },
];

/** Gold held at death that had been idle long enough to matter, or null. */
export function unspentGold(m: DeathMoment): UnspentGold | null {
  if (m.unspent === null) return null;
  if (m.sinceShop !== null && m.sinceShop < 120) return null;
  const recent = Math.min(m.unspent, m.recentGold ?? 0);
  const idle = m.unspent - recent;
  const minute = m.at / 60;
  const band = GOLD_BANDS.find((b) => minute < b.until)!;
  if (idle < band.notable) return null;
  return { held: m.unspent, recent, idle, heavy: idle >= band.heavy };
}

interface Skips {
  level?: boolean;
  gold?: boolean;
}

export function extraRemark(m: DeathMoment, deaths: readonly DeathMoment[], skip: Skips = {}): TextPair | null {
  if (m.laneCost) {
    const cost = m.laneCost.before - m.laneCost.after;
    if (cost >= 700) return fillPair(R.laneCost, gold(Math.round(cost / 10) * 10), R.laneParagraph);
  }
  const c = deathContext(m);
  if (!skip.level && c.levelDeficit >= 2 && m.killer) return fillPair(R.levelRemark, c.levelDeficit, nameOf(m.killer));
  const g = unspentGold(m);
  if (!skip.gold && g?.heavy) return fillPair(R.goldRemark, gold(g.held));
  const earlier = deaths.filter((d) => d.at < m.at);
  if (m.killer) {
    const times = earlier.filter((d) => d.killer === m.killer).length + 1;
    if (times >= 3) return fillPair(R.sameKiller, nameOf(m.killer), times);
  }
  const previous = earlier[earlier.length - 1];
  if (previous && m.at - previous.at <= 150) return fillPair(R.quickRepeat, durationPair(m.at - previous.at));
  return null;
}

function withPlace(m: DeathMoment, role: string): TextPair {
  const place = placeText(m.place, role);
  return place ? { fr: ", " + place.fr, en: ", " + place.en } : EMPTY;
}

export function deathReading(m: DeathMoment, answer: string, role: string, deaths: readonly DeathMoment[]): Reading {
  const c = deathContext(m);
  const pattern = deathPattern(m);
  const skip: Skips = {};
  const done = (reading: TextPair, instruction: TextPair, measure: Measure): Reading => ({
    reading,
    instruction,
    measure,
    remark: extraRemark(m, deaths, skip),
  });

  if (answer === "objective" && c.enemyObjectiveAfter) {
    const obj = c.enemyObjectiveAfter;
    return done(fillPair(R.objectiveReading, objectiveName(obj.subject), Math.round(obj.second - c.at)), R.objectiveInstruction, "objective");
  }

  switch (pattern) {
    case "afterAlly": {
      const ally = lastBefore(c);
      const name = nameOf(ally.subject);
      const delay = Math.round(c.at - ally.second);
      const base = fillPair(R.afterAllyBase, name, clock(ally.second), delay);
      switch (answer) {
        case "with":
          return done(
            joinPairs(base, R.withReading, lossSentence(c)),
            c.enemyKills.length > 0 ? fillPair(R.withTrade, name, delay) : fillPair(R.withNoTrade, delay),
            "afterAlly",
          );
        case "joining":
          return done(joinPairs(base, R.joiningReading), R.joiningInstruction, "afterAlly");
        case "fleeing":
          return done(joinPairs(base, R.fleeingReading), fillPair(R.fleeingInstruction, delay), "afterAlly");
        case "apart":
          return done(joinPairs(base, R.apartReading), R.mapAwareness, m.isolated ? "isolated" : "deaths");
        default:
          return done(base, fillPair(R.afterAllyOther, name), "afterAlly");
      }
    }
    case "firstDown":
    case "fight": {
      let base: TextPair;
      let measure: Measure;
      if (c.alliesAfter.length > 0) {
        const ally = firstAfter(c);
        base = joinPairs(fillPair(R.firstDownBase, nameOf(ally.subject), Math.round(ally.second - c.at)), lossSentence(c));
        measure = "firstDown";
      } else {
        base = fillPair(R.fightBase, withPlace(m, role));
        measure = "deaths";
      }
      switch (answer) {
        case "engaged":
          return done(joinPairs(base, R.engagedReading), role === "mid" || role === "adc" ? R.engagedCarry : R.engagedOther, measure);
        case "followed":
          return done(joinPairs(base, R.followedReading), R.followedInstruction, measure);
        case "caught":
          return done(joinPairs(base, R.caughtReading), R.caughtInstruction, measure);
        default:
          return done(base, R.fightOther, measure);
      }
    }
    case "trade": {
      const kill = closestKill(c);
      const victim = nameOf(kill.subject);
      const base = fillPair(R.tradeBase, victim, Math.round(Math.abs(kill.second - c.at)), kill.second <= c.at ? Q.before : Q.after);
      switch (answer) {
        case "worth":
          return done(joinPairs(base, R.worthReading), R.worthInstruction, "deaths");
        case "greedy":
          return done(joinPairs(base, R.greedyReading), fillPair(R.greedyInstruction, victim), "deaths");
        default:
          return done(base, R.tradeOther, "deaths");
      }
    }
    case "outnumbered": {
      const n = c.enemies ?? 2;
      const base = fillPair(R.outnumberedBase, enemiesPart(c.enemies), withPlace(m, role));
      switch (answer) {
        case "pushing": {
          const instruction =
            role === "support" ? R.pushingSupport : m.place?.side === "own" ? fillPair(R.pushingOwnSide, n) : fillPair(R.pushingOther, n);
          return done(joinPairs(base, R.pushingReading), instruction, "isolated");
        }
        case "farming":
          return done(joinPairs(base, R.farmingReading), fillPair(R.farmingInstruction, n), "isolated");
        case "vision":
          return done(joinPairs(base, R.visionReading), R.visionInstruction, "isolated");
        case "rejoining":
          return done(joinPairs(base, R.rejoiningReading), fillPair(R.rejoiningInstruction, n), "isolated");
        default:
          return done(base, R.mapAwareness, "isolated");
      }
    }
    case "duel": {
      const killer = killerName(m);
      const levels = m.level !== null && m.killerLevel !== null ? fillPair(R.duelLevels, m.level, m.killerLevel) : EMPTY;
      const base = fillPair(R.duelBase, killer, levels, withPlace(m, role));
      switch (answer) {
        case "took": {
          const reading = joinPairs(base, R.tookReading);
          const d = c.levelDeficit;
          if (d >= 1) {
            skip.level = true;
            return done(reading, fillPair(R.tookLevels, d, levelPlural(d)), "duel");
          }
          const g = unspentGold(m);
          if (g) {
            skip.gold = true;
            return done(reading, fillPair(R.tookGold, gold(g.held)), "duel");
          }
          return done(reading, fillPair(R.tookEven, killer), "duel");
        }
        case "forced": {
          const enemyLane = m.place?.side === "enemy" && m.place.area !== "jungle";
          return done(
            joinPairs(base, fillPair(R.forcedReading, killer)),
            fillPair(enemyLane ? R.forcedEnemyHalf : R.forcedOwnSide, killer),
            "duel",
          );
        }
        case "unaware":
          return done(joinPairs(base, R.unawareReading), fillPair(R.unawareInstruction, killer), "duel");
        default:
          return done(base, R.duelOther, "duel");
      }
    }
  }
}

// ---- counts, progress and verdict ----------------------------------------------------

/** How many deaths of the measured kind a match holds; null when it cannot be told. */
export function measureCount(match: MatchSummary, measure: Measure): number | null {
  if (measure === "deaths") return match.d;
  const deaths = deathMoments(match);
  if (deaths === null) return null;
  if (measure === "isolated") return deaths.filter((d) => d.isolated).length;
  // Patterns are only read from the timeline's current shape.
  if (match.momentsVersion !== 4) return null;
  const matches = (d: DeathMoment): boolean => {
    if (measure === "objective") return deathContext(d).enemyObjectiveAfter !== null;
    return deathPattern(d) === measure;
  };
  return deaths.filter(matches).length;
}

export type Answer = "yes" | "partly" | "no";

export function isAnswer(v: unknown): v is Answer {
  return v === "yes" || v === "partly" || v === "no";
}

export interface Instruction {
  player: string;
  role: string;
  intent: string;
  measure: Measure;
  instruction: TextPair;
  setAt: number;
  matchId: string;
  champ: string;
  second: number;
  origin?: number;
  answers: Record<string, Answer>;
}

export type CloseStatus = "done" | "dropped" | "replaced";

export interface InstructionSummary {
  player: string;
  role: string;
  champ: string;
  instruction: TextPair;
  measure: Measure;
  setAt: number;
  closedAt: number;
  status: CloseStatus;
  origin?: number;
  games: number;
  counted: number;
  total: number;
  applied: number;
  partly: number;
  notApplied: number;
}

/** "{region}/{slug}" in lower case, the slug being the Riot ID with its last "#" as "-". */
export function accountKey(region: string, riotId: string): string {
  const i = riotId.lastIndexOf("#");
  const slug = i < 0 ? riotId : riotId.slice(0, i) + "-" + riotId.slice(i + 1);
  return `${region}/${slug}`.toLowerCase();
}

export function newInstruction(
  key: string,
  match: MatchSummary,
  moment: DeathMoment,
  answer: string,
  reading: Reading,
  now: number,
): Instruction {
  const origin = measureCount(match, reading.measure);
  return {
    player: key,
    role: match.role,
    intent: answer,
    measure: reading.measure,
    instruction: reading.instruction,
    setAt: Math.max(now, match.endedAt || 0),
    matchId: match.id,
    champ: match.champ,
    second: moment.at,
    ...(origin === null ? {} : { origin }),
    answers: {},
  };
}

export const FOLLOWED_GAMES = 3;

export interface FollowedGame {
  match: MatchSummary;
  count: number | null;
  answer: Answer | null;
}

export interface Progress {
  measure: Measure;
  followed: FollowedGame[];
  remaining: number;
  complete: boolean;
}

export function instructionProgress(instruction: Instruction, matches: readonly MatchSummary[]): Progress {
  const followed = matches
    .filter(
      (m) =>
        m.source === "riot" &&
        m.id !== instruction.matchId &&
        m.role === instruction.role &&
        m.mode !== "ARAM" &&
        m.duration >= 300 &&
        m.endedAt > instruction.setAt,
    )
    .sort((x, y) => x.endedAt - y.endedAt)
    .slice(0, FOLLOWED_GAMES)
    .map((match) => ({
      match,
      count: measureCount(match, instruction.measure),
      answer: Object.hasOwn(instruction.answers, match.id) ? instruction.answers[match.id] : null,
    }));
  return {
    measure: instruction.measure,
    followed,
    remaining: FOLLOWED_GAMES - followed.length,
    complete: followed.length === FOLLOWED_GAMES,
  };
}

export interface Verdict {
  text: TextPair;
  counted: number;
  total: number;
  mean: number | null;
  yes: number;
  partly: number;
  no: number;
  unanswered: number;
}

export function verdict(instruction: Instruction, progress: Progress): Verdict {
  const known = progress.followed.filter((g) => g.count !== null);
  const counted = known.length;
  const total = known.reduce((s, g) => s + (g.count as number), 0);
  const mean = counted === 0 ? null : total / counted;
  const tally = (a: Answer) => progress.followed.filter((g) => g.answer === a).length;
  const yes = tally("yes");
  const partly = tally("partly");
  const no = tally("no");
  const unanswered = progress.followed.length - yes - partly - no;
  let text: TextPair;
  if (mean === null) text = VERDICTS.noMean;
  else if (yes + partly + no === 0) text = VERDICTS.noAnswer;
  else if (yes === 0 && partly === 0) text = VERDICTS.notApplied;
  else if (instruction.origin === undefined) text = VERDICTS.noOrigin;
  else if (mean < instruction.origin) text = VERDICTS.better;
  else text = VERDICTS.notBetter;
  return { text, counted, total, mean, yes, partly, no, unanswered };
}

/** The notebook entry of an instruction closed now. */
export function summarise(
  instruction: Instruction,
  status: CloseStatus,
  matches: readonly MatchSummary[],
  now: number,
): InstructionSummary {
  // A replaced instruction closes before any game is counted.
  const progress: Progress =
    status === "replaced"
      ? { measure: instruction.measure, followed: [], remaining: FOLLOWED_GAMES, complete: false }
      : instructionProgress(instruction, matches);
  const totals = verdict(instruction, progress);
  return {
    player: instruction.player,
    role: instruction.role,
    champ: instruction.champ,
    instruction: instruction.instruction,
    measure: instruction.measure,
    setAt: instruction.setAt,
    closedAt: now,
    status,
    ...(instruction.origin === undefined ? {} : { origin: instruction.origin }),
    games: progress.followed.length,
    counted: totals.counted,
    total: totals.total,
    applied: totals.yes,
    partly: totals.partly,
    notApplied: totals.no,
  };
}
