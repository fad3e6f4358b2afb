import { useEffect, useMemo, useState } from "react";
import { ExternalLink } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button, Card, Spinner } from "../../shared/components/layout";
import { ChampionIcon } from "../../shared/components/Picture";
import { ScoreRing } from "../../shared/components/ScoreRing";
import { queueLabels } from "../../shared/game-data";
import { matchesOf, modesPresent, profileOf } from "../../shared/match-list";
import { openExternal } from "../../shared/native";
import { useMastery } from "../../shared/site";
import { fill, textOf, translateText, useLang } from "../../shared/texts";
import type { ProfileProps } from "../../main/view-props";
import { GameDetail } from "../detail/GameDetail";
import { FilterRow } from "../player/Chip";
import { MatchCard } from "../player/MatchCard";
import { fixed, percentSign, playerPageUrl, pluralS, winPercent } from "../player/format";
import { ProfileHeader } from "../player/ProfileHeader";
import { roleLabel } from "../player/labels";
import { profileFigures, rowKda } from "./profile-logic";
import { T } from "./texts";

export function ProfileView({ player, data, champions, expandedMatch, setExpandedMatch, openReview }: ProfileProps) {
  const lang = useLang();
  const [mode, setMode] = useState<string | null>(null);
  const [role, setRole] = useState<string | null>(null);
  const mastery = useMastery(player, lang);

  const answer = data.data;
  const all = useMemo(() => matchesOf(answer), [answer]);
  const profile = useMemo(() => profileOf(answer), [answer]);
  const figures = useMemo(() => profileFigures(all, { mode, role }), [all, mode, role]);
  const modes = useMemo(() => modesPresent(all, queueLabels), [all]);

  // After the frame, so that the shell's own scroll to the top of a newly
  // shown view does not cut the smooth scroll short.
  useEffect(() => {
    if (!expandedMatch) return;
    const frame = requestAnimationFrame(() => {
      const card = [...document.querySelectorAll<HTMLElement>("[data-match-card]")].find((el) => el.dataset.matchCard === expandedMatch);
      card?.scrollIntoView({ behavior: "smooth", block: "start" });
    });
    return () => cancelAnimationFrame(frame);
  }, [expandedMatch, answer !== null]);

  if (!answer) {
    const loading = data.loading || data.error === null;
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 p-10 text-center">
        {loading && <Spinner className="size-8" />}
        <p className="font-semibold">{textOf(loading ? T.loadingProfile : T.unavailable, lang)}</p>
      </div>
    );
  }

  const firstMastery = (mastery[0] as { id?: unknown } | undefined)?.id;
  const splash = typeof firstMastery === "string" && firstMastery ? firstMastery : (figures.champions[0]?.champ ?? null);
  const { tally } = figures;

  return (
    <div className="mx-auto flex max-w-7xl flex-col gap-5 p-6" data-page="profile">
      <ProfileHeader
        player={player}
        profile={profile}
        splash={splash}
        actions={
          <Button variant="outline" onClick={() => void openExternal(playerPageUrl(player.region, player.riotId))}>
            <ExternalLink className="size-4" />
            {textOf(T.onSite, lang)}
          </Button>
        }
      />

      <div className="grid items-start gap-5 lg:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <Card title={textOf(T.champions, lang)} tone="pink">
          <table className="w-full text-sm [&_td]:px-1 [&_th]:px-1 [&_td]:whitespace-nowrap" data-champion-table>
            <thead className="text-xs text-muted-foreground">
              <tr>
                <th className="pb-2 text-left font-normal">{textOf(T.colChampion, lang)}</th>
                <th className="pb-2 text-right font-normal">{textOf(T.colGames, lang)}</th>
                <th className="pb-2 text-right font-normal">{textOf(T.colWins, lang)}</th>
                <th className="pb-2 text-right font-normal">{textOf(T.colKda, lang)}</th>
                <th className="pb-2 text-right font-normal">{textOf(T.colScore, lang)}</th>
              </tr>
            </thead>
            <tbody>
              {figures.champions.map((row) => {
                const pct = winPercent(row.wins, row.games);
                return (
                  <tr key={row.champ} className="border-t border-border/60">
                    <td className="py-1.5">
                      <span className="flex items-center gap-2">
                        <ChampionIcon id={row.champ} name={champions.name(row.champ)} className="size-6" />
                        <span className="truncate">{champions.name(row.champ)}</span>
                      </span>
                    </td>
                    <td className="num text-right">{row.games}</td>
                    <td className={cn("num text-right", pct >= 50 ? "text-primary" : "text-ice")}>
                      {pct}
                      {percentSign(lang)}
                    </td>
                    <td className="num text-right">{fixed(lang, rowKda(row), 2)}</td>
                    <td className="num text-right">{row.score}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </Card>
        <Card title={textOf(T.roles, lang)} tone="mint">
          <ul className="flex flex-col gap-2.5">
            {figures.roles.map((r) => (
              <li key={r.role} className="grid grid-cols-[4.5rem_1fr_5rem] items-center gap-2 text-sm" data-role-row={r.role}>
                <span>{roleLabel(r.role, lang)}</span>
                <span className="h-1.5 overflow-hidden rounded-full bg-surface-3">
                  <span className="grow-x block h-full rounded-full bg-primary" style={{ width: `${(r.games / Math.max(1, all.length)) * 100}%` }} />
                </span>
                <span className="num text-right text-xs text-muted-foreground">
                  {fill(textOf(T.roleGames, lang), r.games, pluralS(r.games, lang))}
                </span>
              </li>
            ))}
          </ul>
        </Card>
      </div>

      <Card tone="blue">
        <div className="flex flex-col gap-2">
          <FilterRow all={textOf(T.allModes, lang)} values={modes} value={mode} onChange={setMode} label={(m) => translateText(m, lang)} />
          <FilterRow
            all={textOf(T.allRoles, lang)}
            values={figures.roles.map((r) => r.role)}
            value={role}
            onChange={setRole}
            label={(r) => roleLabel(r, lang)}
          />
        </div>
        <div className="my-4 flex flex-wrap items-center gap-4 text-sm" data-history-summary>
          <span className="num">{fill(textOf(T.games, lang), tally.games)}</span>
          <span className="num text-win">{fill(textOf(T.wins, lang), tally.wins)}</span>
          <span className="num text-loss">{fill(textOf(T.losses, lang), tally.losses)}</span>
          <span className="flex items-center gap-2 text-muted-foreground">
            {textOf(T.averageScore, lang)}
            <ScoreRing score={tally.score} />
          </span>
          <span className="ml-auto flex gap-0.5" data-result-strip>
            {figures.strip.map((win, i) => (
              <span key={i} className={cn("h-5 w-1.5 rounded-sm", win ? "bg-win" : "bg-ice")} />
            ))}
          </span>
        </div>
        {figures.kept.length === 0 ? (
          <p className="py-10 text-center text-sm text-muted-foreground">{textOf(T.noGameWithFilters, lang)}</p>
        ) : (
          <div className="flex flex-col gap-2">
            {figures.kept.map((m, i) => {
              const open = m.id !== "" && m.id === expandedMatch;
              return (
                <div key={m.id || i} className="flex scroll-mt-4 flex-col gap-2">
                  <MatchCard
                    match={m}
                    champions={champions}
                    index={i}
                    active={open}
                    onOpen={() => setExpandedMatch(open ? null : m.id)}
                  />
                  {open && <GameDetail player={player} matchId={m.id} champions={champions} onReview={openReview} />}
                </div>
              );
            })}
          </div>
        )}
      </Card>
    </div>
  );
}
