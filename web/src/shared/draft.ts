// The League client's champion-select draft, read into the player's own slot,
// the allies in team order and the enemies' champions. Pure.
import type { Position } from "./game-data";
import { isObject, objects, type Loose } from "./match-list";

export interface DraftSlot {
  /** The picked champion, else the hovered one, else 0. */
  championKey: number;
  locked: boolean;
  role: Position | null;
  isMe: boolean;
  /** 0 for the player; the other members 1, 2, 3 … in team order. */
  ally: number;
}

export interface DraftSnapshot {
  me: DraftSlot | null;
  allies: DraftSlot[];
  enemies: number[];
  bans: { mine: number[]; theirs: number[] };
  phase: string | null;
}

const CLIENT_POSITIONS: Readonly<Record<string, Position>> = {
  top: "top",
  jungle: "jungle",
  middle: "mid",
  mid: "mid",
  bottom: "adc",
  bot: "adc",
  utility: "support",
  support: "support",
};

/** Our position of the client's `assignedPosition`, any letter case; null for anything else. */
export function draftPosition(text: unknown): Position | null {
  if (typeof text !== "string") return null;
  const lower = text.trim().toLowerCase();
  return Object.hasOwn(CLIENT_POSITIONS, lower) ? CLIENT_POSITIONS[lower] : null;
}

const positive = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0);
const keys = (list: unknown): number[] => (Array.isArray(list) ? list.map(positive).filter((k) => k > 0) : []);

export function normaliseDraft(raw: unknown): DraftSnapshot {
  const d: Loose = isObject(raw) ? raw : {};
  const local = typeof d.localPlayerCellId === "number" ? d.localPlayerCellId : -1;
  let next = 1;
  const allies = objects(d.myTeam).map((m): DraftSlot => {
    const picked = positive(m.championId);
    const isMe = typeof m.cellId === "number" && m.cellId === local;
    return {
      championKey: picked || positive(m.championPickIntent),
      locked: picked > 0,
      role: draftPosition(m.assignedPosition),
      isMe,
      ally: isMe ? 0 : next++,
    };
  });
  const bans = isObject(d.bans) ? d.bans : {};
  return {
    me: allies.find((s) => s.isMe) ?? null,
    allies,
    enemies: keys(objects(d.theirTeam).map((m) => m.championId)),
    bans: { mine: keys(bans.mine), theirs: keys(bans.theirs) },
    phase: typeof d.phase === "string" ? d.phase : null,
  };
}
