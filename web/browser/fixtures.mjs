// Answers shaped like the real peers': the League client's state, the
// product's web interface, and the publisher's static-data service.

export const ACCOUNT = { gameName: "Alice", tagLine: "EUW", region: "EUW1", locale: "fr_FR", icon: 29, level: 120 };

export const IDLE_RECORD = { state: "idle", startedAt: null, manual: false, note: "", clips: 0, keptFull: false, detail: "", engine: "" };

/** What the native side answers unless a test says otherwise. */
export const DEFAULT_COMMANDS = {
  client_state: { running: true, phase: "Lobby", account: ACCOUNT },
  record_status: IDLE_RECORD,
  app_paths: { data: "C:\\Users\\alice\\AppData\\Local\\app.halvo.desktop", logs: "C:\\Users\\alice\\AppData\\Local\\app.halvo.desktop\\logs" },
  hud_settings: null,
  // A desktop whose panel shows the tray icon; the checks of a desktop without one say so.
  tray_shown: true,
  "plugin:app|version": "0.19.3",
  diagnostic: "HALVO 0.19.3\nSystème : Debian GNU/Linux 12 (bookworm) (build 6.1.0-28-amd64)\nClient League : ouvert (Lobby)\n",
};

/**
 * What local storage holds before a page starts unless a test says otherwise:
 * the welcome screen turned off, as a returning user may have it. Without a
 * followed player it still shows once per run.
 */
export const DEFAULT_STORAGE = { "halvo-app:ouverture": false };

// ---- the product's web interface ----------------------------------------------

const CHAMPIONS = [
  ["Ahri", "mid"], ["Jinx", "adc"], ["Thresh", "support"], ["LeeSin", "jungle"], ["Ahri", "mid"],
  ["MissFortune", "adc"], ["Ahri", "mid"], ["Garen", "top"], ["Jinx", "adc"], ["Ahri", "mid"],
];
const AXES = [["farm", "Farm"], ["combat", "Combats"], ["vision", "Vision"], ["movement", "Déplacement"], ["lead", "Gestion de l'avance"]];

/** One game as the site sends it, `hoursAgo` hours before now. */
function match(i, now) {
  const [champ, role] = CHAMPIONS[i % CHAMPIONS.length];
  const duration = 1500 + ((i * 137) % 900);
  const score = 30 + ((i * 23) % 55);
  return {
    id: `EUW1_72${String(31_480_000 + i * 7919).padStart(8, "0")}`,
    champ,
    role,
    mode: i % 6 === 5 ? "Classée flex" : "Classée solo",
    win: (i * 7) % 3 !== 0,
    source: "riot",
    duration,
    endedAt: now - (2 + i * 9) * 3_600_000,
    k: (i * 5) % 11, d: 1 + ((i * 3) % 8), a: (i * 7) % 13,
    cs: role === "support" ? 38 : 170 + ((i * 17) % 70),
    vision: role === "support" ? 62 : 18 + (i % 9),
    gold: 9800 + ((i * 311) % 4200),
    level: 14 + (i % 4),
    kp: i % 2 ? 0.48 + (i % 5) / 50 : 52,
    items: [3031, 3006, 3046, 3094, 0, 3363].slice(0, 4 + (i % 3)),
    opponent: i % 4 === 0 ? "Zed" : undefined,
    place: i % 5 === 3 ? undefined : { game: 1 + (i % 10), team: 1 + (i % 5) },
    performanceScore: score,
    index: { axes: AXES.map(([id, label], j) => ({ id, label, score: 25 + ((i * 13 + j * 29) % 60) })) },
  };
}

function profile(name, tag, rank, rankLabel) {
  return {
    name, tag, icon: 4568, level: 211, rank, rankLabel, real: true, lp: 43, seasonWins: 61, seasonLosses: 54,
    queues: [{ type: "RANKED_SOLO_5x5", queue: "solo", label: "Classée solo", rankLabel, lp: 43, wins: 61, losses: 54 }],
  };
}

/** Alice#EUW: a player with 25 scored games. */
export function playerWithMatches(now = Date.now()) {
  return {
    status: "ok",
    updatedAt: now - 600_000,
    profile: profile("Alice", "EUW", "Émeraude", "Émeraude II"),
    matches: Array.from({ length: 25 }, (_, i) => match(i, now)),
  };
}

