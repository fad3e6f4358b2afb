import { describe, expect, it } from "vitest";
import { matchesOf, type MatchSummary } from "../match-list";
import {
  accountKey,
  deathPattern,
  deathQuestion,
  deathReading,
  extraRemark,
  instructionProgress,
  measureCount,
  newInstruction,
  readDeath,
  reviewDeaths,
  unspentGold,
  verdict,
  type DeathMoment,
  type Instruction,
} from "./engine";
import { R, VERDICTS } from "./texts";

// A death moment shaped like the site's timeline entry.
function death(over: Record<string, unknown> = {}): DeathMoment {
  const m = readDeath({ kind: "death", second: 600, killer: "Zed", killerLevel: 9, level: 9, isolated: false, enemies: 2, around: [], ...over });
  if (!m) throw new Error("not a death");
  return m;
}

const kill = (second: number, ally: boolean, subject = "MonkeyKing") => ({ kind: "kill", ally, second, subject });
const objective = (second: number, subject = "BARON_NASHOR") => ({ kind: "objective", ally: false, second, subject });

const MIN = 60_000;
const T0 = Date.UTC(2026, 11, 14, 20, 0, 0);

function match(over: Record<string, unknown> = {}): MatchSummary {
  const [m] = matchesOf({
    matches: [
      {
        id: "EUW1_1",
        champ: "Ahri",
        role: "mid",
        mode: "Classée solo",
        source: "riot",
        duration: 1800,
        endedAt: T0,
        d: 5,
        momentsVersion: 4,
        moments: [],
        ...over,
      },
    ],
  });
  return m;
}

describe("pattern of a death", () => {
  it.each([
    ["isolated, enemies absent: two assumed", { isolated: true, enemies: undefined }, "outnumbered"],
    ["isolated, one enemy", { isolated: true, enemies: 1 }, "duel"],
    ["not isolated, nothing around, three enemies", { enemies: 3 }, "fight"],
    ["ally killed 20 s before", { enemies: 3, around: [kill(580, false)] }, "afterAlly"],
    ["ally killed 21 s before: out of the window", { enemies: 3, around: [kill(579, false)] }, "fight"],
    ["ally killed 20 s after", { around: [kill(620, false)] }, "firstDown"],
    ["enemy killed around it", { around: [kill(610, true)] }, "trade"],
    ["isolated with an ally fallen before still counts as isolated", { isolated: true, enemies: 3, around: [kill(590, false)] }, "outnumbered"],
  ])("%s", (_, over, pattern) => {
    expect(deathPattern(death(over))).toBe(pattern);
  });
});

