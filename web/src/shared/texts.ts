// Languages, text pairs and the small shared rules that every view uses to
// speak French first and English second.
import { createContext, createElement, useCallback, useContext, type ReactNode } from "react";

export type Lang = "fr" | "en";
export const LANGS: readonly Lang[] = ["en", "fr"];

/** A user-facing text, written once in each language. */
export interface TextPair {
  fr: string;
  en: string;
}

export function isLang(value: unknown): value is Lang {
  return value === "fr" || value === "en";
}

export function pickText(lang: Lang, fr: string, en: string): string {
  return lang === "fr" ? fr : en;
}

export function textOf(pair: TextPair, lang: Lang): string {
  return pickText(lang, pair.fr, pair.en);
}

/** Fills the "{}" slots of a text in order. */
export function fill(text: string, ...values: Array<string | number>): string {
  let i = 0;
  return text.replace(/\{\}/g, () => (i < values.length ? String(values[i++]) : "{}"));
}

export function localeTag(lang: Lang): string {
  return lang === "fr" ? "fr-FR" : "en-US";
}

/** Language folder of the publisher's static data. */
export function dataLocale(lang: Lang): string {
  return lang === "fr" ? "fr_FR" : "en_US";
}

export function langOfLocale(locale: string | null | undefined): Lang {
  return (locale ?? "").toLowerCase().startsWith("fr") ? "fr" : "en";
}

/** Start-up language: a valid stored choice, else the browser's language. */
export function chooseLang(stored: unknown, browserLanguage: string | undefined): Lang {
  if (isLang(stored)) return stored;
  return langOfLocale(browserLanguage);
}

/**
 * The language a window starts in: the one chosen, else the one last shown (the League client's,
 * kept from the previous run), else the system's. The client is read only seconds after the
 * start: without the last shown, a French player on an English system saw English screens until then.
 */
export function startLang(chosen: unknown, lastShown: unknown, browserLanguage: string | undefined): Lang {
  return chooseLang(isLang(chosen) ? chosen : lastShown, browserLanguage);
}

export function formatNumber(lang: Lang, value: number, digits = 0): string {
  return new Intl.NumberFormat(localeTag(lang), { maximumFractionDigits: digits }).format(value);
}

/** A difference with its sign written ("+2,4", "−1"), in the language's format. */
export function formatSigned(lang: Lang, value: number, digits = 0): string {
  return new Intl.NumberFormat(localeTag(lang), { maximumFractionDigits: digits, signDisplay: "exceptZero" }).format(value);
}

// Longer names first, so that "Grand Maître" is never read as "Maître".
const RANK_NAMES: ReadonlyArray<readonly [string, string]> = [
  ["Grand Maître", "Grandmaster"],
  ["Non classé", "Unranked"],
  ["Émeraude", "Emerald"],
  ["Platine", "Platinum"],
  ["Diamant", "Diamond"],
  ["Maître", "Master"],
  ["Argent", "Silver"],
  ["Tous", "All"],
  ["Fer", "Iron"],
  ["Or", "Gold"],
];

export function translateRank(text: string, lang: Lang): string {
  if (lang === "fr") return text;
  for (const [fr, en] of RANK_NAMES) {
    if (text === fr || text.startsWith(fr + " ") || text.startsWith(fr + "+")) {
      return en + text.slice(fr.length);
    }
  }
  return text;
}

