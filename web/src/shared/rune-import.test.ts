import { describe, expect, it } from "vitest";
import type { RuneSelection } from "./game-data";
import type { Lang } from "./texts";
import {
  pickPrimaryRune, pickPrimaryTree, pickSecondaryRune, pickSecondaryTree, pickShard, sameSelection, validateSelection,
} from "./rune-editor";
import {
  bestBuildForImport, importBuild, importErrorMessage, runePageFromBuild, runePageFromSelection, runePageName, spellSlots,
  type ImportServices,
} from "./rune-import";

// Précision (8000) keystone Conquérant, Domination (8100) secondary.
const PAGE: RuneSelection = {
  primaryStyle: 8000,
  subStyle: 8100,
  primaryIds: [8010, 9111, 9104, 8299],
  secondaryIds: [8139, 8135],
  shards: [5005, 5008, 5011],
};

describe("runePageName", () => {
  it.each([
    ["Kha'Zix", "jungle", "HALVO Kha'Zix Jungle"],
    ["Ahri", null, "HALVO Ahri"],
    ["Ahri", "fill", "HALVO Ahri"],
    ["Nunu et Willump", "support", "HALVO Nunu et Willump"],
    ["Nunu et Willump", "adc", "HALVO Nunu et Willump ADC"],
    ["Un nom de champion bien trop long", "mid", "HALVO Un nom de champion"],
  ])("%s at %s", (name, position, expected) => {
    expect(runePageName(name, position)).toBe(expected);
    expect(runePageName(name, position).length).toBeLessThanOrEqual(25);
  });
});

describe("rune pages", () => {
  it("from a site build: nine ids in order, nothing without both trees or the right counts", () => {
    const build = { primary: { id: 8000 }, secondary: { id: 8100 }, primaryIds: PAGE.primaryIds, secondaryIds: PAGE.secondaryIds, shards: PAGE.shards };
    expect(runePageFromBuild("Ahri", build, "mid")).toEqual({
      name: "HALVO Ahri Mid", primaryStyleId: 8000, subStyleId: 8100,
      selectedPerkIds: [8010, 9111, 9104, 8299, 8139, 8135, 5005, 5008, 5011],
    });
    expect(runePageFromBuild("Ahri", { ...build, secondary: null }, "mid")).toBeNull();
    expect(runePageFromBuild("Ahri", { ...build, shards: [5005, 5008] }, "mid")).toBeNull();
    expect(runePageFromSelection("Ahri", { ...PAGE, subStyle: 8000 }, null)).toBeNull();
    expect(runePageFromSelection("Ahri", PAGE, null)?.selectedPerkIds).toHaveLength(9);
  });
});

describe("spellSlots", () => {
  it.each([
    ["Ignite and Flash equipped, build Flash and Ignite", [14, 4], ["SummonerFlash", "SummonerDot"], [14, 4]],
    ["Flash on slot 2, build Flash and Teleport", [7, 4], ["SummonerFlash", "SummonerTeleport"], [12, 4]],
    ["nothing equipped", null, ["SummonerFlash", "SummonerSmite"], [4, 11]],
    ["Flash on slot 1 stays there", [4, 7], ["SummonerSmite", "SummonerFlash"], [4, 11]],
    ["the same spell twice", [4, 7], ["SummonerFlash", "SummonerFlash"], null],
    ["a key without a number", [4, 7], ["SummonerFlash", "SummonerPoroThrow"], null],
  ])("%s", (_, current, keys, pair) => {
    expect(spellSlots(current, keys)).toEqual(pair);
  });
});

