import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { normaliseMatch } from "../../shared/match-list";
import type { ChampionList } from "../../shared/site";
import { LangProvider, type Lang } from "../../shared/texts";
import { MatchCard } from "./MatchCard";

const champions: ChampionList = { byKey: () => null, name: (id) => (id === "MonkeyKing" ? "Wukong" : id), all: [] };

function game(over: Record<string, unknown> = {}) {
  return normaliseMatch({
    id: "EUW1_7231480000", champ: "MonkeyKing", role: "jungle", mode: "Classée flex", win: true, duration: 1834,
    endedAt: Date.now() - 2 * 3_600_000, k: 5, d: 2, a: 7, cs: 183, level: 16, kp: 0.5, items: [3078, 3047],
    place: { game: 2, team: 1 }, performanceScore: 64, ...over,
  })!;
}

function card(lang: Lang, props: Partial<Parameters<typeof MatchCard>[0]> = {}) {
  return render(
    <LangProvider lang={lang}>
      <MatchCard match={game()} champions={champions} onOpen={() => {}} {...props} />
    </LangProvider>,
  ).container;
}

afterEach(cleanup);

describe("match card", () => {
  it.each([
    ["fr", 0.5, ["Classée flex", "Victoire", "30:34", "il y a 2 h", "6,0 CS/min · 50 % KP", "2e"]],
    ["en", 50, ["Ranked Flex", "Victory", "30:34", "2 h ago", "6.0 CS/min · 50% KP", "2nd"]],
  ] as const)("full, in %s, with kp %d", (lang, kp, texts) => {
    const text = card(lang, { match: game({ kp }) }).textContent ?? "";
    for (const t of texts) expect(text).toContain(t);
  });

  it("draws pictures only for the items the game has", () => {
    const c = card("fr");
    expect(c.querySelectorAll("img[src*='/img/item/']")).toHaveLength(2);
  });

  it("compact: name, result · K/D/A · time, and the active mark", () => {
    const onOpen = vi.fn();
    const c = card("fr", { compact: true, active: true, onOpen });
    expect(c.textContent).toContain("Wukong");
    expect(c.textContent).toContain("Victoire · 5 / 2 / 7 · il y a 2 h");
    expect(c.querySelector("[data-active]")).not.toBeNull();
    expect(c.querySelector("[data-placement]")).toBeNull();
    fireEvent.click(c.querySelector("button")!);
    expect(onOpen).toHaveBeenCalledOnce();
  });

  it("waits min(index, 12) × 35 ms before coming in", () => {
    expect((card("fr", { index: 3 }).querySelector("button") as HTMLElement).style.animationDelay).toBe("105ms");
    cleanup();
    expect((card("fr", { index: 30 }).querySelector("button") as HTMLElement).style.animationDelay).toBe("420ms");
  });
});