// French data texts and their English, applied to whole texts only.
const DICTIONARY: ReadonlyMap<string, string> = new Map([
  // queues and filters
  ["Classée solo", "Ranked Solo"],
  ["Classée flex", "Ranked Flex"],
  ["Classée 5c5", "Ranked 5v5"],
  ["ARAM", "ARAM"],
  ["Draft normale", "Normal Draft"],
  ["Partie rapide", "Quickplay"],
  ["ARAM Mayhem", "ARAM: Mayhem"],
  ["Arena", "Arena"],
  ["Toutes", "All"],
  ["Tous", "All"],
  ["Toutes classées", "All ranked"],
  ["Solo/Duo", "Solo/Duo"],
  ["Flex", "Flex"],
  ["5c5", "5v5"],
  ["Non classé", "Unranked"],
  // axes and metrics
  ["Farm", "Farm"],
  ["Combats", "Fights"],
  ["Vision", "Vision"],
  ["Déplacement", "Movement"],
  ["Gestion de l'avance", "Lead management"],
  ["Gestion de la partie serrée", "Playing close games"],
  ["Sbires par minute", "Minions per minute"],
  ["Gold par minute", "Gold per minute"],
  ["Morts par 10 min", "Deaths per 10 min"],
  ["Participation aux kills", "Kill participation"],
  ["Dégâts par minute", "Damage per minute"],
  ["Kills par 10 min", "Kills per 10 min"],
  ["Assistances par 10 min", "Assists per 10 min"],
  ["Score de vision par minute", "Vision score per minute"],
  ["Balises détruites par 10 min", "Wards cleared per 10 min"],
  ["Présence aux objectifs", "Objective presence"],
  ["Rotations utiles par 10 min", "Useful roams per 10 min"],
  ["Morts isolées par 10 min", "Isolated deaths per 10 min"],
  ["Écart de gold à 15 min face à l'adversaire direct", "Gold gap at 15 min vs the direct opponent"],
  ["Évolution de l'écart de gold après 15 min", "Gold lead change after 15 min"],
  ["Sbires de voie à 10 min", "Lane minions at 10 min"],
  ["Quête de support terminée à temps", "Support quest completed on time"],
  ["Premier sang (kill ou assistance)", "First blood (kill or assist)"],
  ["Monstres épiques par 10 min", "Epic monsters per 10 min"],
  ["Dégâts aux objectifs par minute", "Objective damage per minute"],
  ["Écart de niveau face à l'adversaire direct", "Level lead over the direct opponent"],
  // score bands
  ["En difficulté", "Struggling"],
  ["En retrait", "Below par"],
  ["Solide", "Solid"],
  ["Excellente", "Excellent"],
  ["Hors norme", "Outstanding"],
  // table headings and labels
  ["Parties", "Games"],
  ["Victoires", "Win rate"],
  ["Dégâts/min", "Damage/min"],
  ["Part. kills", "Kill part."],
  ["Participation aux kills de l'équipe", "Team kill participation"],
  ["Indice", "Index"],
  ["Indice HALVO moyen", "Average HALVO Index"],
  ["Parfait", "Perfect"],
  ["Départ", "Start"],
  ["Composant", "Component"],
  ["Objet terminé", "Completed item"],
  ["Le plus joué", "Most played"],
  // keystones and rune trees
  ["Électrocution", "Electrocute"],
  ["Moisson noire", "Dark Harvest"],
  ["Déluge de lames", "Hail of Blades"],
  ["Conquérant", "Conqueror"],
  ["Attaque soutenue", "Press the Attack"],
  ["Tempo mortel", "Lethal Tempo"],
  ["Jeu de jambes", "Fleet Footwork"],
  ["Comète arcanique", "Arcane Comet"],
  ["Invocation d'Aery", "Summon Aery"],
  ["Rush de phase", "Phase Rush"],
  ["Poigne de l'immortel", "Grasp of the Undying"],
  ["Répercussion", "Aftershock"],
  ["Gardien", "Guardian"],
  ["Premier coup", "First Strike"],
  ["Optimisation glaciale", "Glacial Augment"],
  ["Livre de sorts dérobé", "Unsealed Spellbook"],
  ["Grimoire déchaîné", "Unsealed Spellbook"],
  ["Assaut du maraudeur", "Phase Rush"],
  ["Toucher de feu mortel", "Deathfire Touch"],
  ["Après-coup", "Aftershock"],
  // minor runes
  ["Coup bas", "Cheap Shot"],
  ["Goût du sang", "Taste of Blood"],
  ["Ruée offensive", "Sudden Impact"],
  ["Sixième sens", "Sixth Sense"],
  ["Souvenirs épouvantables", "Grisly Mementos"],
  ["Balise de profondeur", "Deep Ward"],
  ["Chasseur de trésors", "Treasure Hunter"],
  ["Chasseur acharné", "Relentless Hunter"],
  ["Chasseur ultime", "Ultimate Hunter"],
  ["Canaliportation Hextech", "Hextech Flashtraption"],
  ["Chaussures magiques", "Magical Footwear"],
  ["Remise immédiate", "Cash Back"],
  ["Triple tonique", "Triple Tonic"],
  ["Philtre de chronodistorsion", "Time Warp Tonic"],
  ["Livraison de biscuits", "Biscuit Delivery"],
  ["Savoir cosmique", "Cosmic Insight"],
  ["Vitesse d'approche", "Approach Velocity"],
  ["Polyvalence", "Jack of All Trades"],
  ["Absorption vitale", "Absorb Life"],
  ["Triomphe", "Triumph"],
  ["Présence d'esprit", "Presence of Mind"],
  ["Légende : alacrité", "Legend: Alacrity"],
  ["Légende : accélération", "Legend: Haste"],
  ["Légende : sangsue", "Legend: Bloodline"],
  ["Coup de grâce", "Coup de Grace"],
  ["Abattage", "Cut Down"],
  ["Baroud d'honneur", "Last Stand"],
  ["Démolition", "Demolish"],
  ["Fontaine de vie", "Font of Life"],
  ["Coup de bouclier", "Shield Bash"],
  ["Conditionnement", "Conditioning"],
  ["Second souffle", "Second Wind"],
  ["Plaque d'os", "Bone Plating"],
  ["Surcroissance", "Overgrowth"],
  ["Revitalisation", "Revitalize"],
  ["Inébranlable", "Unflinching"],
  ["Arcaniste axiomatique", "Axiom Arcanist"],
  ["Ruban de mana", "Manaflow Band"],
  ["Manteau nuageux", "Nimbus Cloak"],
  ["Transcendance", "Transcendence"],
  ["Célérité", "Celerity"],
  ["Concentration absolue", "Absolute Focus"],
  ["Brûlure", "Scorch"],
  ["Marche sur l'eau", "Waterwalking"],
  ["Tempête menaçante", "Gathering Storm"],
  ["Domination", "Domination"],
  ["Précision", "Precision"],
  ["Sorcellerie", "Sorcery"],
  ["Volonté", "Resolve"],
  ["Inspiration", "Inspiration"],
  // stat shards
  ["+10 % vitesse d’attaque", "+10% attack speed"],
  ["+9 force adaptative", "+9 adaptive force"],
  ["+8 accélération de compétence", "+8 ability haste"],
  ["+2,5 % vitesse de déplacement", "+2.5% movement speed"],
  ["+10–180 PV selon le niveau", "+10–180 health based on level"],
  ["+65 PV", "+65 health"],
  ["+15 % ténacité et résistance aux ralentissements", "+15% tenacity and slow resist"],
  // summoner spells
  ["Saut éclair", "Flash"],
  ["Téléportation", "Teleport"],
  ["Châtiment", "Smite"],
  ["Barrière", "Barrier"],
  ["Embrasement", "Ignite"],
  ["Soins", "Heal"],
  ["Fantôme", "Ghost"],
  ["Fatigue", "Exhaust"],
  ["Purge", "Cleanse"],
]);

