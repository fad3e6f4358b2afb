// The game in progress, in the live tab: lanes head to head, the player's pace
// against the rank, and the ten players as the site knows them.
import { useMemo } from "react";
import { SlidersHorizontal } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button, Card, ViewHeader } from "../../shared/components/layout";
import { ChampionIcon, RankEmblem } from "../../shared/components/Picture";
import { liveSnapshot, type LivePlayer, type Side } from "../../shared/lanes";
import { useLiveGame } from "../../shared/live/hooks";
import { paceAgainstRank, rankGroup } from "../../shared/live/pace";
import { readLookupGame, type ScoutPlayer } from "../../shared/live/scouting";
import { isObject, num, profileOf } from "../../shared/match-list";
import { axisLabel, isProvisional, referenceFor } from "../../shared/scores";
import { SITE_UNREACHABLE, type ChampionList } from "../../shared/site";
import type { PlayerRef } from "../../shared/storage";
import { fill, formatNumber, textOf, translateRank, translateText, useLang, type Lang } from "../../shared/texts";
import { useLanes, useLaneDrag, type LaneCard } from "../../shared/use-lanes";
import { roleLabel } from "../player/labels";
import { L, PACE_ROW_LABELS } from "./texts";
import { useTabGameLookup } from "./use-tab-lookup";

export const LIVE_TAB_POLL_MS = 3_000;
const MINUS = "−";

function signedGold(value: number, lang: Lang): string {
  const abs = formatNumber(lang, Math.abs(Math.round(value)));
  return value < 0 ? `${MINUS}${abs}` : `+${abs}`;
}

function PlayerCard({ player, champions, card }: { player: LivePlayer | null; champions: ChampionList; card: LaneCard | null }) {
  const lang = useLang();
  return (
    <div
      className={cn(
        "flex min-h-14 items-center gap-2 rounded-lg border border-border bg-surface-2 px-2 py-1.5",
        card?.over && "outline-2 outline-primary",
        card?.moving && "opacity-50",
        card && player?.champion && "cursor-grab touch-none",
      )}
      data-lane={card?.lane}
      data-live-card={player?.champion ?? ""}
      {...(card && player?.champion ? card.handlers : {})}
    >
      {player && (
        <>
          <span className="relative shrink-0">
            <ChampionIcon id={player.champion} name={player.champion ? champions.name(player.champion) : ""} className={cn("size-9", player.dead && "grayscale opacity-60")} />
            {player.dead && <span className="num absolute inset-0 grid place-items-center text-sm font-bold">{player.respawn}</span>}
          </span>
          <span className="min-w-0 text-xs">
            <span className="num block font-semibold">{`${player.kills}/${player.deaths}/${player.assists}`}</span>
            <span className="num block text-muted-foreground">{fill(textOf(L.csLevel, lang), player.cs, player.level)}</span>
          </span>
        </>
      )}
    </div>
  );
}

function LanesCard({ lanes, champions }: { lanes: ReturnType<typeof useLanes>; champions: ChampionList }) {
  const lang = useLang();
  const view = lanes.view;
  const { card } = useLaneDrag(lanes.move);
  if (!view) return null;
  const gap = view.itemGold.ally - view.itemGold.enemy;
  const action = (
    <span className="flex gap-3 text-xs">
      <span>
        {textOf(L.items, lang)} <span className="num font-semibold" style={{ color: gap >= 0 ? "var(--win)" : "var(--loss)" }} data-items-gap>{signedGold(gap, lang)}</span>
      </span>
      <span>
        {textOf(L.kills, lang)} <span className="num font-semibold">{`${view.kills.ally}–${view.kills.enemy}`}</span>
      </span>
    </span>
  );
  const cardOf = (side: Side, row: (typeof view.lanes)[number]) =>
    lanes.movable && row.role ? card(side, row.role, row[side]?.champion ?? null) : null;
  return (
    <div className="flex-1" data-live-lanes>
      <Card title={textOf(L.lanes, lang)} action={action}>
        <div className="space-y-1.5">
          {view.lanes.map((row, i) => {
            const laneGap = (row.ally?.itemGold ?? 0) - (row.enemy?.itemGold ?? 0);
            return (
              <div key={row.role ?? i} className="grid grid-cols-[1fr_6rem_1fr] items-center gap-2" data-live-lane={row.role ?? ""}>
                <PlayerCard player={row.ally} champions={champions} card={cardOf("ally", row)} />
                <span className="text-center text-xs">
                  <span className="block font-semibold">{row.role ? roleLabel(row.role, lang) : "—"}</span>
                  <span className="num block" style={{ color: laneGap >= 0 ? "var(--win)" : "var(--loss)" }}>{fill(textOf(L.laneGold, lang), signedGold(laneGap, lang))}</span>
                </span>
                <PlayerCard player={row.enemy} champions={champions} card={cardOf("enemy", row)} />
              </div>
            );
          })}
        </div>
        {lanes.movable && (
          <div className="mt-3 flex flex-wrap items-center gap-2 text-xs">
            <p className={cn("flex-1", lanes.deduced ? "text-warning" : "text-muted-foreground")}>{textOf(lanes.deduced ? L.deduced : L.dragHint, lang)}</p>
            {lanes.corrected && <Button variant="outline" onClick={lanes.reset}>{textOf(L.resetLanes, lang)}</Button>}
            <Button variant="outline" onClick={lanes.refresh}>{textOf(L.refresh, lang)}</Button>
          </div>
        )}
        <p className="mt-2 text-xs text-muted-foreground">{textOf(L.goldNote, lang)}</p>
      </Card>
    </div>
  );
}

