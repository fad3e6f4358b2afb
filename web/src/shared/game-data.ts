// Game data the pages carry themselves: rune trees, stat shards, keystones,
// summoner spell numbers, the item catalogue, position and queue labels and
// champion display names. Texts are French; the publisher's data version is
// DATA_VERSION. Where the publisher's picture path is not known here, `icon`
// is null and the picture's fallback shows: no path is guessed.
import { MIRROR_ROOT } from "./endpoints";
import catalogue from "./item-catalogue.json";

export interface Rune {
  id: number;
  /** Path under the publisher's rune image root, or null when not known here. */
  icon: string | null;
  name: string;
}

export interface RuneTree extends Rune {
  /** Row 0 holds the keystones, rows 1 to 3 the minor runes. */
  slots: Array<{ runes: Rune[] }>;
}

const rune = (id: number, name: string, icon: string | null = null): Rune => ({ id, icon, name });
const row = (...runes: Rune[]) => ({ runes });

export const runeTrees: readonly RuneTree[] = [
  {
    id: 8100,
    icon: "perk-images/Styles/7200_Domination.png",
    name: "Domination",
    slots: [
      row(rune(8112, "Électrocution", "perk-images/Styles/Domination/Electrocute/Electrocute.png"), rune(8128, "Moisson noire"), rune(9923, "Déluge de lames")),
      row(rune(8126, "Coup bas"), rune(8139, "Goût du sang"), rune(8143, "Ruée offensive")),
      row(rune(8137, "Sixième sens"), rune(8140, "Souvenirs épouvantables"), rune(8141, "Balise de profondeur")),
      row(rune(8135, "Chasseur de trésors"), rune(8105, "Chasseur acharné"), rune(8106, "Chasseur ultime")),
    ],
  },
  {
    id: 8300,
    icon: null,
    name: "Inspiration",
    slots: [
      row(rune(8351, "Optimisation glaciale"), rune(8360, "Grimoire déchaîné"), rune(8369, "Premier coup")),
      row(rune(8306, "Canaliportation Hextech"), rune(8304, "Chaussures magiques"), rune(8321, "Remise immédiate")),
      row(rune(8313, "Triple tonique"), rune(8352, "Philtre de chronodistorsion"), rune(8345, "Livraison de biscuits")),
      row(rune(8347, "Savoir cosmique"), rune(8410, "Vitesse d'approche"), rune(8316, "Polyvalence")),
    ],
  },
  {
    id: 8000,
    icon: null,
    name: "Précision",
    slots: [
      row(rune(8005, "Attaque soutenue"), rune(8008, "Tempo mortel"), rune(8021, "Jeu de jambes"), rune(8010, "Conquérant")),
      row(rune(9101, "Absorption vitale"), rune(9111, "Triomphe"), rune(8009, "Présence d'esprit")),
      row(rune(9104, "Légende : alacrité"), rune(9105, "Légende : accélération"), rune(9103, "Légende : sangsue")),
      row(rune(8014, "Coup de grâce"), rune(8017, "Abattage"), rune(8299, "Baroud d'honneur")),
    ],
  },
  {
    id: 8400,
    icon: null,
    name: "Volonté",
    slots: [
      row(rune(8437, "Poigne de l'immortel"), rune(8439, "Après-coup"), rune(8465, "Gardien")),
      row(rune(8446, "Démolition"), rune(8463, "Fontaine de vie"), rune(8401, "Coup de bouclier")),
      row(rune(8429, "Conditionnement"), rune(8444, "Second souffle"), rune(8473, "Plaque d'os")),
      row(rune(8451, "Surcroissance"), rune(8453, "Revitalisation"), rune(8242, "Inébranlable")),
    ],
  },
  {
    id: 8200,
    icon: null,
    name: "Sorcellerie",
    slots: [
      row(rune(8214, "Invocation d'Aery"), rune(8229, "Comète arcanique"), rune(8230, "Assaut du maraudeur"), rune(8992, "Toucher de feu mortel")),
      row(rune(8224, "Arcaniste axiomatique"), rune(8226, "Ruban de mana"), rune(8275, "Manteau nuageux")),
      row(rune(8210, "Transcendance"), rune(8234, "Célérité"), rune(8233, "Concentration absolue")),
      row(rune(8237, "Brûlure"), rune(8232, "Marche sur l'eau"), rune(8236, "Tempête menaçante")),
    ],
  },
];

export interface StatShard {
  id: number;
  name: string;
  /** File name under the publisher's stat-mod images. */
  icon: string;
}

