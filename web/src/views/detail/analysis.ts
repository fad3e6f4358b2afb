// The analysis tab: me against my lane opponent and my team against theirs.
import { findMe, myTeamIndex, type DetailPlayer, type DetailTeam, type MatchDetail } from "./detail-data";

export interface Analysis {
  me: DetailPlayer;
  mine: DetailTeam;
  theirs: DetailTeam | null;
  opponent: DetailPlayer | null;
  everyone: DetailPlayer[];
}

export function analyse(detail: MatchDetail): Analysis | null {
  const me = findMe(detail);
  if (!me) return null;
  const index = myTeamIndex(detail);
  const mine = detail.teams[index];
  const theirs = detail.teams[1 - index] ?? null;
  const opponent = me.role ? (theirs?.players.find((p) => p.role === me.role) ?? null) : null;
  return { me, mine, theirs, opponent, everyone: detail.teams.flatMap((t) => t.players) };
}

/** Share of my team's kills I took part in, in whole percent. */
export function killShare(me: DetailPlayer, mine: DetailTeam): number {
  return Math.round(((me.k + me.a) / Math.max(1, mine.kills)) * 100);
}

export type DuelStat = "k" | "d" | "dmg" | "gold" | "cs" | "vision";
export const DUEL_STATS: readonly DuelStat[] = ["k", "d", "dmg", "gold", "cs", "vision"];

export type TeamStat = "kills" | "gold" | "dmg" | "cs" | "vision";
export const TEAM_STATS: readonly TeamStat[] = ["kills", "gold", "dmg", "cs", "vision"];

export function teamStat(team: DetailTeam | null, stat: TeamStat): number {
  if (!team) return 0;
  if (stat === "kills" || stat === "gold") return team[stat];
  return team.players.reduce((s, p) => s + p[stat], 0);
}