/** Bob#KR1: a player the site knows but who has no game yet. */
export function playerWithoutMatches(now = Date.now()) {
  return { status: "ok", updatedAt: now - 60_000, profile: profile("Bob", "KR1", "Or", "Or IV"), matches: [] };
}

export const NOT_FOUND = { status: "introuvable", message: "Joueur introuvable sur ce serveur." };
export const UNAVAILABLE = { status: "indisponible", message: "Données indisponibles pour l'instant, réessaie dans un moment." };

/** The default answer of the web interface for a path and query. */
export function siteAnswer(path, query) {
  if (path === "/api/app/joueur") {
    const who = (query.joueur ?? "").toLowerCase();
    if (who === "alice#euw") return playerWithMatches();
    if (who === "bob#kr1") return playerWithoutMatches();
    return NOT_FOUND;
  }
  return UNAVAILABLE;
}

// ---- the publisher's static data and the community mirror ------------------------

const STATIC = "https://ddragon.leagueoflegends.com/cdn/16.23.1";

const CHAMPION_NAMES = {
  Ahri: ["103", "Ahri", "Ahri"], Jinx: ["222", "Jinx", "Jinx"], Thresh: ["412", "Thresh", "Thresh"],
  LeeSin: ["64", "Lee Sin", "Lee Sin"], MissFortune: ["21", "Miss Fortune", "Miss Fortune"],
  Garen: ["86", "Garen", "Garen"], Zed: ["238", "Zed", "Zed"], MonkeyKing: ["62", "Wukong", "Wukong"],
  FiddleSticks: ["9", "Fiddlesticks", "Fiddlesticks"],
};

function championDocument(locale) {
  const fr = locale === "fr_FR";
  const data = {};
  for (const [id, [key, frName, enName]] of Object.entries(CHAMPION_NAMES)) {
    data[id] = { version: "16.23.1", id, key, name: fr ? frName : enName, info: { attack: 3, defense: 4, magic: 8, difficulty: 5 } };
  }
  return { type: "champion", format: "standAloneComplex", version: "16.23.1", data };
}

function oneChampionDocument(locale, id) {
  if (id !== "Ahri") return null;
  const fr = locale === "fr_FR";
  const spell = (sid, frName, enName) => ({ id: sid, name: fr ? frName : enName, image: { full: `${sid}.png`, sprite: "spell0.png", group: "spell" } });
  return {
    type: "champion", version: "16.23.1",
    data: {
      Ahri: {
        id: "Ahri", key: "103", name: "Ahri",
        spells: [
          spell("AhriQ", "Orbe d'illusion", "Orb of Deception"),
          spell("AhriW", "Feu de renard", "Fox-Fire"),
          spell("AhriE", "Charme", "Charm"),
          spell("AhriR", "Assaut spirituel", "Spirit Rush"),
        ],
      },
    },
  };
}

function itemDocument(locale) {
  const fr = locale === "fr_FR";
  const item = (frName, enName, total) => ({ name: fr ? frName : enName, gold: { base: total, total, purchasable: true } });
  return {
    type: "item", version: "16.23.1",
    data: {
      1001: item("Bottes", "Boots", 300),
      3031: item("Lame d'infini", "Infinity Edge", 3500),
      3006: item("Grèves de berserker", "Berserker's Greaves", 1100),
    },
  };
}