export const DICTIONARY_SIZE = DICTIONARY.size;

const PATTERNS: ReadonlyArray<readonly [RegExp, string]> = [
  [/^Variante (\d+)$/, "Variant $1"],
  [/^Niveau (\d+)$/, "Level $1"],
  [/^il y a (\d+) min$/, "$1 min ago"],
  [/^il y a (\d+) h$/, "$1 h ago"],
  [/^il y a (\d+) j$/, "$1 d ago"],
];

/** Turns a French data text into English through the fixed dictionary. */
export function translateText(text: string, lang: Lang): string {
  if (lang === "fr") return text;
  const known = DICTIONARY.get(text);
  if (known !== undefined) return known;
  for (const [pattern, english] of PATTERNS) {
    if (pattern.test(text)) return text.replace(pattern, english);
  }
  return text;
}

// ---- client phases, regions, Riot IDs --------------------------------------

export type PhaseGroup = "idle" | "lobby" | "select" | "game" | "after";

const PHASE_GROUPS: Readonly<Record<string, PhaseGroup>> = {
  Lobby: "lobby",
  Matchmaking: "lobby",
  ReadyCheck: "lobby",
  ChampSelect: "select",
  GameStart: "game",
  InProgress: "game",
  Reconnect: "game",
  WaitingForStats: "after",
  PreEndOfGame: "after",
  EndOfGame: "after",
};

