import type { ReactNode } from "react";
import { cn } from "../../shared/cn";
import { ChampionIcon, ProfileIcon, RankEmblem } from "../../shared/components/Picture";
import { matchTally, type MatchSummary, type PlayerProfile } from "../../shared/match-list";
import { fill, formatNumber, translateRank, useLang, type TextPair } from "../../shared/texts";
import { fixed, percentSign, winPercent } from "../player/format";
import { axisName, roleLabel } from "../player/labels";
import {
  MAIN_ROLE_SHARE, NEW_CHAMPION_POINTS, SPECIALIST_POINTS, SPECIALIST_SHARE, type SelfSummary, type SelfTag, type WinLoss,
} from "./self-summary";
import { C, TAGS } from "./texts";

const MIN_TILE_GAMES = 3;

type TileTone = "good" | "bad" | "accent" | "neutral";
const TILE_TONE: Record<TileTone, string> = {
  good: "text-win-fg",
  bad: "text-loss-fg",
  accent: "text-primary",
  neutral: "text-foreground",
};

function rateTone(wins: number, games: number): TileTone {
  if (games < MIN_TILE_GAMES) return "neutral";
  return winPercent(wins, games) >= 50 ? "good" : "bad";
}

function Tile({ title, value, detail, tone }: { title: string; value: string; detail?: string; tone: TileTone }) {
  return (
    <div className="rounded-lg bg-surface-2 px-3 py-2" data-tile>
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className={cn("num text-lg font-semibold", TILE_TONE[tone])}>{value}</p>
      {detail && <p className="num text-xs text-muted-foreground">{detail}</p>}
    </div>
  );
}

export function tagLabel(tag: SelfTag, championName: string, lang: "fr" | "en"): { label: string; hint: string } {
  const pair = TAGS[tag.id];
  const pick = (p: TextPair) => (lang === "fr" ? p.fr : p.en);
  const axis = tag.axis ? [axisName(tag.axis, lang), String(tag.axis.score)] : [];
  switch (tag.id) {
    case "specialist":
      return { label: fill(pick(pair.label), championName), hint: fill(pick(pair.hint), championName, SPECIALIST_POINTS / 1000, Math.round(SPECIALIST_SHARE * 100)) };
    case "new-champion":
      return { label: fill(pick(pair.label), championName), hint: fill(pick(pair.hint), championName, NEW_CHAMPION_POINTS / 1000) };
    case "comfortable":
      return { label: fill(pick(pair.label), championName), hint: fill(pick(pair.hint), championName) };
    case "off-role":
      return { label: pick(pair.label), hint: fill(pick(pair.hint), Math.round(MAIN_ROLE_SHARE * 100)) };
    case "win-streak":
    case "loss-streak":
      return { label: fill(pick(pair.label), tag.count ?? 0), hint: fill(pick(pair.hint), tag.count ?? 0) };
    default:
      return { label: fill(pick(pair.label), ...axis), hint: pick(pair.hint) };
  }
}

interface SelfPanelProps {
  profile: PlayerProfile | null;
  matches: readonly MatchSummary[];
  summary: SelfSummary;
  champion: string | null;
  championName: string;
  position: string | null;
  /** A champion's name by id, for the pool's pictures. */
  name: (id: string) => string;
}

