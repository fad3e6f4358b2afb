import { describe, expect, it } from "vitest";
import { readChampionPage, readTierList, shownRole, sideLists, sortTierRows, tierCounts, visibleRows } from "./tier-data";

// Shaped like a row of the site's tier list.
function row(id: string, tier: string, score: number | undefined, extra: Record<string, unknown> = {}) {
  return { id, name: id, role: "mid", tier, score, win: 51.2, delta: 0.4, pick: 8.1, ban: 3.3, games: 12000, ...extra };
}

const ids = (rows: Array<{ id: string }>) => rows.map((r) => r.id);

describe("tier list order", () => {
  const { rows } = readTierList({
    status: "ok",
    rows: [row("Ahri", "S", 55), row("Zed", "A", 60), row("Lux", "S+", 50), row("Yone", "A", 62), row("Odd", "Z", 1), row("Nil", "B", undefined), row("Vex", "B", 10)],
  });

  it("groups by tier, best first, then by score, an unknown tier before S+", () => {
    expect(ids(sortTierRows(rows, true))).toEqual(["Odd", "Lux", "Ahri", "Yone", "Zed", "Vex", "Nil"]);
  });

  it("sorts by score alone when grouping is off: A 60 before S 55", () => {
    expect(ids(sortTierRows(rows, false))).toEqual(["Yone", "Zed", "Ahri", "Lux", "Vex", "Odd", "Nil"]);
  });

  it("counts the rows of each tier for the group headers", () => {
    expect(tierCounts(rows).get("A")).toBe(2);
  });
});

describe("search", () => {
  const { rows } = readTierList({ rows: [row("LeeSin", "S", 50, { name: "Lee Sin" }), row("Ahri", "A", 40), row("Volibear", "B", 30, { name: "Volibear" })] });

  it.each([
    ["lee", ["LeeSin"]],
    ["  LEE ", ["LeeSin"]],
    ["leesin", ["LeeSin"]],
    ["e s", ["LeeSin"]],
    ["", ["LeeSin", "Ahri", "Volibear"]],
    ["xyz", []],
  ])("%j", (query, expected) => {
    expect(ids(visibleRows(rows, query, true))).toEqual(expected);
  });

  it("finds by name when the id differs, and by id when the name differs", () => {
    const { rows: named } = readTierList({ rows: [row("MonkeyKing", "S", 1, { name: "Wukong" })] });
    expect(ids(visibleRows(named, "wuk", true))).toEqual(["MonkeyKing"]);
    expect(ids(visibleRows(named, "monkey", true))).toEqual(["MonkeyKing"]);
  });
});

describe("reading answers", () => {
  it("keeps rows with an id and defaults the rest", () => {
    const list = readTierList({ rows: [{ id: "Ahri" }, { name: "no id" }, "junk"], patches: ["25.24", 3] });
    expect(list).toEqual({ matches: 0, patches: ["25.24"], rows: [{ id: "Ahri", name: "", role: "", tier: "", score: 0, win: 0, delta: 0, pick: 0, ban: 0, games: 0 }] });
    expect(readTierList(null).rows).toEqual([]);
  });

  it("reads a champion page with missing parts as empty", () => {
    const page = readChampionPage({ status: "ok", variants: [{ share: 40, items: [3157], runePage: { primary: { id: 8100 } } }] });
    expect(page).toMatchObject({ row: null, roles: [], spells: null, starts: null, slots: { fourth: [], fifth: [], sixth: [] } });
    expect(page.variants[0].runePage).toEqual({ primary: 8100, secondary: 0, primaryIds: [], secondaryIds: [], shards: [] });
  });
});

describe("champion page", () => {
  const entries = (...wins: number[]) => wins.map((win, i) => ({ id: `C${i}`, win, games: 100 + i }));

  it("lists strong entries above the champion's win rate and weak ones below, at most six", () => {
    const page = readChampionPage({ row: row("Ahri", "S", 50, { win: 52 }), strong: entries(55, 52, 51, 60, 53, 54, 56, 57), weak: entries(40, 52, 53, 41), synergy: entries(1, 2, 3, 4, 5, 6) });
    const lists = sideLists(page);
    expect(lists.strong.map((e) => e.win)).toEqual([55, 60, 53, 54, 56, 57]);
    expect(lists.weak.map((e) => e.win)).toEqual([40, 41]);
    expect(lists.synergy).toHaveLength(5);
  });

  it("leaves strong and weak empty without the champion's row", () => {
    const lists = sideLists(readChampionPage({ strong: entries(60), weak: entries(40), synergy: entries(50) }));
    expect(lists).toEqual({ strong: [], weak: [], synergy: [{ id: "C0", win: 50, games: 100 }] });
  });

  it.each([
    ["the chosen role", "top", { row: row("Ahri", "S", 1, { role: "mid" }), roles: [{ role: "support" }] }, "top"],
    ["else the row's", null, { row: row("Ahri", "S", 1, { role: "mid" }), roles: [{ role: "support" }] }, "mid"],
    ["else the first offered", null, { roles: [{ role: "support" }, { role: "mid" }] }, "support"],
    ["else none", null, {}, null],
  ])("shows %s", (_, chosen, answer, expected) => {
    expect(shownRole(chosen, readChampionPage(answer))).toBe(expected);
  });
});
