// What the players sheet knows of one player: the recent games of the stored
// form, the card model (records, index, main role, tags) and the threat of an
// enemy. Pure: the clock comes in as `now`.
import { isObject, objects, type Loose } from "../match-list";

const HOUR_MS = 3_600_000;

export interface FormGame {
  id: string;
  champion: string;
  win: boolean;
  /** ms */
  endedAt: number;
  /** The site's index of the game, 0 to 100. */
  score: number | null;
  role: string | null;
  kills: number;
  deaths: number;
  assists: number;
  cs: number;
  items: number[];
  queueId: number | null;
  remake: boolean;
  /** Percent of the damage of the player's side. */
  damageShare: number | null;
  vision: number | null;
  /** s */
  duration: number | null;
  buildingDamage: number | null;
  accountLevel: number | null;
}

export interface PlayerForm {
  games: FormGame[];
  group: number | null;
}

const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function readFormGame(raw: Loose): FormGame {
  return {
    id: text(raw.id) ?? String(finite(raw.id) ?? ""),
    champion: text(raw.champion) ?? "",
    win: raw.win === true,
    endedAt: finite(raw.endedAt) ?? 0,
    score: finite(raw.score),
    role: text(raw.role),
    kills: finite(raw.kills) ?? 0,
    deaths: finite(raw.deaths) ?? 0,
    assists: finite(raw.assists) ?? 0,
    cs: finite(raw.cs) ?? 0,
    items: Array.isArray(raw.items) ? raw.items.filter((i): i is number => finite(i) !== null) : [],
    queueId: finite(raw.queueId),
    remake: raw.remake === true,
    damageShare: finite(raw.damageShare),
    vision: finite(raw.vision),
    duration: finite(raw.duration),
    buildingDamage: finite(raw.buildingDamage),
    accountLevel: finite(raw.accountLevel),
  };
}

/** A stored form record; null when it is not one. */
export function readForm(raw: unknown): PlayerForm | null {
  if (!isObject(raw)) return null;
  const group = finite(raw.group);
  return { games: objects(raw.games).map(readFormGame), group: group === null ? null : Math.trunc(group) };
}

/** The form of a player in the stored forms, by the Riot ID in lower case. */
export function formOf(players: Loose | null | undefined, riotId: string | null | undefined): PlayerForm | null {
  if (!players || !riotId) return null;
  const key = riotId.trim().toLowerCase();
  return Object.hasOwn(players, key) ? readForm(players[key]) : null;
}

const newestFirst = (games: readonly FormGame[]) => [...games].sort((a, b) => b.endedAt - a.endedAt);
const round1 = (v: number) => Math.round(v * 10) / 10;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const mean = (values: readonly number[]) => values.reduce((s, v) => s + v, 0) / values.length;

export interface WinLoss {
  wins: number;
  losses: number;
}

function record(games: readonly FormGame[]): WinLoss | null {
  if (games.length === 0) return null;
  const wins = games.filter((g) => g.win).length;
  return { wins, losses: games.length - wins };
}

/** The run of equal results from the newest game. */
function run(games: readonly FormGame[]): { win: boolean; length: number } | null {
  if (games.length === 0) return null;
  let length = 1;
  while (length < games.length && games[length].win === games[0].win) length++;
  return { win: games[0].win, length };
}

// ---- card model ----------------------------------------------------------------------

export type TagId = "specialist" | "new-champion" | "off-role" | "win-streak" | "loss-streak" | "damage" | "vision" | "towers" | "new-account";
export type TagTone = "good" | "warn" | "info";

export interface CardTag {
  id: TagId;
  tone: TagTone;
  count?: number;
}

export const CARD = {
  specialistPoints: 300_000,
  specialistGames: 4,
  specialistShare: 0.7,
  newChampionPoints: 2_000,
  mainRoleGames: 3,
  mainRoleShare: 0.6,
  streak: 3,
  damageShare: 29,
  towersPerMinute: 350,
  newAccountLevel: 40,
  maxTags: 5,
} as const;

/** Vision score per minute that marks good vision, by position. */
export const VISION_MARK: Readonly<Record<string, number>> = { top: 0.9, jungle: 1.2, mid: 1, adc: 0.9, support: 2.2 };

