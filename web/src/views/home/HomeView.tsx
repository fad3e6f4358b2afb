import { useMemo, useState, type ReactNode } from "react";
import { ExternalLink, RefreshCw } from "lucide-react";
import { cn } from "../../shared/cn";
import { RadarChart, TrendCurve } from "../../shared/components/Charts";
import { Button, Card, Spinner } from "../../shared/components/layout";
import { ChampionIcon } from "../../shared/components/Picture";
import { ScoreRing } from "../../shared/components/ScoreRing";
import { SiteAway } from "../../shared/components/SiteAway";
import { queueLabels } from "../../shared/game-data";
import { HOME_METRICS, matchesOf, modesPresent, profileOf } from "../../shared/match-list";
import { openExternal } from "../../shared/native";
import { useMastery } from "../../shared/site";
import { fill, textOf, translateRank, translateText, useLang, type Lang } from "../../shared/texts";
import type { HomeProps } from "../../main/view-props";
import { FilterRow } from "../player/Chip";
import { MatchCard } from "../player/MatchCard";
import { percentSign, playerPageUrl, relativeTime, winPercent } from "../player/format";
import { ProfileHeader } from "../player/ProfileHeader";
import { axisName, roleLabel } from "../player/labels";
import { CARD_COUNT, homeFigures, METRIC_COLOURS, metricDeltaText, metricValueText } from "./home-logic";
import { INSTRUCTION_GAMES, useCurrentInstruction } from "./instruction";
import { METRIC_LABELS, T } from "./texts";

const SPARK_COLOUR = { win: "var(--win)", ice: "var(--ice)", primary: "var(--primary)" } as const;

export function HomeView({ player, data, champions, openReview, openTab }: HomeProps) {
  const lang = useLang();
  const [mode, setMode] = useState<string | null>(null);
  const mastery = useMastery(player, lang);

  const answer = data.data;
  const all = useMemo(() => matchesOf(answer), [answer]);
  const instruction = useCurrentInstruction(player, all);
  const profile = useMemo(() => profileOf(answer), [answer]);
  const figures = useMemo(() => homeFigures(all, mode), [all, mode]);
  const modes = useMemo(() => modesPresent(all, queueLabels), [all]);

  if (!answer) {
    // Until the first answer or failure, the read is under way.
    if (data.loading || data.error === null) {
      return (
        <Centered>
          <Spinner className="size-8" />
          <p className="font-semibold">{textOf(T.loadingProfile, lang)}</p>
          <p className="max-w-md text-sm text-muted-foreground">{textOf(T.firstRead, lang)}</p>
        </Centered>
      );
    }
    return (
      <Centered>
        <p className="font-semibold">{textOf(T.unavailable, lang)}</p>
        <p className="max-w-md text-sm text-muted-foreground">{data.error}</p>
        <SiteAway />
        <Button variant="outline" onClick={() => void data.refresh(false)}>
          {textOf(T.retry, lang)}
        </Button>
      </Centered>
    );
  }

  const firstMastery = (mastery[0] as { id?: unknown } | undefined)?.id;
  const splash = typeof firstMastery === "string" && firstMastery ? firstMastery : (figures.champions[0]?.champ ?? null);
  const { tally, session, weakest } = figures;
  const now = Date.now();

  return (
    <div className="mx-auto flex max-w-7xl flex-col gap-5 p-6" data-page="home">
      <ProfileHeader
        player={player}
        profile={profile}
        splash={splash}
        actions={
          <>
            <Button variant="outline" onClick={() => void data.refresh(true)} disabled={data.loading}>
              {data.loading ? <Spinner className="size-4" /> : <RefreshCw className="size-4" />}
              {textOf(T.update, lang)}
            </Button>
            <Button title={textOf(T.seeOnSite, lang)} onClick={() => void openExternal(playerPageUrl(player.region, player.riotId))}>
              <ExternalLink className="size-4" />
            </Button>
          </>
        }
      />
      {data.error && (
        <p role="alert" className="rounded-lg border border-loss/50 bg-loss-soft px-4 py-2 text-sm text-loss-fg" data-error-box>
          {data.error}
        </p>
      )}

      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Tile label={textOf(T.averageScore, lang)}>
          <ScoreRing score={tally.score} className="size-11" />
        </Tile>
        <Tile
          label={fill(textOf(T.wins, lang), tally.games)}
          hint={session ? fill(textOf(T.lastSession, lang), relativeTime(session.endedAt, now, lang), session.wins, session.losses) : undefined}
        >
          <span className="num text-2xl font-semibold" data-tile="wins">
            {winPercent(tally.wins, tally.games)}
            {percentSign(lang)}
          </span>
        </Tile>
        <Tile
          label={textOf(T.currentInstruction, lang)}
          hint={instruction ? undefined : textOf(T.pickInstructionHint, lang)}
          onClick={() => openTab("review")}
        >
          <span className="num text-2xl font-semibold">
            {instruction ? fill(textOf(T.instructionCount, lang), instruction.counted) : textOf(T.none, lang)}
          </span>
        </Tile>
        <Tile label={textOf(T.axisToWork, lang)} hint={textOf(T.axisHint, lang)}>
          <span className="text-lg font-semibold">
            {weakest ? fill("{} · {}", axisName(weakest, lang), weakest.score) : textOf(T.none, lang)}
          </span>
        </Tile>
      </div>

      <div className="grid gap-5 lg:grid-cols-[minmax(0,1fr)_22rem]">
        <Card
          title={textOf(T.latestGames, lang)}
          tone="blue"
          action={
            <Button onClick={() => openTab("profile")} className="text-xs">
              {textOf(T.seeAll, lang)}
            </Button>
          }
        >
          <FilterRow
            className="mb-3"
            all={textOf(T.all, lang)}
            values={modes}
            value={mode}
            onChange={setMode}
            label={(m) => translateText(m, lang)}
          />
          {figures.kept.length === 0 ? (
            <p className="py-10 text-center text-sm text-muted-foreground">{textOf(T.noGameInQueue, lang)}</p>
          ) : (
            <div className="flex flex-col gap-2">
              {figures.kept.slice(0, CARD_COUNT).map((m, i) => (
                <MatchCard key={m.id || i} match={m} champions={champions} index={i} onOpen={() => openReview(m.id)} />
              ))}
            </div>
          )}
        </Card>

        <div className="flex flex-col gap-5">
          <Progress lang={lang} rank={profile?.rank ?? ""} figures={figures} />
          <Card
            title={textOf(T.instruction, lang)}
            tone="gold"
            action={
              <Button onClick={() => openTab("review")} className="text-xs">
                {textOf(instruction ? T.followUp : T.pickOne, lang)}
              </Button>
            }
          >
            {instruction ? (
              <div className="flex flex-col gap-3">
                <p className="text-sm">{textOf(instruction.text, lang)}</p>
                <div className="flex gap-1.5">
                  {Array.from({ length: INSTRUCTION_GAMES }, (_, i) => (
                    <span key={i} className={cn("h-1.5 flex-1 rounded-full", i < instruction.counted ? "bg-warning" : "bg-surface-3")} />
                  ))}
                </div>
              </div>
            ) : (
              <p className="text-sm text-muted-foreground">{textOf(T.noInstruction, lang)}</p>
            )}
          </Card>
          <Card title={textOf(T.champions, lang)} tone="pink">
            <ul className="flex flex-col gap-2">
              {figures.champions.map((row) => (
                <li key={row.champ} className="flex items-center gap-3" data-champion-row={row.champ}>
                  <ChampionIcon id={row.champ} name={champions.name(row.champ)} className="size-9" />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm font-semibold">{champions.name(row.champ)}</span>
                    <span className="num block text-xs text-muted-foreground">
                      {fill(textOf(T.championRecord, lang), row.wins, row.games - row.wins)}
                    </span>
                  </span>
                  <ScoreRing score={row.score} />
                </li>
              ))}
            </ul>
          </Card>
        </div>
      </div>
    </div>
  );
}

