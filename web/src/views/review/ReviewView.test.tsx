import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ChampionList, PlayerDataState } from "../../shared/site";
import { ReviewView } from "./ReviewView";

const champions: ChampionList = { byKey: () => null, name: (id) => id, all: [] };
const PLAYER = { riotId: "Alice#EUW", region: "euw" };

function state(over: Partial<PlayerDataState>): PlayerDataState {
  return { data: null, loading: false, error: null, refresh: () => Promise.resolve(null), ...over };
}

afterEach(cleanup);

describe("review view before the player's data", () => {
  // A read that ended without data used to leave the spinner turning for ever.
  it.each([
    ["while the read runs", { loading: true }, "Chargement du profil…", null],
    ["before the first read starts", {}, "Chargement du profil…", null],
    ["after a failed read", { error: "Le site HALVO ne répond pas. Vérifie ta connexion." }, "Profil indisponible", "Le site HALVO ne répond pas. Vérifie ta connexion."],
  ])("%s", (_, over, title, detail) => {
    render(<ReviewView player={PLAYER} data={state(over)} champions={champions} reviewMatch={null} setReviewMatch={() => {}} />);
    screen.getByText(title);
    if (detail) screen.getByText(detail);
    expect(screen.queryByText(title === "Profil indisponible" ? "Chargement du profil…" : "Profil indisponible")).toBeNull();
  });

  it("says when there is no game to review", () => {
    render(<ReviewView player={PLAYER} data={state({ data: { status: "ok", matches: [] } })} champions={champions} reviewMatch={null} setReviewMatch={() => {}} />);
    screen.getByText("Aucune partie à revoir");
  });
});
