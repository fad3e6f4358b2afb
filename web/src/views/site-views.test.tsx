import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The native side's `halvo_get`, answered by each test: a value, or the
// failure of a site that cannot be reached ("site injoignable") for every try.
const site = await vi.hoisted(async () => {
  const { siteUnreachable } = await import("../shared/live/fake-bridge");
  const state = { answer: null as null | ((path: string, query: Record<string, string>) => unknown), calls: [] as Array<[string, Record<string, string>]> };
  window.__HALVO__ = {
    invoke(cmd: string, args: object) {
      if (cmd !== "halvo_get") return Promise.resolve(null);
      const { path, query } = args as { path: string; query: Array<[string, string]> };
      const q = Object.fromEntries(query);
      state.calls.push([path, q]);
      const value = state.answer?.(path, q);
      return value === undefined ? Promise.reject(siteUnreachable()) : Promise.resolve(value);
    },
    listen: () => () => {},
  };
  return state;
});

import { siteCache, type ChampionList } from "../shared/site";
import { ChampionsView } from "./champions/ChampionsView";
import { GameDetail } from "./detail/GameDetail";

const champions: ChampionList = { byKey: () => null, name: (id) => id, all: [] };
const PLAYER = { riotId: "Alice#EUW", region: "euw" };
const UNREACHABLE = "Le site HALVO ne répond pas. Vérifie ta connexion.";

/** Lets the answers and the 2 s and 6 s retries run. */
async function settle() {
  for (const wait of [0, 2_000, 6_000, 0]) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(wait);
    });
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  siteCache.clear();
  site.calls.length = 0;
  site.answer = null;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("game detail panel", () => {
  const renderPanel = () => render(<GameDetail player={PLAYER} matchId="EUW1_7231480000" champions={champions} onReview={() => {}} />);

  it("ends on the connection text, not the reading text, when every try fails", async () => {
    renderPanel();
    expect(screen.getByText("Lecture de la partie…")).toBeTruthy();
    await settle();
    expect(site.calls).toHaveLength(3);
    expect(site.calls[0]).toEqual(["/api/app/detail", { region: "euw", joueur: "Alice#EUW", partie: "EUW1_7231480000" }]);
    expect(screen.getByText(UNREACHABLE)).toBeTruthy();
    expect(screen.queryByText("Lecture de la partie…")).toBeNull();
  });

  it.each([
    ["a refusal shows its message", { status: "introuvable", message: "Partie introuvable." }, "Partie introuvable."],
    ["an answer without detail says so", { status: "ok", match: { id: "EUW1_7231480000" } }, "Le détail de cette partie n'est pas disponible."],
  ])("%s", async (_, answer, text) => {
    site.answer = () => answer;
    renderPanel();
    await settle();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows the site's text as text, never as markup", async () => {
    site.answer = () => ({ status: "erreur", message: "<img src=x onerror=alert(1)>" });
    const { container } = renderPanel();
    await settle();
    expect(container.querySelector("img")).toBeNull();
    expect(screen.getByText("<img src=x onerror=alert(1)>")).toBeTruthy();
  });
});

describe("tier list", () => {
  it.each([
    ["a failed request shows the connection text", () => undefined, UNREACHABLE],
    ["a refusal shows its message", () => ({ status: "indisponible", message: "Classement en cours de calcul." }), "Classement en cours de calcul."],
  ])("%s, not the empty-filter text", async (_, answer, text) => {
    site.answer = answer;
    render(<ChampionsView champions={champions} open={null} setOpen={() => {}} />);
    expect(screen.getByText("Chargement…")).toBeTruthy();
    await settle();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText("Aucun champion pour ces filtres")).toBeNull();
  });

  it("asks for every position and the rank group, and opens a row with its role", async () => {
    site.answer = () => ({ status: "ok", matches: 1_234_567, patches: ["25.24"], rows: [{ id: "LeeSin", name: "Lee Sin", role: "jungle", tier: "S", score: 60, win: 51.2, pick: 9, ban: 12, games: 40_000 }] });
    const setOpen = vi.fn();
    render(<ChampionsView champions={champions} open={null} setOpen={setOpen} />);
    await settle();
    expect(site.calls[0]).toEqual(["/api/app/tier", { role: "all", rang: "Tous" }]);
    fireEvent.click(screen.getByText("LeeSin"));
    expect(setOpen).toHaveBeenCalledWith({ id: "LeeSin", role: "jungle" });
  });
});

