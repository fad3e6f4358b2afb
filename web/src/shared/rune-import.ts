// Writing a champion's rune page, and optionally its two summoner spells, into
// the League client: what is sent, in which order, and what the user is told.
import { assembleBuild, modeBuild, modeOfGame, needsBorrowing, type BuildPart, type SpecialMode } from "./champion-build";
import { summonerSpellIds, type RuneSelection } from "./game-data";
import { isObject, type Loose } from "./match-list";
import { champSelect, gameLineup, importRunes, logEvent, setSpells, type RunePage } from "./native";
import { validateSelection } from "./rune-editor";
import { siteGet, type Query, type SiteAnswer } from "./site";
import { fill, pickText, type Lang, type TextPair } from "./texts";

export { summonerSpellIds };

export const PAGE_PREFIX = "HALVO";
export const PAGE_NAME_LIMIT = 25;

const POSITION_SUFFIXES: Readonly<Record<string, string>> = {
  top: "Top",
  jungle: "Jungle",
  mid: "Mid",
  adc: "ADC",
  support: "Support",
};

export function runePageName(displayName: string, position: string | null): string {
  const base = `${PAGE_PREFIX} ${displayName}`;
  const suffix = position && Object.hasOwn(POSITION_SUFFIXES, position) ? POSITION_SUFFIXES[position] : null;
  const suffixed = suffix ? `${base} ${suffix}` : null;
  const name = suffixed && suffixed.length <= PAGE_NAME_LIMIT ? suffixed : base;
  return name.slice(0, PAGE_NAME_LIMIT).trim();
}

const ids = (v: unknown): number[] => (Array.isArray(v) ? v.filter((n): n is number => typeof n === "number") : []);
const treeId = (v: unknown): number => (isObject(v) && typeof v.id === "number" ? v.id : 0);

function page(name: string, position: string | null, primary: number, sub: number, p: number[], s: number[], shards: number[]): RunePage | null {
  if (p.length !== 4 || s.length !== 2 || shards.length !== 3) return null;
  return { name: runePageName(name, position), primaryStyleId: primary, subStyleId: sub, selectedPerkIds: [...p, ...s, ...shards] };
}

/** The page of a site build (`primary`/`secondary` tree objects), or null. */
export function runePageFromBuild(name: string, build: unknown, position: string | null): RunePage | null {
  if (!isObject(build)) return null;
  const primary = treeId(build.primary);
  const sub = treeId(build.secondary);
  if (!primary || !sub) return null;
  return page(name, position, primary, sub, ids(build.primaryIds), ids(build.secondaryIds), ids(build.shards));
}

export function runePageFromSelection(name: string, sel: RuneSelection, position: string | null): RunePage | null {
  if (sel.primaryStyle === sel.subStyle) return null;
  return page(name, position, sel.primaryStyle, sel.subStyle, sel.primaryIds, sel.secondaryIds, sel.shards);
}

/**
 * The two spell numbers to send: a wanted spell already equipped keeps its
 * slot, the other takes the free slot. Null when a key has no number or both
 * keys are the same spell.
 */
export function spellSlots(current: readonly number[] | null | undefined, keys: readonly string[]): [number, number] | null {
  if (keys.length !== 2) return null;
  const wanted = keys.map((k) => (Object.hasOwn(summonerSpellIds, k) ? summonerSpellIds[k] : 0));
  if (wanted.some((n) => n === 0) || wanted[0] === wanted[1]) return null;
  const slots: Array<number | null> = [null, null];
  const rest: number[] = [];
  for (const spell of wanted) {
    const at = current ? current.indexOf(spell) : -1;
    if (at === 0 || at === 1) slots[at] = spell;
    else rest.push(spell);
  }
  for (const spell of rest) slots[slots[0] === null ? 0 : 1] = spell;
  return [slots[0] as number, slots[1] as number];
}

// ---- the best build of the site ---------------------------------------------------

export interface ImportableBuild {
  runes: Loose | null;
  spells: [string, string] | null;
  borrowed: BuildPart[];
}

export type SiteGet = (path: string, query: Query, lang: Lang) => Promise<SiteAnswer>;

