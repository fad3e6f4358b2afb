import { describe, expect, it } from "vitest";
import {
  chooseLang,
  DICTIONARY_SIZE,
  fill,
  formatNumber,
  isRiotId,
  phaseGroup,
  regionCode,
  startLang,
  translateRank,
  translateText,
} from "./texts";

// Intl writes French groups with a narrow no-break space.
const nnbsp = "\u202f";

describe("translateText", () => {
  it.each([
    ["Classée solo", "Ranked Solo"],
    ["Classée 5c5", "Ranked 5v5"],
    ["ARAM Mayhem", "ARAM: Mayhem"],
    ["Toutes", "All"],
    ["Tous", "All"],
    ["En retrait", "Below par"],
    ["Victoires", "Win rate"],
    ["Saut éclair", "Flash"],
    ["+2,5 % vitesse de déplacement", "+2.5% movement speed"],
    ["Inspiration", "Inspiration"],
    ["Variante 2", "Variant 2"],
    ["Niveau 18", "Level 18"],
    // axes and metrics keep their fixed English wording
    ["Gestion de l'avance", "Lead management"],
    ["Balises détruites par 10 min", "Wards cleared per 10 min"],
    ["Rotations utiles par 10 min", "Useful roams per 10 min"],
    ["Écart de gold à 15 min face à l'adversaire direct", "Gold gap at 15 min vs the direct opponent"],
    ["Évolution de l'écart de gold après 15 min", "Gold lead change after 15 min"],
    ["il y a 5 min", "5 min ago"],
    ["il y a 2 h", "2 h ago"],
    ["il y a 3 j", "3 d ago"],
    // whole texts only: no pattern for the spelled-out unit, no partial key
    ["il y a 3 jours", "il y a 3 jours"],
    ["il y a 1,5 h", "il y a 1,5 h"],
    ["Classée solo (EUW)", "Classée solo (EUW)"],
    ["Texte inconnu", "Texte inconnu"],
  ])("%s → %s in English", (fr, en) => {
    expect(translateText(fr, "en")).toBe(en);
    expect(translateText(fr, "fr")).toBe(fr);
  });

  it("holds the 144 dictionary pairs", () => {
    expect(DICTIONARY_SIZE).toBe(144);
  });
});

describe("translateRank", () => {
  it.each([
    ["Grand Maître", "Grandmaster"],
    ["Grand Maître 250 LP", "Grandmaster 250 LP"],
    ["Maître+", "Master+"],
    ["Diamant II", "Diamond II"],
    ["Émeraude IV", "Emerald IV"],
    ["Or", "Gold"],
    ["Or I", "Gold I"],
    ["Orange", "Orange"],
    ["Non classé", "Unranked"],
    ["Challenger", "Challenger"],
  ])("%s → %s", (fr, en) => {
    expect(translateRank(fr, "en")).toBe(en);
    expect(translateRank(fr, "fr")).toBe(fr);
  });
});

describe("formatNumber", () => {
  it.each([
    [1234567, 0, `1${nnbsp}234${nnbsp}567`, "1,234,567"],
    [1234.56, 1, `1${nnbsp}234,6`, "1,234.6"],
    [2.5, 0, "3", "3"],
    [0.125, 2, "0,13", "0.13"],
    [7, 2, "7", "7"],
  ])("%d with %d digits", (value, digits, fr, en) => {
    expect(formatNumber("fr", value, digits)).toBe(fr);
    expect(formatNumber("en", value, digits)).toBe(en);
  });
});

describe("language choice", () => {
  it.each([
    ["en", "fr-FR", "en"],
    ["fr", "en-US", "fr"],
    ["de", "fr-CA", "fr"],
    ["de", "de-DE", "en"],
    [null, "FR", "fr"],
    [42, undefined, "en"],
  ])("stored %s with browser %s gives %s", (stored, browser, lang) => {
    expect(chooseLang(stored, browser)).toBe(lang);
  });
  // A French player on an English system: French from the first screen once the client was read before.
  it.each([
    [null, "fr", "en-US", "fr"],
    ["en", "fr", "fr-FR", "en"],
    [null, null, "fr-FR", "fr"],
    [null, null, "en-US", "en"],
    ["de", "de", "fr-CA", "fr"],
    [null, "en", "fr-FR", "en"],
  ])("chosen %s, last shown %s, browser %s: starts in %s", (chosen, shown, browser, lang) => {
    expect(startLang(chosen, shown, browser)).toBe(lang);
  });
});

describe("client and account rules", () => {
  it.each([
    [{ running: false, phase: "InProgress" }, "idle"],
    [{ running: true, phase: null }, "idle"],
    [{ running: true, phase: "ReadyCheck" }, "lobby"],
    [{ running: true, phase: "ChampSelect" }, "select"],
    [{ running: true, phase: "Reconnect" }, "game"],
    [{ running: true, phase: "PreEndOfGame" }, "after"],
    [{ running: true, phase: "TerminatedInError" }, "idle"],
    [{ running: true, phase: "toString" }, "idle"],
  ])("phase group of %o is %s", (state, group) => {
    expect(phaseGroup(state)).toBe(group);
  });

  it.each([
    ["EUW1", "euw"],
    ["euw", "euw"],
    ["NA1", "na"],
    ["KR", "kr"],
    ["TR1", null],
    [null, null],
  ])("region %s gives %s", (region, code) => {
    expect(regionCode(region)).toBe(code);
  });

  it.each([
    ["Faker #KR1", true],
    ["  Hide on bush#KR1  ", true],
    ["Ñandú#ÉTÉ", true],
    ["名前#한국", true],
    ["#EUW", false],
    ["Name#E", false],
    ["Name#EUWEST", false],
    ["A234567890123456#EUW", true],
    ["A2345678901234567#EUW", false],
    ["Name", false],
    ["Na.me#EUW", false],
    ["Name#E-W", false],
  ])("%s is a Riot ID: %s", (text, valid) => {
    expect(isRiotId(text)).toBe(valid);
  });

  it("fills slots in order", () => {
    expect(fill("Téléchargement… {} %", 42)).toBe("Téléchargement… 42 %");
    expect(fill("{} meurt à {}", "Ahri", "12:04")).toBe("Ahri meurt à 12:04");
  });
});