export interface PlayerCardModel {
  level: number | null;
  games: FormGame[];
  hours12: WinLoss | null;
  week: WinLoss | null;
  index: { value: number; games: number } | null;
  mainRole: string | null;
  onChampion: { games: number; wins: number; kda: number } | null;
  kda: { kills: number; deaths: number; assists: number } | null;
  tags: CardTag[];
}

export interface CardInput {
  player: { bot: boolean; mastery: { points?: number | null } | null };
  recent: readonly FormGame[];
  /** Champion id of the champion played now. */
  champion: string | null;
  /** The row's role. */
  role: string | null;
  masteryRead: boolean;
  now: number;
}

function mainRoleOf(games: readonly FormGame[]): string | null {
  const roles = games.map((g) => g.role).filter((r): r is string => r !== null);
  if (roles.length < CARD.mainRoleGames) return null;
  const counts = new Map<string, number>();
  for (const r of roles) counts.set(r, (counts.get(r) ?? 0) + 1);
  let best: string | null = null;
  let bestCount = 0;
  for (const [r, c] of counts) {
    if (c > bestCount) {
      best = r;
      bestCount = c;
    }
  }
  return bestCount / roles.length >= CARD.mainRoleShare ? best : null;
}

/** Mean of a per-minute value over the games that have a duration. */
function perMinute(games: readonly FormGame[], value: (g: FormGame) => number | null): number | null {
  const rates = games
    .filter((g) => g.duration !== null && g.duration > 0 && value(g) !== null)
    .map((g) => (value(g) as number) / ((g.duration as number) / 60));
  return rates.length === 0 ? null : mean(rates);
}

export function buildPlayerCard({ player, recent, champion, role, masteryRead, now }: CardInput): PlayerCardModel {
  const games = newestFirst(recent.filter((g) => !g.remake));
  const scored = games.filter((g) => g.score !== null);
  const mainRole = mainRoleOf(games);
  const champ = champion?.toLowerCase() ?? null;
  const onChamp = champ ? games.filter((g) => g.champion.toLowerCase() === champ) : [];
  const points = typeof player.mastery?.points === "number" && Number.isFinite(player.mastery.points) ? player.mastery.points : null;
  const level = games.find((g) => g.accountLevel !== null)?.accountLevel ?? null;

  const tags: CardTag[] = [];
  const specialist =
    (points !== null && points >= CARD.specialistPoints) ||
    (onChamp.length >= CARD.specialistGames && onChamp.length / games.length >= CARD.specialistShare);
  if (specialist) tags.push({ id: "specialist", tone: "good" });
  else if (!player.bot && masteryRead && (points === null || points < CARD.newChampionPoints)) tags.push({ id: "new-champion", tone: "warn" });
  if (role && mainRole && role !== mainRole) tags.push({ id: "off-role", tone: "warn" });
  const streak = run(games);
  if (streak && streak.length >= CARD.streak) {
    tags.push(streak.win ? { id: "win-streak", tone: "good", count: streak.length } : { id: "loss-streak", tone: "warn", count: streak.length });
  }
  const shares = games.map((g) => g.damageShare).filter((v): v is number => v !== null);
  if (shares.length > 0 && mean(shares) >= CARD.damageShare && mainRole !== "support") tags.push({ id: "damage", tone: "info" });
  const mark = VISION_MARK[mainRole ?? role ?? ""];
  const vision = perMinute(games, (g) => g.vision);
  if (mark !== undefined && vision !== null && vision >= mark) tags.push({ id: "vision", tone: "good" });
  const towers = perMinute(games, (g) => g.buildingDamage);
  if (towers !== null && towers >= CARD.towersPerMinute) tags.push({ id: "towers", tone: "info" });
  if (level !== null && level < CARD.newAccountLevel && !player.bot) tags.push({ id: "new-account", tone: "warn" });

  const sum = (list: readonly FormGame[], f: (g: FormGame) => number) => list.reduce((s, g) => s + f(g), 0);
  const champRecord = record(onChamp);
  return {
    level,
    games,
    hours12: record(games.filter((g) => g.endedAt >= now - 12 * HOUR_MS)),
    week: record(games),
    index: scored.length === 0 ? null : { value: Math.round(mean(scored.map((g) => g.score as number))), games: scored.length },
    mainRole,
    onChampion: champRecord
      ? {
          games: onChamp.length,
          wins: champRecord.wins,
          kda: round1((sum(onChamp, (g) => g.kills) + sum(onChamp, (g) => g.assists)) / Math.max(1, sum(onChamp, (g) => g.deaths))),
        }
      : null,
    kda:
      games.length === 0
        ? null
        : {
            kills: round1(sum(games, (g) => g.kills) / games.length),
            deaths: round1(sum(games, (g) => g.deaths) / games.length),
            assists: round1(sum(games, (g) => g.assists) / games.length),
          },
    tags: tags.slice(0, CARD.maxTags),
  };
}