function PaceCard({ view, profile }: { view: NonNullable<ReturnType<typeof useLanes>["view"]>; profile: unknown }) {
  const lang = useLang();
  const rank = profileOf({ profile })?.rank ?? "";
  const role = view.myRole;
  if (!rank || !role) {
    return (
      <div className="flex-1" data-live-pace>
        <Card title={textOf(L.pace, lang)}>
          <p className="text-sm text-muted-foreground">{textOf(L.paceNoRank, lang)}</p>
        </Card>
      </div>
    );
  }
  const group = rankGroup(rank);
  const reference = referenceFor(group, role);
  const rows = paceAgainstRank(view, reference);
  return (
    <div className="flex-1" data-live-pace>
      <Card title={textOf(L.pace, lang)}>
        <p className="mb-2 text-xs text-muted-foreground">
          {fill(textOf(L.paceAgainst, lang), translateRank(group, lang), isProvisional(reference) ? textOf(L.provisional, lang) : "")}
        </p>
        {rows.length === 0 ? (
          <p className="text-sm text-muted-foreground">{textOf(L.paceWaiting, lang)}</p>
        ) : (
          <div className="space-y-1.5">
            {rows.map((row) => (
              <div key={row.id} className="flex items-center justify-between gap-3 text-sm" data-pace-row={row.id}>
                <span className="text-muted-foreground">{textOf(PACE_ROW_LABELS[row.id], lang)}</span>
                <span className="num">
                  <span className="font-semibold" style={{ color: row.good ? "var(--primary)" : "var(--loss)" }}>
                    {formatNumber(lang, row.value, 1)}
                    {row.id === "killParticipation" && (lang === "fr" ? " %" : "%")}
                  </span>{" "}
                  <span className="text-muted-foreground">{fill(textOf(L.versus, lang), formatNumber(lang, row.mean, 1))}</span>
                </span>
              </div>
            ))}
          </div>
        )}
      </Card>
    </div>
  );
}