function Progress({ lang, rank, figures }: { lang: Lang; rank: string; figures: ReturnType<typeof homeFigures> }) {
  const role = figures.role ? `, ${roleLabel(figures.role, lang)}` : "";
  return (
    <Card title={textOf(T.progress, lang)} tone="mint">
      <p className="text-xs text-muted-foreground" data-progress-line>
        {fill(textOf(T.progressLine, lang), translateRank(rank, lang), role, figures.recent.length)}
      </p>
      {figures.axes.length > 0 && (
        <div className="flex justify-center [&_svg]:overflow-visible">
          <RadarChart size={250} axes={figures.axes.map((a) => ({ label: axisName(a, lang), score: a.score }))} />
        </div>
      )}
      <ul className="mt-2 flex flex-col gap-2">
        {HOME_METRICS.map((metric) => {
          const { series, value, delta } = figures.metrics[metric];
          return (
            <li key={metric} className="grid grid-cols-[7rem_1fr_auto_3.5rem] items-center gap-2 text-sm" data-metric={metric}>
              <span className="truncate text-muted-foreground">{textOf(METRIC_LABELS[metric], lang)}</span>
              <TrendCurve values={series} className="h-6 w-full" color={SPARK_COLOUR[METRIC_COLOURS[metric]]} />
              <span className="num text-right font-semibold">{metricValueText(metric, value, lang)}</span>
              <span
                className={cn("num text-right text-xs", delta !== null && (delta >= 0 ? "text-primary" : "text-ice"))}
                title={delta !== null ? textOf(T.deltaTitle, lang) : undefined}
                data-delta={delta !== null || undefined}
              >
                {delta !== null ? metricDeltaText(metric, delta, lang) : ""}
              </span>
            </li>
          );
        })}
      </ul>
    </Card>
  );
}

function Centered({ children }: { children: ReactNode }) {
  return <div className="flex h-full flex-col items-center justify-center gap-3 p-10 text-center">{children}</div>;
}

function Tile({ label, hint, onClick, children }: { label: string; hint?: string; onClick?: () => void; children: ReactNode }) {
  const body = (
    <>
      <span className="text-xs text-muted-foreground">{label}</span>
      <span className="flex min-h-11 items-center">{children}</span>
      {hint && <span className="text-xs text-subtle">{hint}</span>}
    </>
  );
  const className = "panel flex flex-col items-start gap-1.5 p-4 text-left";
  return onClick ? (
    <button type="button" onClick={onClick} className={cn(className, "hover:bg-surface-2")} data-tile-label={label}>
      {body}
    </button>
  ) : (
    <div className={className} data-tile-label={label}>
      {body}
    </div>
  );
}
