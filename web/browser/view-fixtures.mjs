// Answers of the web interface for the game detail, the tier list and the
// champion page, shaped like the site's.

const p = (over) => ({
  champ: "Garen", level: 15, spells: ["SummonerFlash.png", "SummonerTeleport.png"], name: "Joueur", tag: "EUW",
  keystone: "Conqueror", k: 3, d: 4, a: 6, dmg: 18_400, gold: 10_900, cs: 190, vision: 21,
  items: [3078, 3047, 6333, 1037, 0, 3340], indexRank: 5, performanceScore: 50, isMe: false, role: "top", ...over,
});

/** The detail of a game: Alice on Ahri mid; the enemy team has no mid (a leaver swapped roles). */
export function gameDetail(matchId) {
  const t = Array.from({ length: 29 }, (_, i) => i * 60);
  const curve = (base, slope) => t.map((_, i) => base + slope * i * 60);
  const mine = [curve(500, 6.4), curve(500, 6.1), curve(500, 7.2), curve(500, 6.8), curve(500, 4.1)];
  const theirs = [curve(500, 6.6), curve(500, 6.3), curve(500, 6.0), curve(500, 6.6), curve(500, 4.0)];
  return {
    status: "ok",
    match: { id: matchId, champ: "Ahri", role: "mid", mode: "Classée solo", win: true, duration: 1712, endedAt: Date.now() - 7_200_000 },
    detail: {
      teams: [
        {
          win: true, side: "Bleue", kills: 31, gold: 61_200,
          players: [
            p({ name: "Alpha", role: "top", indexRank: 4, performanceScore: 58 }),
            p({ champ: "LeeSin", name: "Bravo", role: "jungle", keystone: "Electrocute", k: 7, d: 3, a: 11, dmg: 15_100, indexRank: 3, performanceScore: 63 }),
            p({ champ: "Ahri", name: "Alice", role: "mid", keystone: "Electrocute", isMe: true, k: 9, d: 2, a: 8, dmg: 27_300, gold: 13_450, cs: 231, vision: 24, items: [3157, 6655, 3020, 3089, 0, 3340], indexRank: 1, performanceScore: 81, index: { axes: [{ id: "farm", label: "Farm", score: 64 }, { id: "combat", label: "Combats", score: 72 }, { id: "vision", label: "Vision", score: 47 }, { id: "movement", label: "Déplacement", score: 55 }, { id: "lead", label: "Gestion de l'avance", score: 68 }] } }),
            p({ champ: "Jinx", name: "Delta", role: "adc", keystone: "LethalTempo", k: 10, d: 4, a: 5, dmg: 24_800, gold: 13_100, cs: 240, indexRank: 2, performanceScore: 70 }),
            p({ champ: "Thresh", name: "Echo", role: "support", keystone: "Aftershock", k: 1, d: 5, a: 19, dmg: 6_200, gold: 8_300, cs: 31, vision: 71, indexRank: 6, performanceScore: 52 }),
          ],
        },
        {
          win: false, side: "Rouge", kills: 19, gold: 54_700,
          players: [
            p({ champ: "Zed", name: "Fox", role: "top", k: 6, d: 6, a: 3, indexRank: 7, performanceScore: 44 }),
            p({ champ: "MonkeyKing", name: "Golf", role: "jungle", k: 4, d: 7, a: 8, indexRank: 8, performanceScore: 38 }),
            p({ champ: "MissFortune", name: "Hotel", role: "adc", k: 5, d: 8, a: 4, indexRank: 9, performanceScore: 33 }),
            p({ champ: "FiddleSticks", name: "India", role: "jungle", k: 3, d: 5, a: 9, indexRank: 10, performanceScore: 29 }),
            p({ champ: "Garen", name: "Juliett", role: "support", k: 1, d: 5, a: 10, indexRank: 6, performanceScore: 41 }),
          ],
        },
      ],
      series: {
        t,
        gold: [...mine, ...theirs],
        xp: [...mine, ...theirs],
        cs: [...mine, ...theirs].map((s) => s.map((v) => v / 60)),
        objectives: [
          { second: 380, team: 0, kind: "FIRE_DRAGON", sub: "" },
          { second: 840, team: 1, kind: "herald", sub: "" },
          { second: 1320, team: 0, kind: "baron", sub: "" },
        ],
      },
      purchases: [
        { item: 1056, cost: 400, seconds: 2, kind: "Départ" },
        { item: 2003, cost: 50, seconds: 2, kind: "Départ" },
        { item: 3340, cost: 0, seconds: 2, kind: "Départ" },
        { item: 3802, cost: 1200, seconds: 480, kind: "Composant" },
        { item: 1001, cost: 300, seconds: 510, kind: "Composant" },
        { item: 6655, cost: 950, seconds: 700, kind: "Objet terminé" },
      ],
      skillOrder: ["Q", "W", "E", "Q", "Q", "R", "Q", "W", "Q", "W", "R", "W", "W", "E", "E", "R", "E", "E"],
      runes: { primaryStyle: 8100, subStyle: 8300, primaryIds: [8112, 8139, 8140, 8135], secondaryIds: [8304, 8347], shards: [5008, 5008, 5011] },
    },
  };
}