describe("question of a death", () => {
  const ids = (m: DeathMoment, role = "mid") => deathQuestion(m, role).options.map((o) => o.id);

  it.each([
    ["isolated near the Baron pit, enemy objective after", { isolated: true, enemies: 3, place: { pit: "baron" }, around: [objective(640)] }, true],
    ["isolated in a lane, enemy objective after", { isolated: true, enemies: 3, place: { area: "top", side: "own" }, around: [objective(640)] }, false],
    ["isolated in the river", { isolated: true, enemies: 3, place: { area: "river" }, around: [objective(700, "DRAGON")] }, true],
    ["not isolated anywhere", { enemies: 3, around: [objective(900)] }, true],
    ["objective taken by the player's team", { enemies: 3, around: [{ ...objective(640), ally: true }] }, false],
    ["enemy objective before the death", { enemies: 3, around: [objective(590)] }, false],
  ])("objective option: %s", (_, over, offered) => {
    const list = ids(death(over));
    expect(list.includes("objective")).toBe(offered);
    // It always stands just before the last option.
    if (offered) expect(list.indexOf("objective")).toBe(list.length - 2);
  });

  it("names champions by their display name and counts the delay", () => {
    const q = deathQuestion(death({ around: [kill(588, false, "MonkeyKing"), kill(560, false, "Ahri")] }), "mid");
    expect(q.text.fr).toBe("Wukong meurt à 9:48, toi 12 s plus tard. Où étais-tu quand Wukong est tombé ?");
    expect(q.options.map((o) => o.id)).toEqual(["with", "joining", "fleeing", "apart"]);
  });

  it.each([
    [{ killer: undefined, killerLevel: 11, enemies: 1 }, "fr", "ton adversaire te tue en un contre un, avec 2 niveaux d’avance. Qui a lancé ce duel ?"],
    [{ killer: undefined, killerLevel: 10, enemies: 1 }, "en", "Your opponent kills you one on one, 1 level ahead. Who started this duel?"],
    [{ killer: undefined, killerLevel: 11, enemies: 1 }, "en", "Your opponent kills you one on one, 2 levels ahead. Who started this duel?"],
    [{ killerLevel: 9, enemies: 1 }, "fr", "Zed te tue en un contre un. Qui a lancé ce duel ?"],
    [{ enemies: 0 }, "fr", "Tu meurs avec au moins un coéquipier à proximité. Qui a lancé ce combat ?"],
    [{ enemies: 3 }, "en", "You die with at least one teammate nearby, 3 enemies on you. Who started this fight?"],
    [{ isolated: true, enemies: 0 }, "fr", "Tu meurs avec au moins un coéquipier à proximité. Qui a lancé ce combat ?"],
    [{ isolated: true, enemies: undefined }, "fr", "Plusieurs adversaires participent, aucun coéquipier près de toi. Que faisais-tu à cet endroit ?"],
    [{ around: [kill(615, true, "Kaisa"), kill(585, true, "Ahri")] }, "fr", "Ton équipe tue Kai'Sa 15 s après ta mort. Pouvais-tu en sortir vivant ?"],
  ] as const)("question text %#", (over, lang, text) => {
    expect(deathQuestion(death(over), "top").text[lang]).toBe(text);
  });

  it("offers camps to a jungler and farming to the others", () => {
    const m = death({ isolated: true, enemies: 3 });
    expect(deathQuestion(m, "jungle").options[1].label.fr).toBe("Je faisais mes camps");
    expect(deathQuestion(m, "mid").options[1].label.en).toBe("I was farming");
  });
});

