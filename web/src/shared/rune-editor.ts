// The rune editor's page: choosing trees, runes and shards so that the page
// always stays one the League client accepts. Pure.
import { runeTrees, statShards, treeById, type RuneSelection, type RuneTree } from "./game-data";

export type { RuneSelection };

/** Row of a rune in a tree (0 = keystones), or -1. */
export function rowOf(tree: RuneTree, id: number): number {
  return tree.slots.findIndex((slot) => slot.runes.some((r) => r.id === id));
}

const firstOf = (tree: RuneTree, row: number): number => tree.slots[row].runes[0].id;

/** One rune per row of the tree: the first listed in that row, else the row's first rune. */
export function primaryNormalise(tree: RuneTree, ids: readonly number[]): number[] {
  return tree.slots.map((_, row) => ids.find((id) => rowOf(tree, id) === row) ?? firstOf(tree, row));
}

/** Two runes of two different minor rows: the listed ones first, then the first runes of rows 1, 2, 3. */
export function secondaryNormalise(tree: RuneTree, ids: readonly number[]): number[] {
  const out: number[] = [];
  const used = new Set<number>();
  for (const id of ids) {
    const row = rowOf(tree, id);
    if (row >= 1 && !used.has(row)) {
      used.add(row);
      out.push(id);
    }
  }
  for (let row = 1; row < tree.slots.length && out.length < 2; row++) {
    if (!used.has(row)) {
      used.add(row);
      out.push(firstOf(tree, row));
    }
  }
  return out.slice(0, 2);
}

function shardsNormalise(shards: readonly number[]): number[] {
  return statShards.map((options, row) => (options.some((o) => o.id === shards[row]) ? shards[row] : options[0].id));
}

function trees(sel: RuneSelection): { primary: RuneTree; secondary: RuneTree } | null {
  const primary = treeById(sel.primaryStyle);
  const secondary = treeById(sel.subStyle);
  return primary && secondary ? { primary, secondary } : null;
}

export function pickPrimaryRune(sel: RuneSelection, id: number): RuneSelection {
  const t = trees(sel);
  if (!t) return sel;
  const row = rowOf(t.primary, id);
  if (row < 0) return sel;
  const primaryIds = primaryNormalise(t.primary, sel.primaryIds);
  primaryIds[row] = id;
  return { ...sel, primaryIds };
}

export function pickSecondaryRune(sel: RuneSelection, id: number): RuneSelection {
  const t = trees(sel);
  if (!t) return sel;
  const row = rowOf(t.secondary, id);
  if (row < 1) return sel;
  const chosen = secondaryNormalise(t.secondary, sel.secondaryIds);
  if (chosen.includes(id)) return sel;
  const sameRow = chosen.findIndex((c) => rowOf(t.secondary, c) === row);
  const kept = sameRow >= 0 ? chosen.filter((_, i) => i !== sameRow) : chosen.slice(1);
  return { ...sel, secondaryIds: [...kept, id] };
}

export function pickShard(sel: RuneSelection, row: number, shard: number): RuneSelection {
  const options = statShards[row];
  if (!options || !options.some((o) => o.id === shard)) return sel;
  const shards = shardsNormalise(sel.shards);
  shards[row] = shard;
  return { ...sel, shards };
}

export function pickPrimaryTree(sel: RuneSelection, treeId: number): RuneSelection {
  const tree = treeById(treeId);
  if (!tree || treeId === sel.primaryStyle) return sel;
  const oldPrimary = treeById(sel.primaryStyle);
  if (treeId === sel.subStyle && oldPrimary) {
    return {
      ...sel,
      primaryStyle: treeId,
      subStyle: sel.primaryStyle,
      primaryIds: primaryNormalise(tree, sel.secondaryIds),
      secondaryIds: secondaryNormalise(oldPrimary, sel.primaryIds),
    };
  }
  return { ...sel, primaryStyle: treeId, primaryIds: primaryNormalise(tree, []) };
}

export function pickSecondaryTree(sel: RuneSelection, treeId: number): RuneSelection {
  const tree = treeById(treeId);
  if (!tree || treeId === sel.primaryStyle || treeId === sel.subStyle) return sel;
  return { ...sel, subStyle: treeId, secondaryIds: [firstOf(tree, 1), firstOf(tree, 2)] };
}

/**
 * The page in its valid form (primary runes in row order, secondary runes by
 * row), or null when the client would refuse it.
 */
export function validateSelection(sel: unknown): RuneSelection | null {
  if (typeof sel !== "object" || sel === null) return null;
  const s = sel as Partial<RuneSelection>;
  const primary = treeById(s.primaryStyle);
  const secondary = treeById(s.subStyle);
  if (!primary || !secondary || primary.id === secondary.id) return null;
  const ids = (v: unknown) => (Array.isArray(v) ? v.filter((n): n is number => typeof n === "number") : []);
  const primaryIds = ids(s.primaryIds);
  const byRow = primary.slots.map((_, row) => primaryIds.find((id) => rowOf(primary, id) === row));
  if (byRow.some((id) => id === undefined)) return null;
  const shards = ids(s.shards);
  if (shards.length !== statShards.length || shards.some((id, row) => !statShards[row].some((o) => o.id === id))) return null;
  const second = ids(s.secondaryIds);
  const rows = second.map((id) => rowOf(secondary, id));
  if (second.length !== 2 || rows.some((r) => r < 1) || rows[0] === rows[1]) return null;
  const secondaryIds = rows[0] < rows[1] ? second : [second[1], second[0]];
  return { primaryStyle: primary.id, subStyle: secondary.id, primaryIds: byRow as number[], secondaryIds, shards };
}

const sameSet = (a: readonly number[], b: readonly number[]) =>
  a.length === b.length && [...a].sort((x, y) => x - y).every((v, i) => v === [...b].sort((x, y) => x - y)[i]);

export function sameSelection(a: RuneSelection | null, b: RuneSelection | null): boolean {
  if (!a || !b) return a === b;
  return (
    a.primaryStyle === b.primaryStyle &&
    a.subStyle === b.subStyle &&
    sameSet(a.primaryIds, b.primaryIds) &&
    sameSet(a.secondaryIds, b.secondaryIds) &&
    a.shards.length === b.shards.length &&
    a.shards.every((s, i) => s === b.shards[i])
  );
}

/** The web interface's build page (trees as objects) as an editor page, or null. */
export function selectionOfBuildPage(page: unknown): RuneSelection | null {
  if (typeof page !== "object" || page === null) return null;
  const p = page as Record<string, unknown>;
  const treeId = (v: unknown) => (typeof v === "object" && v !== null && typeof (v as { id?: unknown }).id === "number" ? (v as { id: number }).id : 0);
  const ids = (v: unknown) => (Array.isArray(v) ? v.filter((n): n is number => typeof n === "number") : []);
  const primaryStyle = treeId(p.primary);
  const subStyle = treeId(p.secondary);
  if (primaryStyle === 0 || subStyle === 0) return null;
  return { primaryStyle, subStyle, primaryIds: ids(p.primaryIds), secondaryIds: ids(p.secondaryIds), shards: ids(p.shards) };
}

export { runeTrees, statShards };
