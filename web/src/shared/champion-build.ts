// A champion's build as the site measures it: the special game modes with their
// own builds, the parts borrowed from the champion's main position when its
// position is thinly played, and the six-item order. Pure.
import { isObject, objects, type Loose } from "./match-list";
import { fill, pickText, type Lang, type TextPair } from "./texts";

export type SpecialMode = "aram" | "mayhem" | "arena";

export const MODE_LABELS: Record<SpecialMode, string> = { aram: "ARAM", mayhem: "ARAM Mayhem", arena: "Arena" };

const QUEUE_MODES: ReadonlyMap<number, SpecialMode> = new Map([
  [450, "aram"],
  [2400, "mayhem"],
  [1700, "arena"],
  [1710, "arena"],
]);
/** Ranked, draft and quickplay queues of the Rift: never a special mode, whatever the mode text says. */
const RIFT_QUEUES: ReadonlySet<number> = new Set([400, 420, 430, 440, 480, 490]);
const TEXT_MODES: Readonly<Record<string, SpecialMode>> = { ARAM: "aram", CHERRY: "arena", KIWI: "mayhem" };

export function modeOfGame(queueId: number | null | undefined, gameMode: string | null | undefined): SpecialMode | null {
  if (typeof queueId === "number") {
    const listed = QUEUE_MODES.get(queueId);
    if (listed) return listed;
    if (RIFT_QUEUES.has(queueId)) return null;
  }
  const text = (gameMode ?? "").toUpperCase();
  return Object.hasOwn(TEXT_MODES, text) ? TEXT_MODES[text] : null;
}

export type BuildPart = "items" | "runes" | "spells" | "starts" | "skills";
export const BUILD_PARTS: readonly BuildPart[] = ["items", "runes", "spells", "starts", "skills"];

/** Below this many games at the position, a part may come from the main position. */
export const THIN_GAMES = 3;

export interface ChampionBuild {
  order: number[];
  starts: number[];
  skills: string[];
  priority: string[];
  spells: [string, string] | null;
  runes: Loose | null;
  games: number;
  fallback: boolean;
  borrowed: BuildPart[];
  mode?: SpecialMode;
  modeMissing?: SpecialMode;
}

// ---- reading the answers -----------------------------------------------------------

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const obj = (v: unknown): Loose => (isObject(v) ? v : {});

/** Ids of a list of numbers or of entries like {id, …}; empty entries dropped. */
export function idsOf(list: unknown): number[] {
  if (!Array.isArray(list)) return [];
  return list.map((e) => (isObject(e) ? num(e.id) : num(e))).filter((id) => id > 0);
}

/** Letters of a skill order given as a list or as one text. */
function letters(v: unknown): string[] {
  if (typeof v === "string") return [...v].filter((c) => c.trim() !== "");
  return Array.isArray(v) ? v.filter((c): c is string => typeof c === "string" && c !== "") : [];
}

/** Two spell keys, given as a list or as {ids}. */
function spellPair(v: unknown): [string, string] | null {
  const list = Array.isArray(v) ? v : obj(v).ids;
  if (!Array.isArray(list) || list.length < 2) return null;
  const [a, b] = list;
  return typeof a === "string" && typeof b === "string" ? [a, b] : null;
}

/** Item ids given as a list or as {items}. */
function itemList(v: unknown): number[] {
  return idsOf(Array.isArray(v) ? v : obj(v).items);
}

const firstVariant = (answer: Loose): Loose => obj(objects(answer.variants)[0]);
const buildOf = (answer: Loose): Loose => obj(answer.build);

/** Games behind each part of a champion answer. */
export function partGames(answer: Loose): Record<BuildPart, number> {
  const variant = firstVariant(answer);
  const build = buildOf(answer);
  const starts = obj(build.starts);
  const hasPrimary = isObject(obj(variant.runePage).primary) && num(obj(obj(variant.runePage).primary).id) > 0;
  return {
    items: num(variant.games),
    runes: hasPrimary ? num(obj(build.runes).games) : 0,
    spells: num(obj(build.spells).games),
    starts: itemList(starts.items).length > 0 ? num(starts.games) : 0,
    skills: letters(variant.skillOrder).length > 0 ? num(obj(build.skills).games) : 0,
  };
}

/** The champion's main position (first entry of `roles`), or null. */
export function mainRoleOf(answer: Loose): string | null {
  const role = objects(answer.roles)[0]?.role;
  return typeof role === "string" && role !== "" ? role : null;
}

