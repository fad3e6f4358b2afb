import { describe, expect, it } from "vitest";
import { welcomeShows, canGoBack, canGoForward, clientPlayerOf, contentOf, currentView, NAV_START, navReducer, phaseStep, recentSearchOf, regionForOpen, type NavAction, type NavHistory, type ViewId } from "./nav";
import type { PhaseGroup } from "../shared/texts";

const go = (view: ViewId): NavAction => ({ type: "navigate", view });
const run = (actions: NavAction[], from: NavHistory = NAV_START) => actions.reduce(navReducer, from);

describe("navigation history", () => {
  it.each<[string, NavAction[], ViewId[], number]>([
    ["navigating to the current view changes nothing", [go("home")], ["home"], 0],
    ["a new view is pushed", [go("profile"), go("live")], ["home", "profile", "live"], 2],
    ["back and forward move inside the stack", [go("profile"), go("live"), { type: "back" }, { type: "back" }, { type: "forward" }], ["home", "profile", "live"], 1],
    ["back stops at the start", [{ type: "back" }, { type: "back" }], ["home"], 0],
    ["forward stops at the end", [go("clips"), { type: "forward" }], ["home", "clips"], 1],
    ["after going back, the current view keeps the forward entries", [go("profile"), go("live"), { type: "back" }, go("profile")], ["home", "profile", "live"], 1],
    ["after going back, another view drops the forward entries", [go("profile"), go("live"), { type: "back" }, go("clips")], ["home", "profile", "clips"], 2],
  ])("%s", (_, actions, stack, index) => {
    const nav = run(actions);
    expect(nav).toEqual({ stack, index });
  });

  it("keeps the last 30 entries: after 30 navigations the first home is gone", () => {
    const views: ViewId[] = ["profile", "live", "review", "champions", "matchups", "clips", "settings", "home"];
    const nav = run(Array.from({ length: 30 }, (_, i) => go(views[i % views.length])));
    expect(nav.stack).toHaveLength(30);
    expect(nav.index).toBe(29);
    expect(nav.stack[0]).toBe("profile");
    expect(currentView(nav)).toBe(views[29 % views.length]);
    expect([canGoBack(nav), canGoForward(nav)]).toEqual([true, false]);
  });

  it("reads home when the index points nowhere", () => {
    expect(currentView({ stack: [], index: 3 })).toBe("home");
  });
});

describe("following the phase", () => {
  it.each<[PhaseGroup, PhaseGroup, number | null, boolean, boolean, number | null, boolean]>([
    // previous, next, known game start → to live, game started, await review of, welcome aside
    ["idle", "lobby", null, false, false, null, false],
    ["idle", "select", null, true, false, null, true],
    ["idle", "game", null, true, true, null, true],
    ["lobby", "select", null, true, false, null, true],
    ["select", "game", null, true, true, null, true],
    ["select", "select", null, false, false, null, false],
    ["game", "after", 1_000, true, false, 1_000, false],
    ["game", "idle", 1_000, true, false, 1_000, false],
    ["game", "lobby", null, false, false, null, false],
    ["game", "game", 1_000, false, false, null, false],
    ["after", "lobby", 1_000, false, false, null, false],
  ])("%s → %s", (previous, next, start, toLive, gameStarted, awaitReviewOf, welcomeAside) => {
    expect(phaseStep(previous, next, start)).toEqual({ toLive, gameStarted, awaitReviewOf, welcomeAside });
  });
});

describe("the welcome screen", () => {
  const base = { known: true, group: "idle" as PhaseGroup, asked: true, hasFollowed: true, dismissed: false };
  it.each([
    ["asked at start, in the lobby", {}, true],
    ["the client not read yet", { known: false }, false],
    ["asked, champion select already on", { group: "select" }, false],
    ["asked, a game already on", { group: "game" }, false],
    ["no player yet, champion select on", { asked: false, hasFollowed: false, group: "select" }, false],
    ["no player yet, in the lobby", { asked: false, hasFollowed: false }, true],
    ["no player, done for this run", { asked: false, hasFollowed: false, dismissed: true }, false],
    ["a player, not asked", { asked: false }, false],
    ["replayed after a match, in the lobby", { dismissed: true }, true],
  ] as const)("%s", (_, over, shows) => {
    expect(welcomeShows({ ...base, ...over })).toBe(shows);
  });
});

describe("who is followed", () => {
  const account = (region: string | null) => ({ gameName: "Hide on bush", tagLine: "KR1", region, locale: "ko_KR", icon: 6, level: 800 });

  it.each([
    ["KR", { riotId: "Hide on bush#KR1", region: "kr" }],
    ["EUW1", { riotId: "Hide on bush#KR1", region: "euw" }],
    ["TR1", null],
    [null, null],
  ])("a client account on %s gives %j", (region, player) => {
    expect(clientPlayerOf({ running: true, phase: "Lobby", account: account(region) })).toEqual(player);
  });

  it("opens a player in the given region, else the followed one's, else the client's, else euw", () => {
    const client = { running: true, phase: null, account: account("NA1") };
    expect(regionForOpen("kr", { riotId: "a#b", region: "euw" }, client)).toBe("kr");
    expect(regionForOpen(null, { riotId: "a#b", region: "euw" }, client)).toBe("euw");
    expect(regionForOpen(null, null, client)).toBe("na");
    expect(regionForOpen(undefined, null, { running: false, phase: null, account: null })).toBe("euw");
  });
});

describe("recent search of another player", () => {
  const other = { riotId: "hide on bush#kr1", region: "kr" };
  const answer = (profile: object | null) => ({ status: "ok", profile, matches: [] });

  it.each([
    ["the profile's own spelling", answer({ name: "Hide on bush", tag: "KR1", icon: 6 }), { region: "kr", slug: "Hide on bush-KR1", icon: 6 }],
    ["the opened Riot ID when the profile has no tag", answer({ name: "Hide on bush", tag: "" }), { region: "kr", slug: "hide on bush-kr1" }],
    ["nothing when the site answered for someone else", answer({ name: "Faker", tag: "KR1", icon: 6 }), null],
    ["nothing without a profile", { status: "introuvable", message: "Joueur introuvable." }, null],
  ])("%s", (_, data, entry) => {
    expect(recentSearchOf(other, data)).toEqual(entry);
  });
});

describe("what the content area shows", () => {
  it.each<[ViewId, boolean, boolean, string]>([
    ["champions", false, false, "champions"],
    ["clips", false, true, "clips"],
    ["settings", false, false, "settings"],
    ["home", false, false, "account-choice"],
    ["review", false, false, "account-choice"],
    ["profile", true, true, "other-profile"],
    ["home", true, true, "home"],
    ["profile", true, false, "profile"],
    ["live", true, false, "live"],
    ["review", true, false, "review"],
  ])("%s, followed %s, other player %s: %s", (view, followed, other, content) => {
    expect(contentOf(view, followed, other)).toBe(content);
  });
});