const CHAMPION_PATH = "/api/app/champion";
const MODE_BUILD_PATH = "/api/app/mode-build";

/** The special mode of the game being drafted, from the League client's lineup; null for the Rift or when unknown. */
async function currentMode(): Promise<SpecialMode | null> {
  const lineup = await gameLineup().catch(() => null);
  return modeOfGame(lineup?.queueId ?? null, null);
}

/**
 * The site's build for the import, asked afresh (never from the cache); null
 * when there is none. In a special mode it is the mode's own build; without
 * one, the champion's runes of all positions and no spells, since the Rift's
 * spells (Smite…) may not exist in that mode.
 */
export async function bestBuildForImport(
  champion: string, position: string | null, lang: Lang, get: SiteGet = siteGet, mode: () => Promise<SpecialMode | null> = currentMode,
): Promise<ImportableBuild | null> {
  const special = await mode();
  if (special) {
    const own = modeBuild(await get(MODE_BUILD_PATH, { id: champion, mode: special }, lang).catch(() => null), special);
    if (own && (own.runes || own.spells)) return { runes: own.runes, spells: own.spells, borrowed: [] };
  }
  const answer = await get(CHAMPION_PATH, position && !special ? { id: champion, role: position } : { id: champion }, lang);
  if (answer.status !== "ok") return null;
  let all: SiteAnswer | null = null;
  if (needsBorrowing(answer, position, special)) {
    all = await get(CHAMPION_PATH, { id: champion }, lang).then((a) => (a.status === "ok" ? a : null), () => null);
  }
  const build = assembleBuild(answer, all, special);
  const spells = special ? null : build.spells;
  if (!build.runes && !spells) return null;
  return { runes: build.runes, spells, borrowed: build.borrowed };
}

// ---- the import -------------------------------------------------------------------

export interface ImportStatus {
  champion: string;
  kind: "working" | "done" | "error";
  text: string;
}

export interface BuildImport {
  champion: string;
  displayName: string;
  role: string | null;
  runes: boolean;
  spells: boolean;
  /** The page on screen: imported as it is. */
  page?: unknown;
  /** The spells on screen (publisher's keys), or null when none are shown: set as they are. */
  spellKeys?: readonly string[] | null;
}

/** What the import reaches outside; the tests give their own. */
export interface ImportServices {
  bestBuild: (champion: string, position: string | null, lang: Lang) => Promise<ImportableBuild | null>;
  importRunes: (page: RunePage) => Promise<unknown>;
  champSelect: () => Promise<{ mySpells: readonly number[] | null }>;
  setSpells: (spell1: number, spell2: number) => Promise<unknown>;
  logEvent: (level: "warn", message: string) => void;
}

const LIVE_SERVICES: ImportServices = {
  bestBuild: (c, p, l) => bestBuildForImport(c, p, l),
  importRunes,
  champSelect,
  setSpells,
  logEvent,
};

export const IMPORT_TEXTS = {
  working: { fr: "Import en cours…", en: "Importing…" },
  pageActive: { fr: "page «\u00a0{}\u00a0» active", en: "page “{}” active" },
  spellsChosen: { fr: "sorts du build choisis", en: "build spells picked" },
  spellsInPlace: { fr: "sorts déjà en place", en: "spells already in place" },
  fromMain: { fr: "{} de son poste principal", en: "{} from its main position" },
  runesWord: { fr: "runes", en: "runes" },
  spellsWord: { fr: "sorts", en: "spells" },
  and: { fr: " et ", en: " and " },
  nothing: { fr: "Rien à importer.", en: "Nothing to import." },
} satisfies Record<string, TextPair>;

/** The native or our own error text, tested in this order, and what the user reads. */
/** Said when the site has no build of a champion (and gave no words of its own). */
export const NO_MEASURED_BUILD: TextPair = { fr: "Pas encore de build mesuré pour ce champion.", en: "No measured build for this champion yet." };