export function phaseGroup(state: { running: boolean; phase: string | null } | null | undefined): PhaseGroup {
  if (!state || !state.running || state.phase == null) return "idle";
  return Object.hasOwn(PHASE_GROUPS, state.phase) ? PHASE_GROUPS[state.phase] : "idle";
}

export type Region = "euw" | "na" | "kr";
export const REGIONS: readonly Region[] = ["euw", "na", "kr"];

export function regionCode(region: string | null | undefined): Region | null {
  switch ((region ?? "").toUpperCase()) {
    case "EUW":
    case "EUW1":
      return "euw";
    case "NA":
    case "NA1":
      return "na";
    case "KR":
      return "kr";
    default:
      return null;
  }
}

const TAG_CHARS = /^[\p{L}\p{N}]+$/u;
// Game names may hold inner spaces ("Hide on bush"); every other character is
// a letter or a digit of any script.
const NAME_CHARS = /^[\p{L}\p{N}](?:[\p{L}\p{N} ]*[\p{L}\p{N}])?$/u;

export function isRiotId(text: string): boolean {
  const t = text.trim();
  const hash = t.lastIndexOf("#");
  if (hash <= 0) return false;
  const name = t.slice(0, hash).trim();
  const tag = t.slice(hash + 1).trim();
  const nameLength = [...name].length;
  const tagLength = [...tag].length;
  return (
    nameLength >= 1 && nameLength <= 16 && NAME_CHARS.test(name) &&
    tagLength >= 2 && tagLength <= 5 && TAG_CHARS.test(tag)
  );
}

export function riotIdOf(account: { gameName: string; tagLine: string }): string {
  return `${account.gameName}#${account.tagLine}`;
}

// ---- language context ------------------------------------------------------

const LangContext = createContext<Lang>("fr");

export function LangProvider({ lang, children }: { lang: Lang; children?: ReactNode }) {
  return createElement(LangContext.Provider, { value: lang }, children);
}

export function useLang(): Lang {
  return useContext(LangContext);
}

/** (fr, en) → the text of the current language. */
export function usePickText(): (fr: string, en: string) => string {
  const lang = useLang();
  return useCallback((fr: string, en: string) => pickText(lang, fr, en), [lang]);
}

/** A pair → its text in the current language. */
export function useText(): (pair: TextPair) => string {
  const lang = useLang();
  return useCallback((pair: TextPair) => textOf(pair, lang), [lang]);
}

export function useTranslateText(): (text: string) => string {
  const lang = useLang();
  return useCallback((text: string) => translateText(text, lang), [lang]);
}

export function useFormatNumber(): (value: number, digits?: number) => string {
  const lang = useLang();
  return useCallback((value: number, digits = 0) => formatNumber(lang, value, digits), [lang]);
}