const ATTACK_SPEED: StatShard = { id: 5005, name: "+10 % vitesse d’attaque", icon: "StatModsAttackSpeedIcon.png" };
const ADAPTIVE: StatShard = { id: 5008, name: "+9 force adaptative", icon: "StatModsAdaptiveForceIcon.png" };
const HASTE: StatShard = { id: 5007, name: "+8 accélération de compétence", icon: "StatModsCDRScalingIcon.png" };
const MOVE_SPEED: StatShard = { id: 5010, name: "+2,5 % vitesse de déplacement", icon: "StatModsMovementSpeedIcon.png" };
const HEALTH_SCALING: StatShard = { id: 5001, name: "+10–180 PV selon le niveau", icon: "StatModsHealthScalingIcon.png" };
const HEALTH: StatShard = { id: 5011, name: "+65 PV", icon: "StatModsHealthPlusIcon.png" };
const TENACITY: StatShard = { id: 5013, name: "+15 % ténacité et résistance aux ralentissements", icon: "StatModsTenacityIcon.png" };

/** Three rows of choices; one id may stand in two rows. */
export const statShards: ReadonlyArray<readonly StatShard[]> = [
  [ATTACK_SPEED, ADAPTIVE, HASTE],
  [ADAPTIVE, MOVE_SPEED, HEALTH_SCALING],
  [HEALTH, TENACITY, HEALTH_SCALING],
];

/**
 * Keystones by the publisher's key. These names differ in places from the
 * rune trees' ("Rush de phase" against "Assaut du maraudeur"): each table
 * serves its own callers.
 */
export const keystoneNames: Readonly<Record<string, { name: string; icon: string | null }>> = {
  Electrocute: { name: "Électrocution", icon: "perk-images/Styles/Domination/Electrocute/Electrocute.png" },
  DarkHarvest: { name: "Moisson noire", icon: null },
  Conqueror: { name: "Conquérant", icon: null },
  PressTheAttack: { name: "Attaque soutenue", icon: null },
  LethalTempo: { name: "Tempo mortel", icon: "perk-images/Styles/Precision/LethalTempo/LethalTempoTemp.png" },
  FleetFootwork: { name: "Jeu de jambes", icon: null },
  ArcaneComet: { name: "Comète arcanique", icon: null },
  SummonAery: { name: "Invocation d'Aery", icon: null },
  PhaseRush: { name: "Rush de phase", icon: "perk-images/Styles/Sorcery/PhaseRush/StormraidersSurgeRuneIcon2.png" },
  GraspOfTheUndying: { name: "Poigne de l'immortel", icon: null },
  Aftershock: { name: "Répercussion", icon: null },
  Guardian: { name: "Gardien", icon: null },
  FirstStrike: { name: "Premier coup", icon: null },
};

/** Numbers of the summoner spells for `set_spells`, by the publisher's spell key. */
export const summonerSpellIds: Readonly<Record<string, number>> = {
  SummonerBoost: 1,
  SummonerExhaust: 3,
  SummonerFlash: 4,
  SummonerHaste: 6,
  SummonerHeal: 7,
  SummonerSmite: 11,
  SummonerTeleport: 12,
  SummonerMana: 13,
  SummonerDot: 14,
  SummonerBarrier: 21,
  SummonerSnowball: 32,
};

// ---- lookups of runes ---------------------------------------------------------

const RUNES_BY_ID: ReadonlyMap<number, Rune> = new Map(
  runeTrees.flatMap((tree) => tree.slots.flatMap((slot) => slot.runes.map((r) => [r.id, r] as const))),
);

export function runeById(id: number): Rune | null {
  return RUNES_BY_ID.get(id) ?? null;
}

export function treeById(id: number | null | undefined): RuneTree | null {
  return runeTrees.find((t) => t.id === id) ?? null;
}

/** An editor page or an offered page: tree ids, one rune per primary row, two secondary runes, three shards. */
export interface RuneSelection {
  primaryStyle: number;
  subStyle: number;
  primaryIds: number[];
  secondaryIds: number[];
  shards: number[];
}

export interface SelectionTrees {
  primary: RuneTree | null;
  secondary: RuneTree | null;
  primaryIds: number[];
  secondaryIds: number[];
  shards: number[];
}

export function treesOfSelection(selection: RuneSelection | null | undefined): SelectionTrees {
  const ids = (list: unknown) => (Array.isArray(list) ? list.filter((n): n is number => typeof n === "number") : []);
  return {
    primary: treeById(selection?.primaryStyle),
    secondary: treeById(selection?.subStyle),
    primaryIds: ids(selection?.primaryIds),
    secondaryIds: ids(selection?.secondaryIds),
    shards: ids(selection?.shards),
  };
}

