import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { readScoutPlayer, type LanePair, type ScoutPlayer } from "../live/scouting";
import type { ChampionList, ChampionRecord } from "../site";
import { LangProvider, type Lang } from "../texts";
import { LoadingWidget } from "../loading/LoadingWidget";
import { PlayersSheet } from "./PlayersSheet";


const RECORDS: ChampionRecord[] = [
  { id: "Garen", name: "Garen", key: 86, info: { attack: 7, magic: 1 } },
  { id: "Darius", name: "Darius", key: 122, info: { attack: 9, magic: 1 } },
  { id: "Ahri", name: "Ahri", key: 103, info: { attack: 3, magic: 8 } },
  { id: "Zed", name: "Zed", key: 238, info: { attack: 9, magic: 1 } },
  { id: "Lux", name: "Lux", key: 99, info: { attack: 2, magic: 9 } },
];
const champions: ChampionList = {
  byKey: (k) => RECORDS.find((c) => c.key === k) ?? null,
  name: (id) => RECORDS.find((c) => c.id === id)?.name ?? id,
  all: RECORDS,
};

const NOW = Date.now();
const player = (over: Record<string, unknown>): ScoutPlayer =>
  readScoutPlayer({ team: 0, isMe: false, championKey: 86, bot: false, riotId: "Alice#EUW", spells: [4, 12], solo: null, mastery: null, intel: null, ...over });

function sheet(rows: LanePair[], extra: Partial<Parameters<typeof PlayersSheet>[0]> = {}, lang: Lang = "fr", forms = {}) {
  return render(
    <LangProvider lang={lang}>
      <PlayersSheet rows={rows} forms={forms} formsLoading={false} champions={champions} estimate={null} build={null} myChampion={null} myRole={null} opacity={0.9} {...extra} />
    </LangProvider>,
  ).container;
}

afterEach(cleanup);

describe("players sheet", () => {
  it("waits for the players and names the second screen when the sheet cannot switch", () => {
    const c = sheet([], { canSwitch: false });
    expect(c.textContent).toContain("Lecture des joueurs… Riot met parfois une minute à publier la partie.");
    expect(c.textContent).toContain("Second écran");
    expect(sheet([]).textContent).toContain("Changer d'écran");
  });

  it("shows hidden players, bots and unknown duels with their own texts", () => {
    const rows: LanePair[] = [
      { role: "top", ally: player({ isMe: true }), enemy: player({ riotId: null, team: 1, championKey: 122 }), win: null },
      { role: "mid", ally: player({ riotId: "Bob#KR1", championKey: 103, solo: { rankLabel: "Or II", wins: 40, losses: 20 } }), enemy: player({ bot: true, team: 1, riotId: null, championKey: 238 }), win: 53.4 },
    ];
    const c = sheet(rows);
    const cards = [...c.querySelectorAll("[data-player-card]")].map((e) => e.textContent ?? "");
    expect(cards[2]).toContain("Joueur masqué");
    expect(cards[3]).toContain("Robot");
    expect(cards[1]).toContain("67 %");
    const duels = [...c.querySelectorAll("[data-duel-chip]")].map((e) => e.textContent);
    expect(duels).toEqual(["–", "53 %"]);
  });

  it("marks the most dangerous enemy and opens the latest games of a player on hover", () => {
    const game = (i: number, win: boolean) => ({ id: `G${i}`, champion: "Darius", win, endedAt: NOW - i * 3_600_000, score: 70, queueId: i === 1 ? 440 : 9999, kills: 7, deaths: 2, assists: 3, cs: 201, items: [3071] });
    const forms = { "carl#euw": { games: [1, 2, 3, 4].map((i) => game(i, true)), group: 2 }, "dan#euw": { games: [game(1, false)], group: 2 } };
    const rows: LanePair[] = [
      { role: "top", ally: player({ isMe: true }), enemy: player({ riotId: "Carl#EUW", team: 1, championKey: 122 }), win: 50 },
      { role: "mid", ally: null, enemy: player({ riotId: "Dan#EUW", team: 1, championKey: 99 }), win: null },
    ];
    const c = sheet(rows, {}, "fr", forms);
    const carl = c.querySelector('[data-player-card="Carl#EUW"]')!;
    expect(carl.textContent).toContain("À surveiller");
    expect(c.querySelector("[data-side-panel]")!.textContent).toContain("Le plus dangereux");
    expect(carl.textContent).toContain("4 victoires de suite");
    fireEvent.pointerEnter(carl);
    const popup = carl.querySelector("[data-latest-games]")!;
    expect(popup.textContent).toContain("Dernières parties (7 jours)");
    expect(popup.textContent).toContain("Classée flexible");
    expect(popup.textContent).toContain("Autre mode");
    expect(popup.textContent).toContain("201 CS");
    expect(c.querySelector("[data-empty-card]")).not.toBeNull();
  });
});