describe("reading of a death", () => {
  it("a took duel with a 2-level deficit gives the level instruction and can still give the gold remark", () => {
    const m = death({ enemies: 1, killerLevel: 11, level: 9, unspent: 2500, recentGold: 0, sinceShop: 300 });
    const r = deathReading(m, "took", "mid", [m]);
    expect(r.instruction.fr).toMatch(/^Tu prends ce duel avec 2 niveaux de retard\./);
    expect(r.instruction.en).toMatch(/^You take this duel 2 levels behind\./);
    expect(r.measure).toBe("duel");
    expect(r.remark?.fr).toBe(`Tu portais environ ${(2500).toLocaleString("fr-FR")} gold non dépensés : la prochaine fois que ta vague est poussée, rentre les changer en objet avant le combat suivant.`);
    // Without the answer the level remark would come first.
    expect(deathReading(m, "unsure", "mid", [m]).remark?.fr).toMatch(/^Tu avais 2 niveaux de retard sur Zed/);
  });

  it("2,000 unspent with 300 recent at minute 10 is notable but not heavy", () => {
    const m = death({ enemies: 1, unspent: 2000, recentGold: 300, sinceShop: 200 });
    expect(unspentGold(m)).toEqual({ held: 2000, recent: 300, idle: 1700, heavy: false });
    expect(extraRemark(m, [m])).toBeNull();
    expect(deathReading(m, "took", "mid", [m]).instruction.en).toBe(
      "You take this duel with about 2,000 unspent gold. As soon as your wave allows, go back and buy first: you will take the same fight again with one more item.",
    );
    expect(deathReading(death({ enemies: 1 }), "took", "mid", []).instruction.fr).toMatch(/contre Zed\.$/);
  });

  it.each([
    [600, 1399, null],
    [600, 1400, false],
    [600, 1800, true],
    [14 * 60, 1799, null],
    [14 * 60, 1800, false],
    [14 * 60, 2200, true],
    [25 * 60 - 1, 2199, false],
    [25 * 60, 2099, null],
    [25 * 60, 2100, false],
    [25 * 60, 2500, true],
  ])("gold bands: death at %i s with %i idle", (second, idle, heavy) => {
    const g = unspentGold(death({ second, unspent: idle, sinceShop: 500 }));
    expect(g === null ? null : g.heavy).toBe(heavy);
  });

  it("a purchase less than 120 s old leaves no unspent gold", () => {
    expect(unspentGold(death({ unspent: 5000, sinceShop: 119 }))).toBeNull();
  });

  it.each([
    ["lane cost of 700 or more comes first", { laneCost: { before: 400, after: -344 }, killerLevel: 12 }, /^Cette mort te coûte environ 740 gold d’écart en voie\. Une mort en voie/],
    ["lane cost below 700 gives way", { laneCost: { before: 0, after: -699 }, killerLevel: 12 }, /^Tu avais 3 niveaux de retard sur Zed/],
    ["no level remark for an unknown killer", { killer: undefined, killerLevel: 12 }, null],
  ])("remark: %s", (_, over, expected) => {
    const m = death(over);
    const remark = extraRemark(m, [m]);
    if (expected === null) expect(remark).toBeNull();
    else expect(remark?.fr).toMatch(expected);
  });

  it("same killer three times, then a quick repeat within 150 s", () => {
    const deaths = [death({ second: 200 }), death({ second: 400 }), death({ second: 600 })];
    expect(extraRemark(deaths[2], deaths)?.fr).toBe("Zed t’a tué 3 fois dans cette partie : c’est le champion à repérer sur la mini-carte avant chaque déplacement.");
    const other = [death({ second: 450, killer: "Ahri" }), death({ second: 600 })];
    expect(extraRemark(other[1], other)?.fr).toBe("Tu étais déjà mort 2 min 30 plus tôt : après une mort, reprends par une vague sûre avant de retourner au contact.");
    expect(extraRemark(other[1], other)?.en).toBe("You had already died 2 min 30 s earlier: after a death, start again with a safe wave before going back into contact.");
    const far = [death({ second: 449, killer: "Ahri" }), death({ second: 600 })];
    expect(extraRemark(far[1], far)).toBeNull();
  });

  it.each([
    ["objective answer", { around: [kill(590, false), objective(640)] }, "objective", "mid", "objective", /^Ton équipe jouait le Baron ; l’adversaire le prend 40 s après ta mort\./],
    ["afterAlly with trade", { around: [kill(590, false), kill(605, true, "Ahri")] }, "with", "mid", "afterAlly", /Ton équipe perd 2 joueurs pour 1 adversaire tué\.$/],
    ["afterAlly apart", { around: [kill(590, false)] }, "apart", "mid", "deaths", /la tienne se lit donc seule\.$/],
    ["firstDown", { around: [kill(604, false, "Ahri")] }, "engaged", "adc", "firstDown", /^Tu tombes le premier, Ahri meurt 4 s après\. Ton équipe perd 2 joueurs pour aucun adversaire tué\. Tu dis avoir engagé\.$/],
    ["fight with a place", { enemies: 3, place: { area: "bot", side: "enemy" } }, "caught", "support", "deaths", /^Tu meurs avec au moins un coéquipier à proximité, sur ta voie, dans la moitié adverse\./],
    ["outnumbered", { isolated: true, enemies: 3, place: { area: "jungle", side: "enemy" } }, "vision", "mid", "isolated", /^3 adversaires participent à ta mort, aucun coéquipier près de toi, dans la jungle adverse\./],
    ["duel with levels", { enemies: 1, level: 7, killerLevel: 8, place: { area: "mid", side: "own" } }, "unsure", "mid", "duel", /^Zed te tue en un contre un, niveau 7 contre 8, sur ta voie, de ton côté\.$/],
  ])("%s", (_, over, answer, role, measure, reading) => {
    const m = death(over);
    const r = deathReading(m, answer, role, [m]);
    expect(r.measure).toBe(measure);
    expect(r.reading.fr).toMatch(reading);
    expect(r.reading.en).not.toBe("");
    expect(r.instruction.en).not.toMatch(/\{\}/);
  });

  it("the objective answer without an enemy objective takes the pattern's last line", () => {
    const r = deathReading(death({ enemies: 1 }), "objective", "mid", []);
    expect(r.measure).toBe("duel");
    expect(r.instruction).toEqual(R.duelOther);
  });
});