// ---- threat of an enemy ---------------------------------------------------------------

/** Queues whose games tell the recent form: normal, ranked, quickplay and clash. */
export const THREAT_QUEUES: ReadonlySet<number> = new Set([400, 420, 430, 440, 480, 490, 700]);

export interface Threat {
  score: number;
  index: number | null;
  week: WinLoss | null;
  today: WinLoss | null;
  streak: number | null;
  /** Whether the streak is a winning one. */
  streakWin: boolean;
  recentBased: boolean;
}

export interface ThreatInput {
  recent: readonly FormGame[];
  intelScore: number | null | undefined;
  solo: { wins: number; losses: number } | null | undefined;
  masteryPoints: number | null | undefined;
  now: number;
}

export function threatScore({ recent, intelScore, solo, masteryPoints, now }: ThreatInput): Threat {
  const games = newestFirst(recent.filter((g) => !g.remake && g.queueId !== null && THREAT_QUEUES.has(g.queueId)));
  const week = record(games);
  const today = record(games.filter((g) => g.endedAt >= now - 24 * HOUR_MS));
  const scored = games.filter((g) => g.score !== null);
  const index = scored.length >= 2 ? Math.round(mean(scored.map((g) => g.score as number))) : null;
  const r = run(games);
  const streak = r && r.length >= CARD.streak ? r.length : null;

  let score = 0;
  if (index !== null) score += clamp((index - 50) * 0.6, -12, 18);
  else if (typeof intelScore === "number" && Number.isFinite(intelScore)) score += clamp((intelScore - 50) * 0.4, -8, 12);
  if (week) score += clamp((week.wins - week.losses) * 2.5, -15, 15);
  if (today) score += clamp((today.wins - today.losses) * 2, -8, 8);
  if (streak !== null && r?.win) score += Math.min(6, (streak - 2) * 2);
  const points = typeof masteryPoints === "number" ? masteryPoints : 0;
  if (points >= 300_000) score += 8;
  else if (points >= 100_000) score += 4;
  const soloGames = solo ? solo.wins + solo.losses : 0;
  if (solo && soloGames >= 30) score += clamp((solo.wins / soloGames - 0.5) * 60, -6, 8);
  return { score: round1(score), index, week, today, streak, streakWin: streak !== null && !!r?.win, recentBased: week !== null || index !== null };
}

// ---- small lookups ----------------------------------------------------------------------

/** The four group colours, picked by (group − 1) modulo 4. */
export const GROUP_COLOURS = ["var(--color-ice)", "var(--color-warning)", "var(--color-primary)", "#f9a8d4"] as const;

export function groupColour(group: number): string {
  const i = (((Math.trunc(group) - 1) % 4) + 4) % 4;
  return GROUP_COLOURS[i];
}

export const SHEET_WIDTH = 1600;
export const SHEET_HEIGHT = 812;

/** The sheet in its own window: never above 125 %. */
export function sheetScale(width: number, height: number): number {
  return Math.max(0, Math.min(1.25, width / SHEET_WIDTH, height / SHEET_HEIGHT));
}

/** The sheet drawn as the overlay's widget, leaving room around it. */
export function scoutScale(width: number, height: number): number {
  return Math.max(0, Math.min((width * 0.94) / SHEET_WIDTH, (height * 0.84) / SHEET_HEIGHT));
}