// The rune document: trees and runes with the publisher's keys and picture paths.
const RUNE_TREES = [
  [8100, "Domination", "7200_Domination", [["Electrocute", 8112], ["DarkHarvest", 8128], ["HailOfBlades", 9923]],
    [[["CheapShot", 8126], ["TasteOfBlood", 8139], ["SuddenImpact", 8143]], [["SixthSense", 8137], ["GrislyMementos", 8140], ["DeepWard", 8141]],
      [["TreasureHunter", 8135], ["RelentlessHunter", 8105], ["UltimateHunter", 8106]]]],
  [8300, "Inspiration", "7203_Whimsy", [["GlacialAugment", 8351], ["UnsealedSpellbook", 8360], ["FirstStrike", 8369]],
    [[["HextechFlashtraption", 8306], ["MagicalFootwear", 8304], ["CashBack", 8321]], [["TripleTonic", 8313], ["TimeWarpTonic", 8352], ["BiscuitDelivery", 8345]],
      [["CosmicInsight", 8347], ["ApproachVelocity", 8410], ["JackOfAllTrades", 8316]]]],
  [8000, "Precision", "7201_Precision", [["PressTheAttack", 8005], ["LethalTempo", 8008], ["FleetFootwork", 8021], ["Conqueror", 8010]],
    [[["AbsorbLife", 9101], ["Triumph", 9111], ["PresenceOfMind", 8009]], [["LegendAlacrity", 9104], ["LegendHaste", 9105], ["LegendBloodline", 9103]],
      [["CoupDeGrace", 8014], ["CutDown", 8017], ["LastStand", 8299]]]],
  [8400, "Resolve", "7204_Resolve", [["GraspOfTheUndying", 8437], ["VeteranAftershock", 8439], ["Guardian", 8465]],
    [[["Demolish", 8446], ["FontOfLife", 8463], ["MirrorShell", 8401]], [["Conditioning", 8429], ["SecondWind", 8444], ["BonePlating", 8473]],
      [["Overgrowth", 8451], ["Revitalize", 8453], ["Unflinching", 8242]]]],
  [8200, "Sorcery", "7202_Sorcery", [["SummonAery", 8214], ["ArcaneComet", 8229], ["PhaseRush", 8230], ["DeathfireTouch", 8992]],
    [[["AxiomArcanist", 8224], ["ManaflowBand", 8226], ["NimbusCloak", 8275]], [["Transcendence", 8210], ["Celerity", 8234], ["AbsoluteFocus", 8233]],
      [["Scorch", 8237], ["Waterwalking", 8232], ["GatheringStorm", 8236]]]],
];

function runeDocument() {
  return RUNE_TREES.map(([id, key, file, keystones, rows]) => ({
    id, key, icon: `perk-images/Styles/${file}.png`, name: key,
    slots: [keystones, ...rows].map((runes) => ({
      runes: runes.map(([runeKey, runeId]) => ({ id: runeId, key: runeKey, icon: `perk-images/Styles/${key}/${runeKey}/${runeKey}.png`, name: runeKey, shortDesc: "", longDesc: "" })),
    })),
  }));
}

// A 1 x 1 grey PNG stands in for every outside picture.
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkaGCoBwAEhAGAhJ8v3wAAAABJRU5ErkJggg==",
  "base64",
);

const json = (body) => ({ status: 200, contentType: "application/json", headers: { "access-control-allow-origin": "*" }, body: JSON.stringify(body) });

/** A fulfilment for an outside address, or null to refuse it. */
export function outsideAnswer(url) {
  if (!url.startsWith("https://ddragon.leagueoflegends.com/")) return null;
  if (/\.(png|jpg)$/.test(url)) return { status: 200, contentType: "image/png", body: PIXEL };
  let m = url.match(new RegExp(`^${STATIC}/data/(\\w+)/champion\\.json$`));
  if (m) return json(championDocument(m[1]));
  m = url.match(new RegExp(`^${STATIC}/data/(\\w+)/champion/(\\w+)\\.json$`));
  if (m) {
    const doc = oneChampionDocument(m[1], m[2]);
    return doc ? json(doc) : { status: 403, contentType: "application/xml", body: "<Error><Code>AccessDenied</Code></Error>" };
  }
  m = url.match(new RegExp(`^${STATIC}/data/(\\w+)/item\\.json$`));
  if (m) return json(itemDocument(m[1]));
  if (new RegExp(`^${STATIC}/data/\\w+/runesReforged\\.json$`).test(url)) return json(runeDocument());
  return { status: 403, contentType: "application/xml", body: "<Error><Code>AccessDenied</Code></Error>" };
}

// ---- the shell's self-updater ---------------------------------------------------

/** What the shell's updater answers to a check that found a package. */
export function updateOffer(version) {
  return { version, notes: "Corrections et nouveautés.", pub_date: "2026-12-20T10:00:00Z" };
}

/** The site's answer about the newest version. */
export function siteVersion(version, extra = {}) {
  return {
    status: "ok",
    version,
    notes: { fr: ["Minuteurs des objectifs plus lisibles."], en: ["Easier to read objective timers."] },
    ...extra,
  };
}