// ---- items ------------------------------------------------------------------------

export interface ItemEntry {
  name: string;
  /** Ids of the component items. */
  from: string[];
  /** Full price in gold. */
  total: number;
  /** Price of the last step on top of the components. */
  combine: number;
}

/**
 * The catalogue as shipped. It is PARTIAL (7 of the game's 863 items) until
 * scripts/item-catalogue.mjs makes the whole one from the publisher's French
 * item document; a missing item reads as unknown (no price, no recipe) and
 * views fall back on the item document's names.
 */
export const ITEM_CATALOGUE_PARTIAL: boolean = catalogue.partial;

export const itemCatalogue: Readonly<Record<string, ItemEntry>> = catalogue.items;

export function itemInfo(id: number | string | null | undefined): ItemEntry | null {
  if (id === null || id === undefined) return null;
  const key = String(id).trim();
  return Object.hasOwn(itemCatalogue, key) ? itemCatalogue[key] : null;
}

// ---- positions, queues, champions, objectives ---------------------------------------

export type Position = "top" | "jungle" | "mid" | "adc" | "support";

export const positionLabels: ReadonlyArray<readonly [Position, string]> = [
  ["top", "Top"],
  ["jungle", "Jungle"],
  ["mid", "Mid"],
  ["adc", "ADC"],
  ["support", "Support"],
];

export function positionLabel(position: string): string {
  return positionLabels.find(([p]) => p === position)?.[1] ?? position;
}

export const queueLabels: readonly string[] = [
  "Classée solo",
  "Classée flex",
  "Classée 5c5",
  "ARAM",
  "Draft normale",
  "Partie rapide",
];

const DISPLAY_NAMES: Readonly<Record<string, string>> = {
  LeeSin: "Lee Sin",
  Khazix: "Kha'Zix",
  JarvanIV: "Jarvan IV",
  Kaisa: "Kai'Sa",
  MissFortune: "Miss Fortune",
  Leblanc: "LeBlanc",
  MonkeyKing: "Wukong",
  KSante: "K'Santé",
  Chogath: "Cho'Gath",
  KogMaw: "Kog'Maw",
  Velkoz: "Vel'Koz",
  RekSai: "Rek'Sai",
  Belveth: "Bel'Veth",
  DrMundo: "Dr. Mundo",
  Nunu: "Nunu et Willump",
  Renata: "Renata Glasc",
  FiddleSticks: "Fiddlesticks",
};

/** The French name of a champion id, without the publisher's champion list. */
export function championDisplayName(id: string): string {
  return Object.hasOwn(DISPLAY_NAMES, id) ? DISPLAY_NAMES[id] : id.replace(/(\p{Ll})(\p{Lu})/gu, "$1 $2");
}

const DRAGON_ICONS: Readonly<Record<string, string>> = {
  FIRE_DRAGON: "dragon_infernal",
  WATER_DRAGON: "dragon_ocean",
  EARTH_DRAGON: "dragon_mountain",
  AIR_DRAGON: "dragon_cloud",
  HEXTECH_DRAGON: "dragon_hextech",
  CHEMTECH_DRAGON: "dragon_chemtech",
};

const OBJECTIVE_ICONS: Readonly<Record<string, string>> = {
  elder: "dragon_elder",
  baron: "baron",
  herald: "riftherald",
  grubs: "grub",
  atakhan: "atakhan_v",
  tower: "tower",
  inhibitor: "inhibitor",
};

/** The community mirror's generic dragon minimap icon, for a dragon of no listed type. */
export const GENERIC_DRAGON_ICON = `${MIRROR_ROOT}/latest/game/assets/ux/minimap/icons/dragon.png`;

/**
 * The icon of an objective: a dragon type (FIRE_DRAGON …), or one of elder,
 * baron, herald, grubs, atakhan, tower, inhibitor; `dragon` with an unknown
 * type gives the generic dragon; anything else gives null.
 */
export function objectiveIcon(objective: string, dragonType?: string | null): string | null {
  if (Object.hasOwn(DRAGON_ICONS, objective)) return `/lol/objectifs/${DRAGON_ICONS[objective]}.png`;
  if (objective === "dragon") {
    return dragonType && Object.hasOwn(DRAGON_ICONS, dragonType) ? `/lol/objectifs/${DRAGON_ICONS[dragonType]}.png` : GENERIC_DRAGON_ICON;
  }
  return Object.hasOwn(OBJECTIVE_ICONS, objective) ? `/lol/objectifs/${OBJECTIVE_ICONS[objective]}.png` : null;
}