/** Whether the all-positions answer must be asked too. */
export function needsBorrowing(answer: Loose, role: string | null, mode: SpecialMode | null): boolean {
  if (mode || !role) return false;
  const main = mainRoleOf(answer);
  if (!main || main === role) return false;
  const games = partGames(answer);
  return BUILD_PARTS.some((p) => games[p] < THIN_GAMES);
}

/** The parts to take from the all-positions answer. */
export function borrowedParts(position: Loose, all: Loose | null): BuildPart[] {
  if (!all) return [];
  const here = partGames(position);
  const there = partGames(all);
  return BUILD_PARTS.filter((p) => here[p] < THIN_GAMES && there[p] > here[p]);
}

const EXTRA_SLOTS = ["fourth", "fifth", "sixth"] as const;
const SIX = 6;

/** The first variant's items, its boots second, then the build's slot and option lists until six. */
export function sixItems(variant: Loose, build: Loose): number[] {
  const order: number[] = [];
  for (const id of idsOf(variant.items)) if (!order.includes(id)) order.push(id);
  const boots = num(variant.boots);
  if (boots > 0 && !order.includes(boots)) order.splice(order.length === 0 ? 0 : 1, 0, boots);
  const slots = obj(build.slots);
  const options = idsOf(build.options);
  const candidates = [...EXTRA_SLOTS.map((s) => idsOf(slots[s])), options, options, options];
  for (const list of candidates) {
    if (order.length >= SIX) break;
    const next = list.find((id) => !order.includes(id));
    if (next !== undefined) order.push(next);
  }
  return order.slice(0, SIX);
}

/** The build from the position answer and, when borrowing applied, the all-positions answer. */
export function assembleBuild(position: Loose, all: Loose | null, mode: SpecialMode | null): ChampionBuild {
  const borrowed = borrowedParts(position, all);
  const from = (part: BuildPart): Loose => (borrowed.includes(part) && all ? all : position);
  const runePage = firstVariant(from("runes")).runePage;
  const build: ChampionBuild = {
    order: sixItems(firstVariant(from("items")), buildOf(from("items"))),
    starts: itemList(obj(buildOf(from("starts")).starts).items),
    skills: letters(firstVariant(from("skills")).skillOrder),
    priority: letters(obj(buildOf(from("skills")).skills).order),
    spells: spellPair(buildOf(from("spells")).spells),
    runes: isObject(runePage) ? runePage : null,
    games: num(position.buildGames),
    fallback: mode !== null || borrowed.length > 0,
    borrowed,
  };
  if (mode) build.modeMissing = mode;
  return build;
}

/** The mode's own build, or null when the answer is not ok or has no item order. */
export function modeBuild(answer: unknown, mode: SpecialMode): ChampionBuild | null {
  if (!isObject(answer) || answer.status !== "ok") return null;
  const order = idsOf(answer.order);
  if (order.length === 0) return null;
  return {
    order: order.slice(0, SIX),
    starts: itemList(answer.starts),
    skills: [],
    priority: letters(Array.isArray(answer.priority) || typeof answer.priority === "string" ? answer.priority : obj(answer.priority).order),
    spells: spellPair(answer.spells),
    runes: isObject(answer.runes) ? answer.runes : null,
    games: num(answer.games),
    fallback: false,
    borrowed: [],
    mode,
  };
}

// ---- the borrowed-parts notice -------------------------------------------------------

export const PART_WORDS: Record<BuildPart, TextPair> = {
  items: { fr: "objets", en: "items" },
  runes: { fr: "runes", en: "runes" },
  spells: { fr: "sorts", en: "spells" },
  starts: { fr: "départ", en: "starting items" },
  skills: { fr: "compétences", en: "skills" },
};

export const BORROWED_ALL: TextPair = {
  fr: "Trop peu de parties à ce poste : c'est le build de son poste principal.",
  en: "Too few games at this position: this is the build of its main position.",
};
export const BORROWED_SOME: TextPair = {
  fr: "Trop peu de parties à ce poste pour : {}. Repris de son poste principal ; le reste est mesuré à ce poste.",
  en: "Too few games at this position for: {}. Taken from its main position; the rest is measured at this position.",
};

export function borrowedNotice(parts: readonly BuildPart[], lang: Lang): string | null {
  if (parts.length === 0) return null;
  if (BUILD_PARTS.every((p) => parts.includes(p))) return pickText(lang, BORROWED_ALL.fr, BORROWED_ALL.en);
  const words = BUILD_PARTS.filter((p) => parts.includes(p)).map((p) => pickText(lang, PART_WORDS[p].fr, PART_WORDS[p].en));
  return fill(pickText(lang, BORROWED_SOME.fr, BORROWED_SOME.en), words.join(", "));
}