export const IMPORT_ERRORS: ReadonlyArray<readonly [string | null, TextPair]> = [
  ["aucune page libre", { fr: "Aucune page de runes modifiable dans le client.", en: "No editable rune page in the client." }],
  ["modification précédente sans réponse", {
    fr: "Une modification précédente attend encore la réponse du client League. Réessaie dans un instant.",
    en: "An earlier change is still waiting for the League client's answer. Try again in a moment.",
  }],
  ["sans build", NO_MEASURED_BUILD],
  ["client", { fr: "Le client League ne répond pas.", en: "The League client isn't responding." }],
  [null, { fr: "Import impossible pour l'instant.", en: "Import failed for now." }],
];

/** The native error names the page given up to make room when the new page could not be made. */
export const GIVEN_UP_PAGE: ReadonlyArray<readonly [RegExp, TextPair]> = [
  [/ ; page «\s(.*)\s» remise en place$/, { fr: "Ta page «\u00a0{}\u00a0» est remise en place.", en: "Your page “{}” is back." }],
  [/ ; page «\s(.*)\s» non remise$/, { fr: "Ta page «\u00a0{}\u00a0» n'a pas pu être remise.", en: "Your page “{}” could not be put back." }],
];

export function importErrorMessage(error: string, lang: Lang): string {
  const [, message] = IMPORT_ERRORS.find(([part]) => part === null || error.includes(part)) as readonly [string | null, TextPair];
  const text = pickText(lang, message.fr, message.en);
  for (const [form, fate] of GIVEN_UP_PAGE) {
    const name = form.exec(error)?.[1];
    if (name !== undefined) return `${text} ${fill(pickText(lang, fate.fr, fate.en), name)}`;
  }
  return text;
}

const NO_BUILD = "sans build";

function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

function sentence(parts: string[], lang: Lang): string {
  if (parts.length === 0) return pickText(lang, IMPORT_TEXTS.nothing.fr, IMPORT_TEXTS.nothing.en);
  const joined = parts.join(" · ") + ".";
  return joined.charAt(0).toUpperCase() + joined.slice(1);
}

export async function importBuild(request: BuildImport, lang: Lang, services: ImportServices = LIVE_SERVICES): Promise<ImportStatus> {
  const t = (pair: TextPair) => pickText(lang, pair.fr, pair.en);
  const given = request.page !== undefined ? validateSelection(request.page) : null;
  // What the card shows is imported as shown; the site is asked only for what it does not show.
  const shownSpells = request.spellKeys !== undefined;
  try {
    const asksSite = (request.runes && !given) || (request.spells && !shownSpells);
    const best = asksSite ? await services.bestBuild(request.champion, request.role, lang) : null;
    if (asksSite && !best) throw NO_BUILD;
    const said: string[] = [];
    if (request.runes) {
      const runePage = given
        ? runePageFromSelection(request.displayName, given, request.role)
        : best ? runePageFromBuild(request.displayName, best.runes, request.role) : null;
      if (!runePage) throw NO_BUILD;
      await services.importRunes(runePage);
      said.push(fill(t(IMPORT_TEXTS.pageActive), runePage.name));
    }
    const spells = shownSpells ? request.spellKeys : best?.spells;
    if (request.spells && spells) {
      const current = (await services.champSelect()).mySpells ?? null;
      const pair = spellSlots(current, spells);
      if (pair) {
        if (current && pair[0] === current[0] && pair[1] === current[1]) {
          said.push(t(IMPORT_TEXTS.spellsInPlace));
        } else {
          await services.setSpells(pair[0], pair[1]);
          said.push(t(IMPORT_TEXTS.spellsChosen));
        }
      }
    }
    const borrowed: string[] = [];
    if (request.runes && !given && best?.borrowed.includes("runes")) borrowed.push(t(IMPORT_TEXTS.runesWord));
    if (request.spells && !shownSpells && best?.borrowed.includes("spells")) borrowed.push(t(IMPORT_TEXTS.spellsWord));
    if (borrowed.length > 0) said.push(fill(t(IMPORT_TEXTS.fromMain), borrowed.join(t(IMPORT_TEXTS.and))));
    return { champion: request.champion, kind: "done", text: sentence(said, lang) };
  } catch (e) {
    const text = errorText(e);
    services.logEvent("warn", `import du build : ${text}`);
    return { champion: request.champion, kind: "error", text: importErrorMessage(text, lang) };
  }
}