describe("importErrorMessage", () => {
  it.each([
    ["aucune page libre (client fermé)", "Aucune page de runes modifiable dans le client."],
    ["sans build", "Pas encore de build mesuré pour ce champion."],
    ["client injoignable", "Le client League ne répond pas."],
    ["client fermé", "Le client League ne répond pas."],
    ["statut 500", "Import impossible pour l'instant."],
    ["page invalide", "Import impossible pour l'instant."],
    ["client injoignable ; page « Ma page perso » remise en place",
      "Le client League ne répond pas. Ta page «\u00a0Ma page perso\u00a0» est remise en place."],
    ["statut 500 ; page « Ma page perso » non remise",
      "Import impossible pour l'instant. Ta page «\u00a0Ma page perso\u00a0» n'a pas pu être remise."],
    // The client answered: the player is told to wait, not to look for a closed client.
    ["modification précédente sans réponse",
      "Une modification précédente attend encore la réponse du client League. Réessaie dans un instant."],
    ["modification précédente sans réponse",
      "An earlier change is still waiting for the League client's answer. Try again in a moment.", "en"],
  ] as const)("%s", (error, message, lang: Lang = "fr") => {
    expect(importErrorMessage(error, lang)).toBe(message);
  });
});

describe("editor operations", () => {
  it("a primary rune replaces the rune of its row; a rune of another tree changes nothing", () => {
    expect(pickPrimaryRune(PAGE, 8021).primaryIds).toEqual([8021, 9111, 9104, 8299]);
    expect(pickPrimaryRune(PAGE, 8112)).toBe(PAGE);
  });

  it.each([
    ["same row replaced", 8143, [8135, 8143]],
    ["other row drops the older", 8137, [8135, 8137]],
    ["already chosen", 8139, [8139, 8135]],
    ["a keystone refused", 8112, [8139, 8135]],
  ])("secondary rune: %s", (_, id, ids) => {
    expect(pickSecondaryRune(PAGE, id).secondaryIds).toEqual(ids);
  });

  it("trees: same tree nothing, swap keeps runes, another tree starts at the first runes", () => {
    expect(pickPrimaryTree(PAGE, 8000)).toBe(PAGE);
    expect(pickPrimaryTree(PAGE, 8100)).toMatchObject({
      primaryStyle: 8100, subStyle: 8000,
      primaryIds: [8112, 8139, 8137, 8135],
      secondaryIds: [9111, 9104],
    });
    expect(pickPrimaryTree(PAGE, 8200)).toMatchObject({ primaryStyle: 8200, subStyle: 8100, primaryIds: [8214, 8224, 8210, 8237] });
    expect(pickSecondaryTree(PAGE, 8000)).toBe(PAGE);
    expect(pickSecondaryTree(PAGE, 8400)).toMatchObject({ subStyle: 8400, secondaryIds: [8446, 8429] });
  });

  it("shards: only an option of the row; rows without a valid choice take their first", () => {
    expect(pickShard({ ...PAGE, shards: [] }, 1, 5010).shards).toEqual([5005, 5010, 5011]);
    expect(pickShard(PAGE, 0, 5011)).toBe(PAGE);
  });

  it("validates and puts the page in order", () => {
    const shuffled = { ...PAGE, primaryIds: [8299, 9104, 8010, 9111], secondaryIds: [8135, 8139] };
    expect(validateSelection(shuffled)).toEqual(PAGE);
    expect(sameSelection(shuffled, PAGE)).toBe(true);
    expect(sameSelection({ ...PAGE, shards: [5008, 5005, 5011] }, PAGE)).toBe(false);
    for (const broken of [
      { ...PAGE, subStyle: 8000 },
      { ...PAGE, primaryIds: [8010, 9111, 9104] },
      { ...PAGE, secondaryIds: [8139, 8143] },
      { ...PAGE, secondaryIds: [8112, 8139] },
      { ...PAGE, shards: [5011, 5008, 5011] },
      { ...PAGE, primaryStyle: 9999 },
      "page",
    ]) expect(validateSelection(broken)).toBeNull();
  });
});

// ---- the import against stand-ins of the site and the client -------------------

