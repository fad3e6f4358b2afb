import type { ReactNode } from "react";
import { ScoreBar } from "../../shared/components/Charts";
import { ChampionIcon } from "../../shared/components/Picture";
import type { ChampionList } from "../../shared/site";
import { fill, textOf, useLang, type Lang, type TextPair } from "../../shared/texts";
import { percentSign } from "../player/format";
import { axisName, roleLabel } from "../player/labels";
import { analyse, DUEL_STATS, killShare, TEAM_STATS, teamStat, type DuelStat, type TeamStat } from "./analysis";
import type { MatchDetail } from "./detail-data";
import { formatAmount, placeAmong, placeText, signOf, splitShare } from "./numbers";
import { T } from "./texts";

const DUEL_LABELS: Record<DuelStat, TextPair> = {
  k: T.statKills,
  d: T.statDeaths,
  dmg: T.statDamage,
  gold: T.statGold,
  cs: T.statCs,
  vision: T.vision,
};

const TEAM_LABELS: Record<TeamStat, TextPair> = {
  kills: T.statKills,
  gold: T.statGold,
  dmg: T.damageToChampions,
  cs: T.statCs,
  vision: T.vision,
};

const AMOUNTS = new Set<string>(["dmg", "gold"]);

function shown(stat: string, value: number, lang: Lang): string {
  return AMOUNTS.has(stat) ? formatAmount(value, lang) : String(value);
}

export function AnalysisTab({ detail, champions }: { detail: MatchDetail; champions: ChampionList }) {
  const lang = useLang();
  const a = analyse(detail);
  if (!a) return <p className="py-6 text-center text-sm text-muted-foreground">{textOf(T.noDetail, lang)}</p>;
  const { me, mine, theirs, opponent, everyone } = a;
  const damagePlace = placeAmong(me.dmg, everyone.map((p) => p.dmg));
  const visionPlace = placeAmong(me.vision, everyone.map((p) => p.vision));

  return (
    <div className="flex flex-col gap-5" data-tab-body="analysis">
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Stat label={textOf(T.damageToChampions, lang)} value={formatAmount(me.dmg, lang)} note={fill(textOf(T.inGame, lang), placeText(damagePlace, lang))} />
        <Stat
          label={textOf(T.goldEarned, lang)}
          value={formatAmount(me.gold, lang)}
          note={
            opponent
              ? fill(textOf(T.goldVs, lang), signOf(me.gold - opponent.gold), formatAmount(Math.abs(me.gold - opponent.gold), lang), champions.name(opponent.champ))
              : undefined
          }
        />
        <Stat
          label={textOf(T.killParticipation, lang)}
          value={`${killShare(me, mine)}${percentSign(lang)}`}
          note={fill(textOf(T.killsOf, lang), me.k + me.a, mine.kills)}
        />
        <Stat label={textOf(T.vision, lang)} value={String(me.vision)} note={fill(textOf(T.inGame, lang), placeText(visionPlace, lang))} />
      </div>

      {opponent && (
        <section className="rounded-lg bg-surface-2/50 p-4" data-lane-duel>
          <header className="mb-3 flex items-center justify-between gap-3 text-sm">
            <span className="flex items-center gap-2 font-semibold">
              <ChampionIcon id={me.champ} name={champions.name(me.champ)} className="size-8" />
              {textOf(T.you, lang)}
            </span>
            <span className="text-muted-foreground">
              {textOf(T.laneDuel, lang)} · {roleLabel(me.role, lang)}
            </span>
            <span className="flex items-center gap-2 font-semibold">
              {opponent.name}
              <ChampionIcon id={opponent.champ} name={champions.name(opponent.champ)} className="size-8" />
            </span>
          </header>
          {DUEL_STATS.map((stat) => (
            <SplitRow key={stat} label={textOf(DUEL_LABELS[stat], lang)} mine={me[stat]} theirs={opponent[stat]} show={(v) => shown(stat, v, lang)} />
          ))}
        </section>
      )}

      <section className="rounded-lg bg-surface-2/50 p-4" data-team-compare>
        <header className="mb-3 flex justify-between text-sm font-semibold">
          <span className="text-win">{textOf(T.yourTeam, lang)}</span>
          <span className="text-ice">{textOf(T.enemyTeam, lang)}</span>
        </header>
        {TEAM_STATS.map((stat) => (
          <SplitRow
            key={stat}
            label={textOf(TEAM_LABELS[stat], lang)}
            mine={teamStat(mine, stat)}
            theirs={teamStat(theirs, stat)}
            show={(v) => shown(stat, v, lang)}
          />
        ))}
      </section>

      {me.axes.length > 0 && (
        <section>
          <h4 className="mb-3 text-sm">
            {textOf(T.yourAxes, lang)} <span className="font-sans text-xs font-normal text-muted-foreground">{textOf(T.rankAverage, lang)}</span>
          </h4>
          <div className="grid gap-x-8 gap-y-2 md:grid-cols-2">
            {me.axes.map((axis) => (
              <ScoreBar key={axis.id} label={axisName(axis, lang)} score={axis.score} />
            ))}
          </div>
        </section>
      )}
    </div>
  );
}

function Stat({ label, value, note }: { label: string; value: string; note?: string }) {
  return (
    <div className="rounded-lg bg-surface-2/50 p-3">
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="num text-xl font-semibold">{value}</p>
      {note && <p className="text-xs text-subtle">{note}</p>}
    </div>
  );
}

function SplitRow({ label, mine, theirs, show }: { label: ReactNode; mine: number; theirs: number; show: (v: number) => string }) {
  const share = splitShare(mine, theirs) * 100;
  return (
    <div className="grid grid-cols-[4rem_1fr_4rem] items-center gap-3 py-1 text-sm">
      <span className="num">{show(mine)}</span>
      <span className="flex flex-col gap-1">
        <span className="text-center text-xs text-muted-foreground">{label}</span>
        <span className="flex h-1.5 overflow-hidden rounded-full bg-ice/70">
          <span className="h-full bg-win" style={{ width: `${share}%` }} />
        </span>
      </span>
      <span className="num text-right">{show(theirs)}</span>
    </div>
  );
}
