// What champion select derives from the draft, apart from drawing: champion
// ids of the slots, the player's position, the draft request's query, the lane
// map shown and the rune sources offered. Pure.
import type { DraftSlot, DraftSnapshot } from "../../shared/draft";
import type { Position } from "../../shared/game-data";
import { isPosition, moveChampion, positionOf, type SideMap, type LaneCorrections } from "../../shared/lanes";
import { isObject, objects, type Loose } from "../../shared/match-list";
import { POSITIONS } from "../../shared/scores";
import type { SiteAnswer } from "../../shared/site";

export type IdOfKey = (key: number) => string | null;

export interface AllySlot extends DraftSlot {
  /** Champion id, or null without a champion. */
  champion: string | null;
}

export function allySlots(draft: DraftSnapshot, idOf: IdOfKey): AllySlot[] {
  return draft.allies.map((s) => ({ ...s, champion: s.championKey > 0 ? idOf(s.championKey) : null }));
}

export function enemyIds(draft: DraftSnapshot, idOf: IdOfKey): string[] {
  return draft.enemies.map(idOf).filter((id): id is string => id !== null);
}

export const NO_CORRECTIONS: LaneCorrections = { ally: null, enemy: null };

/** The lane the corrections give my champion, else my slot's role. */
export function declaredPosition(me: AllySlot | null, corrections: LaneCorrections): Position | null {
  if (!me) return null;
  return (me.champion ? positionOf(corrections.ally, me.champion) : null) ?? me.role;
}

/** The role of the draft answer's lane whose ally is my champion. */
export function inferredPosition(answer: SiteAnswer | null, champion: string | null): Position | null {
  if (!answer || !champion) return null;
  const lane = objects(answer.lanes).find((l) => l.ally === champion);
  return lane && isPosition(lane.role) ? lane.role : null;
}

/** The draft request's query, or null while no champion is known on either side. */
export function draftQuery(
  allies: readonly AllySlot[],
  enemies: readonly string[],
  corrections: LaneCorrections,
  position: Position | null,
  counter: number,
): Record<string, string> | null {
  const picked = allies.filter((a) => a.champion);
  if (picked.length === 0 && enemies.length === 0) return null;
  const query: Record<string, string> = {
    allies: picked.map((a) => `${a.champion}:${positionOf(corrections.ally, a.champion as string) ?? a.role ?? ""}`).join(","),
    ennemis: enemies.map((e) => `${e}:${positionOf(corrections.enemy, e) ?? ""}`).join(","),
  };
  if (position) query.role = position;
  if (counter !== 0) query.v = String(counter);
  return query;
}

export interface LaneMap {
  ally: SideMap;
  enemy: SideMap;
}

/** The lanes shown: the site's when it answered, else the corrections and slot roles. */
export function laneMap(answer: SiteAnswer | null, allies: readonly AllySlot[], enemies: readonly string[], corrections: LaneCorrections): LaneMap {
  const ally: SideMap = {};
  const enemy: SideMap = {};
  if (answer) {
    for (const lane of objects(answer.lanes)) {
      if (!isPosition(lane.role)) continue;
      if (typeof lane.ally === "string" && lane.ally) ally[lane.role] = lane.ally;
      if (typeof lane.enemy === "string" && lane.enemy) enemy[lane.role] = lane.enemy;
    }
    return { ally, enemy };
  }
  for (const a of allies) {
    if (!a.champion) continue;
    const lane = positionOf(corrections.ally, a.champion) ?? a.role;
    if (lane && !ally[lane]) ally[lane] = a.champion;
  }
  for (const e of enemies) {
    const wanted = positionOf(corrections.enemy, e);
    const lane = wanted && !enemy[wanted] ? wanted : POSITIONS.find((p) => !enemy[p]);
    if (lane) enemy[lane] = e;
  }
  return { ally, enemy };
}

/** The corrections after dropping a champion on a lane: the side's whole shown map, moved. */
export function corrected(corrections: LaneCorrections, shown: LaneMap, side: "ally" | "enemy", champion: string, position: Position): LaneCorrections {
  const before = shown[side];
  const after = moveChampion(before, champion, position);
  return after === before ? corrections : { ...corrections, [side]: after };
}

/** The ally slot shown in a lane: the one holding its champion, else the pick-less ally assigned there. */
export function slotOfLane(allies: readonly AllySlot[], position: Position, champion: string | undefined): AllySlot | null {
  if (champion) return allies.find((a) => a.champion === champion) ?? null;
  return allies.find((a) => !a.champion && a.role === position) ?? null;
}

/** The draft answer's lane of a role, or an empty record. */
export function answerLane(answer: SiteAnswer | null, role: Position): Loose {
  return objects(answer?.lanes).find((l) => l.role === role) ?? {};
}

// ---- rune sources ----------------------------------------------------------------

export interface RuneSource {
  id: string;
  /** Label parts: the page's rank among the pages, or the player's name. */
  kind: "page" | "otp";
  index: number;
  name: string;
  win: number;
  games: number;
  otp: boolean;
  tier: string;
  page: unknown;
  specialist: boolean;
}

const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function runeSources(builds: SiteAnswer | null): RuneSource[] {
  if (!builds || builds.status !== "ok") return [];
  const pages = objects(builds.pages).map((p, i): RuneSource => ({
    id: `page-${i}`, kind: "page", index: i, name: "", win: n(p.win), games: n(p.games), otp: false, tier: "", page: p.page, specialist: false,
  }));
  const otps: RuneSource[] = [];
  objects(builds.otp).forEach((o, i) => {
    if (!isObject(o.page)) return;
    otps.push({
      id: `otp-${i}`, kind: "otp", index: i, name: typeof o.name === "string" ? o.name : "", win: n(o.win), games: n(o.games),
      otp: o.otp === true, tier: typeof o.tier === "string" ? o.tier : "", page: o.page, specialist: true,
    });
  });
  return [...pages, ...otps];
}