describe("loading widget", () => {
  const render10 = (players: Array<ScoutPlayer | null>, width: number, height: number, extra: Partial<Parameters<typeof LoadingWidget>[0]["inputs"]> = {}) =>
    render(
      <LangProvider lang="fr">
        <LoadingWidget
          inputs={{ players, loadingDuels: null, example: false, ...extra }}
          extras={{ forms: { players: {}, loading: false } }}
          champions={champions}
          width={width}
          height={height}
          opacity={0.5}
        />
      </LangProvider>,
    ).container;

  const team = (t: number, keys: number[]) => keys.map((championKey, i) => player({ team: t, championKey, riotId: `P${t}${i}#EUW` }));

  it("draws both summaries on a wide screen, none on a 5:4 one, and reads each team's damage", () => {
    const players = [...team(0, [86, 122, 238, 99, 238]), ...team(1, [86, 122, 103, 99, 238])];
    players[0] = player({ team: 0, championKey: 86, riotId: "Alice#EUW", isMe: true, mastery: { points: 9_999, level: 4 } });
    players[6] = player({ team: 1, championKey: 122, bot: true, riotId: null, mastery: { points: 10 } });
    const wide = render10(players, 2560, 1080);
    expect(wide.querySelectorAll("[data-team-summary]")).toHaveLength(2);
    expect(wide.querySelector("[data-damage-verdict]")!.textContent).toBe("Surtout physique");
    const cards = wide.querySelectorAll("[data-loading-card]");
    expect(cards).toHaveLength(10);
    expect(cards[0].textContent).toContain("peu joué");
    expect(cards[0].textContent).toContain("M4 · 10 k");
    expect(cards[6].textContent).not.toContain("peu joué");
    expect(cards[6].textContent).toContain("Bot");
    expect((wide.querySelector("[data-loading-widget]") as HTMLElement).style.background).toContain("80%");
    cleanup();
    expect(render10(players, 1280, 1024).querySelectorAll("[data-team-summary]")).toHaveLength(0);
  });

  it("waits for the duels, then shows each column's duel from my side", () => {
    const players = [...team(0, [86, 103, 99, 238, 122]), ...team(1, [122, 238, 86, 99, 103])];
    players[7] = player({ team: 1, championKey: 86, riotId: "Me#EUW", isMe: true });
    const waiting = render10(players, 1920, 1080);
    expect([...waiting.querySelectorAll("[data-loading-duel]")].map((e) => e.textContent)).toEqual(Array(5).fill("Duel…"));
    cleanup();
    const lanes = [{ ally: "Darius", enemy: "Garen", win: 55.25 }, { ally: "Zed", enemy: "Ahri", win: null }];
    const shown = render10(players, 1920, 1080, { loadingDuels: { lanes, estimate: 51 } });
    expect([...shown.querySelectorAll("[data-loading-duel]")].map((e) => e.textContent)).toEqual(["Ton duel 55,3 %", "peu de parties"]);
  });

  it("leaves empty slots dark and names hidden players", () => {
    const c = render10([player({ riotId: null }), null], 1920, 1080);
    expect(c.querySelector('[data-loading-card="hidden"]')!.textContent).toContain("Joueur masqué");
    expect(c.querySelectorAll('[data-loading-card="empty"]')).toHaveLength(9);
  });
});