describe("counts, follow-up and verdict", () => {
  const moments = [
    { kind: "death", second: 300, isolated: true, enemies: 1 },
    { kind: "death", second: 600, isolated: false, enemies: 2, around: [kill(590, false)] },
    { kind: "death", minute: 20, isolated: true },
    { kind: "kill", second: 700 },
  ];

  it.each([
    ["deaths from the tally", "deaths", {}, 5],
    ["isolated in any version", "isolated", { momentsVersion: 3 }, 2],
    ["patterns in version 4", "afterAlly", {}, 1],
    ["patterns in another version", "afterAlly", { momentsVersion: 3 }, null],
    ["duel in version 4", "duel", {}, 1],
    ["no timeline", "isolated", { moments: undefined }, null],
  ] as const)("count: %s", (_, measure, over, count) => {
    expect(measureCount(match({ moments, ...over }), measure)).toBe(count);
  });

  it("the review lists only deaths with their second", () => {
    expect(reviewDeaths(match({ moments })).map((d) => d.at)).toEqual([300, 600]);
  });

  it("keys an account by region and slug in lower case", () => {
    expect(accountKey("EUW", "Kiro#Mid#EUW")).toBe("euw/kiro#mid-euw");
  });

  function kept(over: Partial<Instruction> = {}): Instruction {
    const origin = match({ moments, endedAt: T0 + 30 * MIN });
    const m = reviewDeaths(origin)[0];
    return { ...newInstruction("euw/kiro-euw", origin, m, "took", deathReading(m, "took", "mid", [m]), T0), ...over };
  }

  it("keeps the later of now and the game's end, with the origin count", () => {
    const i = kept();
    expect(i).toMatchObject({ setAt: T0 + 30 * MIN, measure: "duel", origin: 1, second: 300, matchId: "EUW1_1", answers: {} });
    const noTimeline = match({ moments: undefined, endedAt: T0 - MIN });
    const reading = deathReading(death(), "unsure", "mid", []);
    const later = newInstruction("euw/kiro-euw", noTimeline, death(), "unsure", { ...reading, measure: "isolated" }, T0);
    expect(later.setAt).toBe(T0);
    expect(later).not.toHaveProperty("origin");
  });

  it("follows the next three qualifying games, oldest first", () => {
    const at = (m: number) => T0 + m * MIN;
    const games = [
      match({ id: "origin", endedAt: at(30) }),
      match({ id: "before-end", endedAt: at(25) }),
      match({ id: "aram", endedAt: at(60), mode: "ARAM" }),
      match({ id: "short", endedAt: at(61), duration: 299 }),
      match({ id: "support", endedAt: at(62), role: "support" }),
      match({ id: "site", endedAt: at(63), source: "site" }),
      match({ id: "g4", endedAt: at(200) }),
      match({ id: "g2", endedAt: at(100) }),
      match({ id: "g1", endedAt: at(31) }),
      match({ id: "g3", endedAt: at(150) }),
    ];
    const progress = instructionProgress(kept({ matchId: "origin", answers: { g2: "partly" } }), games);
    expect(progress.followed.map((g) => [g.match.id, g.answer])).toEqual([["g1", null], ["g2", "partly"], ["g3", null]]);
    expect(progress).toMatchObject({ remaining: 0, complete: true });
    expect(instructionProgress(kept({ matchId: "origin" }), games.slice(0, 7))).toMatchObject({ remaining: 2, complete: false });
  });

  const game = (id: string, count: number | null) =>
    match({ id, endedAt: T0 + 60 * MIN + Number(id.slice(1)) * MIN, d: 0, moments: count === null ? undefined : Array.from({ length: count }, (_, i) => ({ kind: "death", second: 100 + i, isolated: true })) });

  it.each([
    ["no count known", [null, null, null], { g1: "yes" }, 1, VERDICTS.noMean],
    ["no answer", [1, 1, 1], {}, 1, VERDICTS.noAnswer],
    ["only no", [0, 0, 0], { g1: "no", g2: "no" }, 2, VERDICTS.notApplied],
    ["no origin", [0, 0, 0], { g1: "yes" }, undefined, VERDICTS.noOrigin],
    ["fewer than the origin", [1, 2, null], { g3: "partly" }, 2, VERDICTS.better],
    ["as many as the origin", [2, 2, 2], { g1: "yes" }, 2, VERDICTS.notBetter],
  ] as const)("verdict: %s", (_, counts, answers, origin, text) => {
    const games = counts.map((c, i) => game(`g${i + 1}`, c));
    const instruction = kept({ measure: "isolated", origin, answers: { ...answers } });
    const v = verdict(instruction, instructionProgress(instruction, games));
    expect(v.text).toEqual(text);
  });
});