export function SelfPanel({ profile, matches, summary, champion, championName, position, name }: SelfPanelProps) {
  const lang = useLang();
  const t = (p: TextPair) => (lang === "fr" ? p.fr : p.en);
  if (!profile && summary.games === 0) return null;
  const all = matchTally(matches);
  const row = summary.onChampion;
  const wl = (x: WinLoss | null) => (x ? fill(t(C.winLoss), x.wins, x.losses) : "–");
  const wlTone = (x: WinLoss | null) => (x ? rateTone(x.wins, x.wins + x.losses) : "neutral");
  const seasonGames = profile ? profile.seasonWins + profile.seasonLosses : 0;
  const tiles: ReactNode[] = [];
  if (champion) {
    tiles.push(
      <Tile key="on" title={fill(t(C.youOn), championName)} tone={row ? rateTone(row.wins, row.games) : "neutral"}
        value={row ? fill(t(C.winLoss), row.wins, row.games - row.wins) : "0"}
        detail={row ? `${fixed(lang, row.kills, 1)} / ${fixed(lang, row.deaths, 1)} / ${fixed(lang, row.assists, 1)}` : undefined} />,
    );
  }
  tiles.push(
    row
      ? <Tile key="score" title={fill(t(C.scoreOn), championName)} tone="accent" value={String(row.score)} detail={fill(t(C.yourAverage), all.score)} />
      : <Tile key="score" title={t(C.averageScore)} tone="accent" value={String(all.score)} />,
  );
  if (position) {
    const r = summary.atRole;
    tiles.push(<Tile key="role" title={fill(t(C.atRole), roleLabel(position, lang))} tone={rateTone(r.wins, r.games)} value={fill(t(C.winLoss), r.wins, r.games - r.wins)} />);
  }
  tiles.push(<Tile key="h12" title={t(C.hours12)} tone={wlTone(summary.hours12)} value={wl(summary.hours12)} />);
  tiles.push(
    summary.week
      ? <Tile key="week" title={t(C.week)} tone={wlTone(summary.week)} value={wl(summary.week)} />
      : <Tile key="week" title={fill(t(C.lastGames), all.games)} tone={rateTone(all.wins, all.games)} value={fill(t(C.winLoss), all.wins, all.losses)} />,
  );

  return (
    <section className="panel space-y-4 p-4" data-self-panel>
      <div className="flex flex-wrap items-center gap-3">
        {profile?.icon != null && <ProfileIcon icon={profile.icon} className="size-10" />}
        {profile && (
          <div className="min-w-0">
            <p className="font-semibold">{profile.name}</p>
            <p className="flex items-center gap-1 text-xs text-muted-foreground">
              <RankEmblem rank={profile.rank} className="size-5" />
              {translateRank(profile.rankLabel, lang)}
              {profile.real && seasonGames > 0 && ` ${fill(t(C.lp), profile.lp)}`}
            </p>
          </div>
        )}
        {profile && seasonGames > 0 && (
          <p className="num text-xs text-muted-foreground">
            {t(C.season)} {winPercent(profile.seasonWins, seasonGames)}{percentSign(lang)} · {fill(t(C.games), seasonGames)}
          </p>
        )}
        {champion && (
          <div className="ml-auto flex items-center gap-2 text-xs">
            <ChampionIcon id={champion} name={championName} className="size-8" />
            <span>
              <span className="block font-semibold">{championName}</span>
              <span className="text-muted-foreground" data-mastery>
                {summary.mastery ? fill(t(C.mastery), summary.mastery.level, formatNumber(lang, summary.mastery.points)) : t(C.noMastery)}
              </span>
            </span>
          </div>
        )}
      </div>
      {/* Columns follow the panel's own width: beside the rune card it is narrower than the window suggests. */}
      <div className="@container">
        <div className="grid grid-cols-2 gap-2 @md:grid-cols-3 @3xl:grid-cols-5">{tiles}</div>
      </div>
      {summary.axes.length > 0 && (
        <div className="space-y-1.5">
          {summary.axes.map((a) => (
            <div key={a.id} className="flex items-center gap-2 text-xs">
              <span className="w-32 shrink-0 text-muted-foreground">{axisName(a, lang)}</span>
              <span className="relative h-2 flex-1 rounded-full bg-surface-3">
                <span className={cn("absolute inset-y-0 left-0 rounded-full", a.score >= 50 ? "bg-primary" : "bg-muted-foreground")}
                  style={{ width: `${Math.min(100, Math.max(2, a.score))}%` }} />
                <span className="absolute inset-y-[-2px] left-1/2 w-px bg-foreground/60" />
              </span>
              <span className="num w-8 text-right">{a.score}</span>
            </div>
          ))}
        </div>
      )}
      {summary.tags.length > 0 && (
        <div className="flex flex-wrap gap-2">
          {summary.tags.map((tag) => {
            const { label, hint } = tagLabel(tag, championName, lang);
            return (
              <span key={tag.id} title={hint} data-tag={tag.id}
                className={cn("rounded-full px-2.5 py-0.5 text-xs font-medium", tag.tone === "good" ? "bg-win-soft text-win-fg" : "bg-loss-soft text-loss-fg")}>
                {label}
              </span>
            );
          })}
        </div>
      )}
      {!champion && summary.pool.length > 0 && (
        <div>
          <p className="mb-2 text-xs text-muted-foreground">{position ? fill(t(C.poolAt), roleLabel(position, lang)) : t(C.pool)}</p>
          <div className="flex flex-wrap gap-3">
            {summary.pool.map((p) => (
              <span key={p.champ} className="flex items-center gap-1.5 text-xs">
                <ChampionIcon id={p.champ} name={name(p.champ)} className="size-6" />
                <span className="num">{fill(t(C.games), p.games)} · {winPercent(p.wins, p.games)}{percentSign(lang)}</span>
              </span>
            ))}
          </div>
        </div>
      )}
    </section>
  );
}
