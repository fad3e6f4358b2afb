// The loading widget's players while the site that scouts them cannot be reached: the ten as the
// game's own data names them (name, champion, side, position), without what only the site knows
// (rank, mastery, forms, analysis). Pure.
import { findMe, gamePosition, liveChampionId, orderPlayers, type Lineup } from "../lanes";
import type { LiveDraft } from "../live/hooks";
import type { ChampionKeys, LookupGame, ScoutPlayer } from "../live/scouting";
import { isObject, objects, type Loose } from "../match-list";
import { SITE_UNREACHABLE } from "../site";
import { textOf, type Lang } from "../texts";

const text = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);

function keyOf(champions: ChampionKeys, id: string | null): number {
  const wanted = id?.toLowerCase();
  return champions.all.find((c) => c.id.toLowerCase() === wanted)?.key ?? 0;
}

/** The players of the game's all-game-data document; my side is team 0. */
export function gamePlayers(doc: unknown, champions: ChampionKeys): ScoutPlayer[] {
  const d: Loose = isObject(doc) ? doc : {};
  const players = objects(d.allPlayers);
  const meAt = findMe(players, isObject(d.activePlayer) ? d.activePlayer : {});
  const mySide = meAt >= 0 ? players[meAt].team : "ORDER";
  return players.map((p, i) => ({
    team: p.team === mySide ? 0 : 1,
    isMe: i === meAt,
    championKey: keyOf(champions, liveChampionId(p)),
    bot: p.isBot === true,
    // Games before Riot IDs name players by their summoner name alone.
    riotId: text(p.riotId) ?? text(p.summonerName),
    mastery: null,
    intel: null,
    solo: null,
    spells: [],
    role: gamePosition(p.position),
    // Not scouted: what the site would tell (the rank first) is unknown, not missing.
    pending: true,
  }));
}

export interface LoadingSources {
  /** The site's scouting of the game (the players sheet's, or the overlay's own lookup). */
  scouted: LookupGame | null;
  lineup: Lineup | null;
  duels: LiveDraft | null;
  /** The last request to the site did not reach it. */
  siteAway: boolean;
  /** The game's all-game-data document, or null. */
  doc: unknown;
  champions: ChampionKeys;
  lang: Lang;
}

/**
 * The loading widget's players and duels: the scouted players; without them and with the site
 * away, the game's own, and the duels' place says why nothing more comes.
 */
export function loadingInputs(s: LoadingSources): { players: Array<ScoutPlayer | null>; loadingDuels: LiveDraft | null } {
  const players = s.scouted ? s.scouted.players : s.siteAway ? gamePlayers(s.doc, s.champions) : [];
  const away = s.siteAway ? { lanes: [], estimate: null, failure: textOf(SITE_UNREACHABLE, s.lang) } : null;
  return { players: s.scouted || s.siteAway ? orderPlayers(players, s.lineup) : [], loadingDuels: s.duels ?? away };
}