describe("champion page", () => {
  const open = { id: "Ahri", role: null };

  it("ends on its unavailable text when every try fails", async () => {
    render(<ChampionsView champions={champions} open={open} setOpen={() => {}} />);
    expect(screen.getByText("Chargement de la fiche…")).toBeTruthy();
    await settle();
    expect(site.calls).toHaveLength(3);
    expect(site.calls[0]).toEqual(["/api/app/champion", { id: "Ahri", rang: "Tous" }]);
    expect(screen.getByText("Fiche indisponible")).toBeTruthy();
    expect(screen.queryByText("Chargement de la fiche…")).toBeNull();
  });

  it("without a row shows no standing and says both side lists lack games", async () => {
    site.answer = () => ({ status: "ok", roles: [{ role: "mid" }], strong: [{ id: "Zed", win: 60, games: 300 }], weak: [{ id: "Syndra", win: 40, games: 200 }], synergy: [], variants: [] });
    const { container } = render(<ChampionsView champions={champions} open={open} setOpen={() => {}} />);
    await settle();
    expect(container.querySelector("[data-standing]")).toBeNull();
    expect(screen.getAllByText("Pas encore assez de parties.")).toHaveLength(2);
    expect(screen.queryByText("Meilleurs avec")).toBeNull();
    expect(screen.getByText("Pas encore assez de parties pour un build fiable.")).toBeTruthy();
  });

  it("shows no variant buttons for a single build, and one per variant from two up", async () => {
    const variant = { share: 60, games: 900, win: 52, items: [3157], boots: 3020, skillOrder: ["Q", "W", "E"], runePage: { primary: { id: 8100 }, secondary: { id: 8300 }, primaryIds: [8112], secondaryIds: [], shards: [5008, 5008, 5011] } };
    site.answer = () => ({ status: "ok", row: { id: "Ahri", role: "mid", tier: "S", win: 51 }, position: 3, total: 60, variants: [variant] });
    const { container, unmount } = render(<ChampionsView champions={champions} open={open} setOpen={() => {}} />);
    await settle();
    expect(container.querySelector("[data-variants]")).toBeNull();
    expect(screen.getByText("3e/60")).toBeTruthy();
    unmount();
    siteCache.clear();
    site.answer = () => ({ status: "ok", variants: [variant, { ...variant, share: 25 }] });
    render(<ChampionsView champions={champions} open={open} setOpen={() => {}} />);
    await settle();
    expect(screen.getByText(/Le plus joué/)).toBeTruthy();
    expect(screen.getByText(/Variante 2/)).toBeTruthy();
  });

  it("keeps the rank group chosen in the list for the champion page and back", async () => {
    site.answer = () => ({ status: "ok", rows: [] });
    const { rerender } = render(<ChampionsView champions={champions} open={null} setOpen={() => {}} />);
    await settle();
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "Diamant+" } });
    await settle();
    rerender(<ChampionsView champions={champions} open={open} setOpen={() => {}} />);
    await settle();
    expect(site.calls.at(-1)).toEqual(["/api/app/champion", { id: "Ahri", rang: "Diamant+" }]);
    rerender(<ChampionsView champions={champions} open={null} setOpen={() => {}} />);
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("Diamant+");
  });

  it("sends the role only when one is chosen", async () => {
    render(<ChampionsView champions={champions} open={{ id: "Ahri", role: "mid" }} setOpen={() => {}} />);
    await settle();
    expect(site.calls[0]).toEqual(["/api/app/champion", { id: "Ahri", role: "mid", rang: "Tous" }]);
  });
});