const SITE_BUILD = {
  status: "ok",
  roles: [{ role: "mid" }],
  buildGames: 300,
  variants: [{ games: 300, runePage: { primary: { id: 8000 }, secondary: { id: 8100 }, primaryIds: PAGE.primaryIds, secondaryIds: PAGE.secondaryIds, shards: PAGE.shards } }],
  build: { runes: { games: 300 }, spells: { games: 300, ids: ["SummonerFlash", "SummonerDot"] } },
};

function services(over: Partial<ImportServices> & { spells?: number[] } = {}) {
  const log: string[] = [];
  const s: ImportServices = {
    bestBuild: (c, p, l) => bestBuildForImport(c, p, l, async () => SITE_BUILD),
    importRunes: async (page) => {
      log.push(`runes ${page.name}`);
      return page.name;
    },
    champSelect: async () => ({ mySpells: over.spells ?? [4, 7] }),
    setSpells: async (a, b) => log.push(`spells ${a} ${b}`),
    logEvent: (level, message) => log.push(`${level} ${message}`),
    ...over,
  };
  return { s, log };
}

const request = { champion: "Ahri", displayName: "Ahri", role: "mid", runes: true, spells: true };

describe("importBuild", () => {
  it("runes and spells: page written, spells set, Flash kept on its slot", async () => {
    const { s, log } = services();
    expect(await importBuild(request, "fr", s)).toEqual({ champion: "Ahri", kind: "done", text: "Page «\u00a0HALVO Ahri Mid\u00a0» active · sorts du build choisis." });
    expect(log).toEqual(["runes HALVO Ahri Mid", "spells 4 14"]);
  });

  it("spells already in place send nothing; nothing asked says so", async () => {
    const { s, log } = services({ spells: [14, 4] });
    expect((await importBuild({ ...request, runes: false }, "en", s)).text).toBe("Spells already in place.");
    expect(log).toEqual([]);
    expect((await importBuild({ ...request, runes: false, spells: false }, "fr", s)).text).toBe("Rien à importer.");
  });

  it("an edited valid page is imported without a site build, runes only", async () => {
    const { s, log } = services({ bestBuild: async () => null });
    const edited = pickPrimaryRune(PAGE, 8021);
    const status = await importBuild({ ...request, spells: false, page: edited }, "fr", s);
    expect(status.kind).toBe("done");
    expect(log).toEqual(["runes HALVO Ahri Mid"]);
    const failed = await importBuild({ ...request, page: edited }, "fr", s);
    expect(failed).toMatchObject({ kind: "error", text: "Pas encore de build mesuré pour ce champion." });
    expect(log.at(-1)).toBe("warn import du build : sans build");
  });

  it("a refused page shows the mapped message, logs, and stops before the spells", async () => {
    const { s, log } = services({ importRunes: () => Promise.reject("aucune page libre") });
    expect(await importBuild(request, "fr", s)).toEqual({ champion: "Ahri", kind: "error", text: "Aucune page de runes modifiable dans le client." });
    expect(log).toEqual(["warn import du build : aucune page libre"]);
  });

  it("a failing draft read in the spell step fails the import after the runes were written", async () => {
    const { s, log } = services({ champSelect: () => Promise.reject("client injoignable") });
    expect((await importBuild(request, "fr", s)).text).toBe("Le client League ne répond pas.");
    expect(log).toEqual(["runes HALVO Ahri Mid", "warn import du build : client injoignable"]);
  });

  it("borrowed runes and spells are named, taken from the all-position answer", async () => {
    const thin = { ...SITE_BUILD, roles: [{ role: "top" }], variants: [{ ...SITE_BUILD.variants[0], games: 1 }], build: { runes: { games: 1 }, spells: { games: 2, ids: ["SummonerHeal", "SummonerFlash"] } } };
    const asked: string[] = [];
    const { s } = services({
      bestBuild: (c, p, l) => bestBuildForImport(c, p, l, async (_path, q) => {
        asked.push(JSON.stringify(q));
        return q.role ? thin : SITE_BUILD;
      }),
    });
    const status = await importBuild(request, "fr", s);
    expect(asked).toEqual(['{"id":"Ahri","role":"mid"}', '{"id":"Ahri"}']);
    expect(status.text).toBe("Page «\u00a0HALVO Ahri Mid\u00a0» active · sorts du build choisis · runes et sorts de son poste principal.");
  });

  it("imports the page and spells on screen as they are, asking the site nothing", async () => {
    const cases: Array<[string, Partial<typeof request> & { page: unknown; spellKeys?: readonly string[] | null }, string[]]> = [
      ["page and spells shown", { page: PAGE, spellKeys: ["SummonerFlash", "SummonerSnowball"] }, ["runes HALVO Ahri Mid", "spells 4 32"]],
      ["no spells shown: none set", { page: PAGE, spellKeys: null }, ["runes HALVO Ahri Mid"]],
      ["spells off", { page: PAGE, spells: false, spellKeys: ["SummonerFlash", "SummonerSnowball"] }, ["runes HALVO Ahri Mid"]],
    ];
    for (const [name, over, want] of cases) {
      const asked: string[] = [];
      const { s, log } = services({ bestBuild: async (c) => (asked.push(c), null) });
      const status = await importBuild({ ...request, ...over }, "fr", s);
      expect(status.kind, name).toBe("done");
      expect(log, name).toEqual(want);
      expect(asked, name).toEqual([]);
    }
    // The page written is the one given, never the site's.
    const { s, log } = services();
    const sorcery = { primaryStyle: 8200, subStyle: 8300, primaryIds: [8229, 8226, 8210, 8237], secondaryIds: [8313, 8347], shards: [5008, 5008, 5011] };
    const written: number[] = [];
    await importBuild({ ...request, spells: false, page: sorcery }, "fr", { ...s, importRunes: async (p) => (written.push(p.primaryStyleId), log.push("runes")) });
    expect(written).toEqual([8200]);
  });

  it("in a special mode the mode's own build is imported; without one, runes of all positions and no Rift spells", async () => {
    const modeAnswer = {
      status: "ok", mode: "aram", games: 900, order: [6655, 3020],
      runes: { primary: { id: 8200 }, secondary: { id: 8300 }, primaryIds: [8229, 8226, 8210, 8237], secondaryIds: [8313, 8347], shards: [5008, 5008, 5011] },
      spells: ["SummonerFlash", "SummonerSnowball"],
    };
    const cases: Array<[string, () => unknown, string[], object | null]> = [
      ["mode build", () => modeAnswer, ['/api/app/mode-build {"id":"Ahri","mode":"aram"}'], { runes: modeAnswer.runes, spells: ["SummonerFlash", "SummonerSnowball"], borrowed: [] }],
      ["no mode build", () => ({ status: "ok", order: [] }), ['/api/app/mode-build {"id":"Ahri","mode":"aram"}', '/api/app/champion {"id":"Ahri"}'],
        { runes: SITE_BUILD.variants[0].runePage, spells: null, borrowed: [] }],
      ["mode build request failed", () => Promise.reject("site injoignable"), ['/api/app/mode-build {"id":"Ahri","mode":"aram"}', '/api/app/champion {"id":"Ahri"}'],
        { runes: SITE_BUILD.variants[0].runePage, spells: null, borrowed: [] }],
    ];
    for (const [name, mode, askedWant, want] of cases) {
      const asked: string[] = [];
      const get = async (path: string, q: object) => {
        asked.push(`${path} ${JSON.stringify(q)}`);
        return path === "/api/app/mode-build" ? ((await mode()) as never) : (SITE_BUILD as never);
      };
      expect(await bestBuildForImport("Ahri", "mid", "fr", get, async () => "aram"), name).toEqual(want);
      expect(asked, name).toEqual(askedWant);
    }
  });
});