function ScoutRow({ player, champions }: { player: ScoutPlayer; champions: ChampionList }) {
  const lang = useLang();
  const champion = champions.byKey(player.championKey);
  const name = player.bot ? textOf(L.bot, lang) : (player.riotId ?? "—");
  const details: string[] = [];
  if (champion) details.push(champion.name);
  if (player.mastery) details.push(fill(textOf(L.mastery, lang), formatNumber(lang, player.mastery.points)));
  const intel = player.intel;
  const games = intel ? num(intel.champGames) : 0;
  if (intel && games > 0) details.push(fill(textOf(L.onChampion, lang), num(intel.champWins), games - num(intel.champWins)));
  const weak = intel && isObject(intel.weakAxis) && typeof intel.weakAxis.id === "string" ? intel.weakAxis : null;
  const solo = player.solo && player.solo.rankLabel !== "" ? player.solo : null;
  const played = solo ? solo.wins + solo.losses : 0;
  return (
    <div className="flex items-center gap-3 py-1.5" data-scout-row={player.riotId ?? ""}>
      <ChampionIcon id={champion?.id ?? null} name={champion?.name} className="size-9 shrink-0" />
      <div className="min-w-0 flex-1 text-sm">
        <p className="truncate font-semibold">{name}</p>
        {/* The champion record and the weakest axis say something to the end: they wrap, never cut. */}
        <p className="text-xs text-muted-foreground" data-scout-details>{details.join(" · ")}</p>
        {weak && (
          <p className="text-xs" style={{ color: "var(--loss)" }} data-scout-weak>
            {fill(textOf(L.weakAxis, lang), translateText(axisLabel(weak.id as string), lang), formatNumber(lang, num(weak.value)))}
          </p>
        )}
      </div>
      {solo ? (
        <div className="flex shrink-0 items-center gap-2 text-right text-xs">
          <span>
            <span className="block font-semibold">{translateRank(solo.rankLabel, lang)}</span>
            <span className="num block text-muted-foreground">{fill(textOf(L.winRate, lang), played > 0 ? Math.round((solo.wins / played) * 100) : 0, played)}</span>
          </span>
          <RankEmblem rank={solo.rankLabel} className="size-8" />
        </div>
      ) : (
        <span className="shrink-0 text-xs text-muted-foreground">{textOf(L.unranked, lang)}</span>
      )}
    </div>
  );
}

function PlayersCard({ player, champions }: { player: PlayerRef; champions: ChampionList }) {
  const lang = useLang();
  const { answer, unreachable } = useTabGameLookup(player, lang);
  const game = answer?.status === "ok" ? readLookupGame(answer.game) : null;
  let body;
  if (!answer) {
    body = <p className="text-sm text-muted-foreground" data-lookup={unreachable ? "failed" : "reading"}>{unreachable ? SITE_UNREACHABLE[lang] : textOf(L.scouting, lang)}</p>;
  }
  else if (answer.status !== "ok") {
    body = <p className="text-sm text-muted-foreground">{answer.status === "idle" ? textOf(L.idle, lang) : (answer.message ?? "")}</p>;
  } else {
    const mine = game?.players.find((p) => p.isMe)?.team ?? 0;
    const team = (t: number) => (game?.players ?? []).filter((p) => p.team === t);
    body = (
      <div className="grid gap-4 md:grid-cols-2">
        {[
          [L.myTeam, mine],
          [L.enemyTeam, 1 - mine],
        ].map(([title, t]) => (
          <div key={String(t)} data-team={t === mine ? "mine" : "enemy"}>
            <p className="mb-1 text-xs font-semibold uppercase text-muted-foreground">{textOf(title as typeof L.myTeam, lang)}</p>
            <div className="divide-y divide-border">
              {team(t as number).map((p, i) => <ScoutRow key={i} player={p} champions={champions} />)}
            </div>
          </div>
        ))}
      </div>
    );
  }
  return (
    <div data-live-players>
      <Card title={textOf(L.players, lang)}>{body}</Card>
    </div>
  );
}

export function GameView({ player, profile, champions, openOverlays }: {
  player: PlayerRef;
  profile: unknown;
  champions: ChampionList;
  openOverlays: () => void;
}) {
  const lang = useLang();
  const { raw } = useLiveGame(true, LIVE_TAB_POLL_MS);
  const snapshot = useMemo(() => (raw ? liveSnapshot(raw) : null), [raw]);
  const lanes = useLanes(snapshot, lang);
  const time = snapshot?.time ?? 0;
  return (
    <div className="mx-auto max-w-6xl space-y-4 px-6 py-6" data-live-game>
      <ViewHeader
        title={textOf(L.inProgress, lang)}
        subtitle={time > 0 ? fill(textOf(L.minutes, lang), Math.floor(time / 60)) : textOf(L.loadingScreen, lang)}
        action={
          <Button variant="outline" onClick={openOverlays}>
            <SlidersHorizontal className="size-4" />
            {textOf(L.setUpOverlays, lang)}
          </Button>
        }
      />
      {time > 0 && lanes.view && (
        <div className="flex flex-col gap-4 lg:flex-row">
          <LanesCard lanes={lanes} champions={champions} />
          <PaceCard view={lanes.view} profile={profile} />
        </div>
      )}
      <PlayersCard player={player} champions={champions} />
    </div>
  );
}