const row = (id, name, role, tier, score, win, delta, pick, ban, games) => ({ id, name, role, tier, score, win, delta, pick, ban, games });

export const TIER_LIST = {
  status: "ok",
  matches: 1_284_301,
  patches: ["25.24", "25.23"],
  rows: [
    row("Ahri", "Ahri", "mid", "S", 55, 52.4, 0.8, 11.2, 6.1, 48_210),
    row("Garen", "Garen", "top", "A", 60, 51.9, -0.3, 8.4, 3.2, 30_118),
    row("LeeSin", "Lee Sin", "jungle", "S+", 71, 50.8, 0, 17.9, 14.0, 81_442),
    row("Jinx", "Jinx", "adc", "B", 48, 50.1, 1.4, 12.0, 4.4, 52_930),
    row("Thresh", "Thresh", "support", "A", 58, 50.6, -1.1, 10.3, 5.0, 40_771),
    row("Zed", "Zed", "mid", "C", 40, 49.2, -0.6, 9.9, 21.5, 39_004),
  ],
};

/** The page of a champion: one build variant, strong and weak around its own win rate. */
export function championPage(id, role) {
  const shown = role ?? "jungle";
  return {
    status: "ok",
    row: row(id, "Lee Sin", shown, "S+", 71, 50.8, 0, 17.9, 14.0, 81_442),
    position: 2,
    total: 58,
    roles: [{ role: "jungle" }, { role: "top" }],
    variants: [
      {
        share: 61.3, games: 12_408, win: 51.6, items: [6692, 3071, 3053], boots: 3047,
        skillOrder: ["Q", "W", "E", "Q", "Q", "R", "Q", "W", "Q", "W", "R", "W", "W", "E", "E", "R", "E", "E"],
        runePage: { primary: { id: 8000 }, secondary: { id: 8100 }, primaryIds: [8010, 9111, 9104, 8299], secondaryIds: [8143, 8135], shards: [5005, 5008, 5011] },
      },
    ],
    build: {
      spells: { ids: [11, 4], games: 70_010, win: 50.9 },
      starts: { items: [1102, 2003], games: 68_220, win: 50.7 },
      slots: { fourth: [{ id: 3026, win: 55.1 }, { id: 6333, win: 53.0 }], fifth: [], sixth: [{ id: 3156, win: 56.7 }] },
    },
    strong: [{ id: "Zed", win: 53.9, games: 2_110 }, { id: "MonkeyKing", win: 49.9, games: 1_808 }],
    weak: [{ id: "Jinx", win: 47.2, games: 980 }, { id: "Thresh", win: 51.3, games: 1_440 }],
    synergy: [{ id: "Ahri", win: 54.0, games: 3_020 }],
  };
}
