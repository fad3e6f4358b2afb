import { describe, expect, it } from "vitest";
import {
  championDisplayName,
  GENERIC_DRAGON_ICON,
  ITEM_CATALOGUE_PARTIAL,
  itemCatalogue,
  itemInfo,
  keystoneNames,
  objectiveIcon,
  positionLabels,
  queueLabels,
  runeById,
  runeTrees,
  statShards,
  treesOfSelection,
} from "./game-data";
import { runeImage, spellImage, statShardImage } from "./images";
import { translateText } from "./texts";

describe("item catalogue", () => {
  it.each([
    [3031, { name: "Lame d'infini", from: ["1038", "1037", "1018"], total: 3500, combine: 725 }],
    ["3031", { name: "Lame d'infini", from: ["1038", "1037", "1018"], total: 3500, combine: 725 }],
    [" 1011 ", { name: "Ceinture du géant", from: ["1028"], total: 900, combine: 500 }],
    [3340, { name: "Balise camouflée", from: [], total: 0, combine: 0 }],
    [223031, { name: "Lame d'infini", from: [], total: 2500, combine: 2500 }],
    [9999, null],
    ["toString", null],
    ["", null],
    [null, null],
  ])("item %j", (id, entry) => {
    expect(itemInfo(id as number | string | null)).toEqual(entry);
  });

  it("holds only the rows known here, and says it is partial", () => {
    expect(Object.keys(itemCatalogue).sort()).toEqual(["1001", "1011", "2003", "223031", "3031", "3047", "3340"]);
    expect(ITEM_CATALOGUE_PARTIAL).toBe(true);
  });
});

describe("rune data", () => {
  it("has five trees whose rows hold the listed numbers of runes", () => {
    expect(runeTrees.map((t) => [t.id, t.slots.map((s) => s.runes.length)])).toEqual([
      [8100, [3, 3, 3, 3]],
      [8300, [3, 3, 3, 3]],
      [8000, [4, 3, 3, 3]],
      [8400, [3, 3, 3, 3]],
      [8200, [4, 3, 3, 3]],
    ]);
    const ids = runeTrees.flatMap((t) => t.slots.flatMap((s) => s.runes.map((r) => r.id)));
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each([
    [8112, "Électrocution"],
    [8410, "Vitesse d'approche"],
    [9105, "Légende : accélération"],
    [8992, "Toucher de feu mortel"],
    [8242, "Inébranlable"],
    [5008, null],
    [0, null],
  ])("rune %i is %s", (id, name) => {
    expect(runeById(id)?.name ?? null).toBe(name);
  });

  it("keeps the typographic apostrophe and dash of the shard names", () => {
    expect(statShards[0][0].name).toBe("+10 % vitesse d\u2019attaque");
    expect(statShards[1][2].name).toBe("+10\u2013180 PV selon le niveau");
    expect(statShards[2][2]).toBe(statShards[1][2]);
    expect(statShardImage(statShards[2][1].icon)).toMatch(/\/img\/perk-images\/StatMods\/StatModsTenacityIcon\.png$/);
  });

  it("gives a picture only where the whole path is known", () => {
    expect(runeImage(runeTrees[0].icon)).toMatch(/\/img\/perk-images\/Styles\/7200_Domination\.png$/);
    expect(runeImage(keystoneNames.LethalTempo.icon)).toMatch(/Styles\/Precision\/LethalTempo\/LethalTempoTemp\.png$/);
    expect(runeImage(keystoneNames.PhaseRush.icon)).toMatch(/Styles\/Sorcery\/PhaseRush\/StormraidersSurgeRuneIcon2\.png$/);
    expect(runeImage(keystoneNames.Aftershock.icon)).toBeNull();
    expect(runeImage(runeById(8128)?.icon)).toBeNull();
  });

  it("reads the trees of a selection, and of none", () => {
    const picked = treesOfSelection({ primaryStyle: 8000, subStyle: 8400, primaryIds: [8010, 9111, 9104, 8299], secondaryIds: [8444, 8242], shards: [5005, 5008, 5011] });
    expect([picked.primary?.name, picked.secondary?.name, picked.primaryIds.length]).toEqual(["Précision", "Volonté", 4]);
    expect(treesOfSelection(undefined)).toEqual({ primary: null, secondary: null, primaryIds: [], secondaryIds: [], shards: [] });
  });
});

describe("labels and names", () => {
  it.each([
    ["MissFortune", "Miss Fortune"],
    ["MonkeyKing", "Wukong"],
    ["KSante", "K'Santé"],
    ["Nunu", "Nunu et Willump"],
    ["FiddleSticks", "Fiddlesticks"],
    ["TwistedFate", "Twisted Fate"],
    ["AurelionSol", "Aurelion Sol"],
    ["Ahri", "Ahri"],
    ["toString", "to String"],
  ])("%s is shown as %s", (id, name) => {
    expect(championDisplayName(id)).toBe(name);
  });

  it("lists positions and queues in their order", () => {
    expect(positionLabels.map(([, l]) => l)).toEqual(["Top", "Jungle", "Mid", "ADC", "Support"]);
    expect(queueLabels).toEqual(["Classée solo", "Classée flex", "Classée 5c5", "ARAM", "Draft normale", "Partie rapide"]);
  });

  it.each([
    ["FIRE_DRAGON", undefined, "/lol/objectifs/dragon_infernal.png"],
    ["dragon", "CHEMTECH_DRAGON", "/lol/objectifs/dragon_chemtech.png"],
    ["dragon", "MYSTERY_DRAGON", GENERIC_DRAGON_ICON],
    ["herald", undefined, "/lol/objectifs/riftherald.png"],
    ["atakhan", undefined, "/lol/objectifs/atakhan_v.png"],
    ["grubs", undefined, "/lol/objectifs/grub.png"],
    ["nexus", undefined, null],
  ])("objective %s (%s) has icon %s", (objective, type, icon) => {
    expect(objectiveIcon(objective, type)).toBe(icon);
  });

  it("addresses summoner spells by key or by file", () => {
    expect(spellImage("SummonerFlash")).toBe(spellImage("SummonerFlash.png"));
    expect(spellImage("SummonerFlash")).toMatch(/\/16\.23\.1\/img\/spell\/SummonerFlash\.png$/);
  });
});

describe("rune names in English", () => {
  // Names that read the same in both languages.
  const SAME = new Set(["Domination", "Inspiration"]);
  const names = [
    ...runeTrees.flatMap((tree) => [tree.name, ...tree.slots.flatMap((slot) => slot.runes.map((r) => r.name))]),
    ...statShards.flat().map((s) => s.name),
    ...Object.values(keystoneNames).map((k) => k.name),
  ];

  it("every tree, rune, shard and keystone has its English name", () => {
    expect(new Set(names).size).toBe(76);
    const untranslated = [...new Set(names)].filter((fr) => !SAME.has(fr) && translateText(fr, "en") === fr);
    expect(untranslated).toEqual([]);
  });
});
