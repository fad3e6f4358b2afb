import { describe, expect, it } from "vitest";
import { normaliseMatch, type MatchSummary } from "../../shared/match-list";
import { builtInVideos, favouriteChampion, masteryThousands, startsTyping, videosOf, WELCOME_VIDEOS } from "./welcome-logic";

const games = (list: Array<[string, number]>) =>
  list.map(([champ, score], i) => normaliseMatch({ id: `m${i}`, champ, performanceScore: score }) as MatchSummary);

describe("favourite champion", () => {
  it.each([
    ["the first of the mastery list", [{ id: "Ahri", points: 1 }], games([["Zed", 50]]), "Ahri"],
    ["the most played without mastery", [], games([["Zed", 50], ["Lux", 90], ["Zed", 40]]), "Zed"],
    ["a tie goes to the better average", [], games([["Zed", 50], ["Lux", 60], ["Zed", 50], ["Lux", 60]]), "Lux"],
    ["only the first 20 games count", [], games([...Array.from({ length: 20 }, (_, i): [string, number] => [i % 2 ? "Zed" : "Lux", 50]), ["Zed", 50]]), "Lux"],
    ["none without either", [], [], null],
  ])("%s", (_name, mastery, matches, champion) => {
    expect(favouriteChampion(mastery, matches)).toBe(champion);
  });
});

describe("mastery line", () => {
  it.each([
    [[{ id: "Ahri", points: 123_456 }], { id: "Ahri", thousands: 123 }],
    [[{ id: "Ahri", points: 1_499 }], { id: "Ahri", thousands: 1 }],
    [[{ id: "Ahri" }], null],
    [[], null],
  ])("%j → %j", (mastery, line) => expect(masteryThousands(mastery)).toEqual(line));
});

describe("welcome videos", () => {
  it("are three placeholders unless the build names others", () => {
    expect(WELCOME_VIDEOS).toHaveLength(3);
    expect(builtInVideos(" /a.webm, ,/b.mp4 ")).toEqual(["/a.webm", "/b.mp4"]);
  });
  it.each([
    [{ status: "ok", videos: ["https://x/1.mp4", 3, ""] }, ["https://x/1.mp4"]],
    [{ status: "ok", videos: [] }, WELCOME_VIDEOS],
    [{ status: "indisponible", videos: ["https://x/1.mp4"] }, WELCOME_VIDEOS],
    [null, WELCOME_VIDEOS],
  ])("%j → %j", (answer, list) => expect(videosOf(answer)).toEqual(list));
});

describe("the first typed character focuses the Riot ID box", () => {
  const plain = { ctrlKey: false, metaKey: false, altKey: false };
  const focused = (html: string | null) => {
    if (html === null) return null;
    const host = document.createElement("div");
    host.innerHTML = html;
    return host.firstElementChild;
  };
  it.each([
    ["a letter over the page", { ...plain, key: "a" }, "<button></button>", true],
    ["a letter with nothing focused", { ...plain, key: "Z" }, null, true],
    ["an accented letter", { ...plain, key: "é" }, null, true],
    ["a character outside the basic plane", { ...plain, key: "😀" }, null, true],
    ["Tab moves the focus its own way", { ...plain, key: "Tab" }, null, false],
    ["Enter", { ...plain, key: "Enter" }, null, false],
    ["Ctrl+K opens the search", { ...plain, ctrlKey: true, key: "k" }, null, false],
    ["Alt+letter", { ...plain, altKey: true, key: "f" }, null, false],
    ["Meta+letter", { ...plain, metaKey: true, key: "f" }, null, false],
    ["typing in another box", { ...plain, key: "a" }, "<input>", false],
    ["typing in a text area", { ...plain, key: "a" }, "<textarea></textarea>", false],
    ["a choice list keeps its letters", { ...plain, key: "k" }, "<select></select>", false],
  ])("%s", (_name, key, html, focuses) => {
    expect(startsTyping(key, focused(html))).toBe(focuses);
  });
});
