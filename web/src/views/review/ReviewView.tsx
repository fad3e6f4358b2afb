import { useMemo, useState } from "react";
import { Check, ExternalLink, Target, Video } from "lucide-react";
import { cn } from "../../shared/cn";
import { ScoreBar } from "../../shared/components/Charts";
import { Button, Card, EmptyState, Spinner, ViewHeader } from "../../shared/components/layout";
import { ChampionIcon } from "../../shared/components/Picture";
import { ScoreRing } from "../../shared/components/ScoreRing";
import { kpPercent, matchesOf, sortMatches, type MatchSummary } from "../../shared/match-list";
import { inDesktop, openExternal } from "../../shared/native";
import {
  accountKey,
  clock,
  deathQuestion,
  deathReading,
  instructionProgress,
  measureNoun,
  newInstruction,
  reviewDeaths,
  verdict,
  type Answer,
  type DeathMoment,
  type Instruction,
} from "../../shared/review/engine";
import { closeInstruction, keepInstruction, setAnswer, useInstruction } from "../../shared/review/instructions";
import type { ChampionList } from "../../shared/site";
import type { PlayerRef } from "../../shared/storage";
import { fill, textOf, translateText, useLang, type Lang, type TextPair } from "../../shared/texts";
import type { ReviewProps } from "../../main/view-props";
import { DeathPlayer } from "../clips/ClipPlayer";
import { useLibrary, useStoredRecordSettings } from "../clips/use-library";
import { clipForDeath, groupLibrary, recordingForGame, type DeathVideo, type RecordedGame } from "../clips/library";
import { MatchCard } from "../player/MatchCard";
import { fixed, gamePageUrl, pluralS } from "../player/format";
import { axisName, roleLabel } from "../player/labels";
import { T } from "./texts";

/** What the library tells about the recordings: not known until it answers; a failure counts as none. */
interface Recordings {
  known: boolean;
  games: RecordedGame[];
}

function useRecordings(): Recordings {
  const { library, failed } = useLibrary("");
  return useMemo(() => {
    if (!inDesktop || failed) return { known: true, games: [] };
    if (!library) return { known: false, games: [] };
    return { known: true, games: groupLibrary(library.items, library.games) };
  }, [library, failed]);
}

export function ReviewView({ player, data, champions, reviewMatch, setReviewMatch }: ReviewProps) {
  const lang = useLang();
  const instruction = useInstruction(player);
  const recordings = useRecordings();
  const answer = data.data;
  const matches = useMemo(() => sortMatches(matchesOf(answer)), [answer]);
  const key = accountKey(player.region, player.riotId);

  const header = <ViewHeader title={textOf(T.title, lang)} subtitle={textOf(T.subtitle, lang)} />;
  if (!answer) {
    // The read is under way until it answers or fails; a failure is said, never a spinner for ever.
    const waiting = data.loading || data.error === null;
    return (
      <div className="mx-auto max-w-7xl p-6" data-view-body="review">
        {header}
        {waiting ? (
          <EmptyState icon={<Spinner className="size-8" />} title={textOf(T.loadingProfile, lang)} />
        ) : (
          <EmptyState title={textOf(T.unavailable, lang)} text={data.error} />
        )}
      </div>
    );
  }

  const reviewed = matches.find((m) => m.id === reviewMatch) ?? matches[0] ?? null;
  return (
    <div className="mx-auto max-w-7xl p-6" data-view-body="review">
      {header}
      {!reviewed ? (
        <EmptyState title={textOf(T.noGame, lang)} />
      ) : (
        <div className="grid grid-cols-[20rem_1fr] gap-4">
          <div className="space-y-4">
            {instruction && <FollowUp instruction={instruction} accountKey={key} matches={matches} champions={champions} />}
            <Card title={textOf(T.games, lang)}>
              <div className="space-y-1.5">
                {matches.map((m, i) => (
                  <MatchCard key={m.id} match={m} champions={champions} compact index={i} active={m === reviewed} onOpen={() => setReviewMatch(m.id)} />
                ))}
              </div>
            </Card>
          </div>
          <MatchReview
            key={reviewed.id}
            match={reviewed}
            player={player}
            accountKey={key}
            instruction={instruction}
            champions={champions}
            recordings={recordings}
          />
        </div>
      )}
    </div>
  );
}

function MatchReview({
  match,
  player,
  accountKey,
  instruction,
  champions,
  recordings,
}: {
  match: MatchSummary;
  player: PlayerRef;
  accountKey: string;
  instruction: Instruction | null;
  champions: ChampionList;
  recordings: Recordings;
}) {
  const lang = useLang();
  const settings = useStoredRecordSettings();
  const deaths = useMemo(() => reviewDeaths(match), [match]);
  const [selectedAt, setSelectedAt] = useState<number | null>(() => (deaths.find((d) => d.isolated) ?? deaths[0])?.at ?? null);
  const selected = deaths.find((d) => d.at === selectedAt) ?? null;
  const recorded = recordings.known ? recordingForGame(recordings.games, match) : null;
  const videoOf = (d: DeathMoment): DeathVideo | null => (recorded ? clipForDeath(recorded, d.at, settings) : null);

  const name = champions.name(match.champ);
  const line = [
    translateText(match.mode, lang),
    roleLabel(match.role, lang),
    fill(textOf(T.minutes, lang), Math.floor(match.duration / 60)),
    `${match.k}/${match.d}/${match.a}`,
  ].join(" ");
  const cs = fill(textOf(T.csPerMin, lang), fixed(lang, match.cs / Math.max(1, match.duration / 60), 1));
  const kp = fill(textOf(T.kp, lang), Math.round(kpPercent(match.kp)));

  return (
    <div className="min-w-0 space-y-4" data-match-review={match.id}>
      <Card>
        <div className="flex items-center gap-4">
          <ChampionIcon id={match.champ} name={name} className="size-14" />
          <div className="min-w-0 flex-1">
            <p className="text-lg font-semibold">
              {name} · <span className={match.win ? "text-win" : "text-loss"}>{textOf(match.win ? T.victory : T.defeat, lang)}</span>
            </p>
            <p className="text-sm text-muted-foreground">{`${line} · ${cs}${kp}`}</p>
          </div>
          <div className="flex flex-col items-center text-xs text-muted-foreground">
            <ScoreRing score={match.performanceScore} className="size-12" />
            {textOf(T.score, lang)}
          </div>
        </div>
        {match.index.axes.length > 0 && (
          <div className="mt-3 grid grid-cols-2 gap-x-6 gap-y-1">
            {match.index.axes.map((axis) => (
              <ScoreBar key={axis.id} label={axisName(axis, lang)} score={axis.score} />
            ))}
          </div>
        )}
        <Button variant="outline" className="mt-3" onClick={() => void openExternal(gamePageUrl(player.region, player.riotId, match.id))}>
          <ExternalLink className="size-4" />
          {textOf(T.fullReview, lang)}
        </Button>
      </Card>

      <Card title={textOf(T.deathsToReview, lang)}>
        {deaths.length === 0 ? (
          <p className="text-sm text-muted-foreground">{textOf(match.d === 0 ? T.noDeath : T.noTimeline, lang)}</p>
        ) : (
          <div className="flex flex-wrap gap-1.5">
            {deaths.map((d) => {
              const hasVideo = videoOf(d) !== null;
              return (
                <button
                  key={d.at}
                  type="button"
                  data-death={d.at}
                  aria-pressed={d === selected}
                  title={hasVideo ? textOf(T.hasVideo, lang) : undefined}
                  onClick={() => setSelectedAt(d.at)}
                  className={cn(
                    "num flex items-center gap-1 rounded-md border px-2 py-1 text-sm",
                    d === selected ? "border-primary bg-primary/10" : "border-border hover:bg-surface-2",
                  )}
                >
                  {clock(d.at)}
                  {hasVideo && <Video aria-hidden="true" data-video-icon className="size-3.5 text-ice" />}
                  {d.isolated && <span className="text-loss">●</span>}
                </button>
              );
            })}
          </div>
        )}
      </Card>

      {selected && (
        <DeathPanel
          key={selected.at}
          death={selected}
          deaths={deaths}
          match={match}
          accountKey={accountKey}
          instruction={instruction}
          champions={champions}
          video={videoOf(selected)}
          recorded={recordings.known ? recorded !== null : null}
        />
      )}
    </div>
  );
}

function DeathPanel({
  death,
  deaths,
  match,
  accountKey,
  instruction,
  champions,
  video,
  recorded,
}: {
  death: DeathMoment;
  deaths: DeathMoment[];
  match: MatchSummary;
  accountKey: string;
  instruction: Instruction | null;
  champions: ChampionList;
  video: DeathVideo | null;
  /** Whether the game was recorded; null until the library answered. */
  recorded: boolean | null;
}) {
  const lang = useLang();
  const t = (pair: TextPair) => textOf(pair, lang);
  const [chosen, setChosen] = useState<string | null>(null);
  const question = useMemo(() => deathQuestion(death, match.role), [death, match.role]);
  const reading = useMemo(() => (chosen ? deathReading(death, chosen, match.role, deaths) : null), [death, chosen, match.role, deaths]);
  const keptHere = instruction !== null && instruction.matchId === match.id && instruction.second === death.at;

  const line =
    fill(t(T.deathAt), clock(death.at)) +
    (death.killer ? fill(t(T.killedBy), champions.name(death.killer)) : "") +
    (death.isolated ? t(T.noAlly) : "") +
    ".";

  const keep = () => {
    if (!chosen || !reading) return;
    const now = Date.now();
    keepInstruction(newInstruction(accountKey, match, death, chosen, reading, now), now);
  };

  return (
    <Card>
      <div className="space-y-4" data-death-panel={death.at}>
        <p className="flex items-center gap-2 font-semibold">
          {death.killer && <ChampionIcon id={death.killer} name={champions.name(death.killer)} className="size-8" />}
          {line}
        </p>
        {video ? (
          <div className="max-w-3xl">
            <DeathPlayer entry={video.entry} start={video.start} />
            <p className="mt-1 text-xs text-muted-foreground">
              {video.entry.kind === "full" ? fill(t(T.fullCaption), clock(Math.max(0, video.start))) : t(T.clipCaption)}
            </p>
          </div>
        ) : (
          recorded !== null && <p className="text-sm text-muted-foreground" data-no-death-video>{t(recorded ? T.notInVideo : T.notRecorded)}</p>
        )}

        <div>
          <p className="mb-2 text-sm">{question.text[lang]}</p>
          <div className="flex flex-wrap gap-1.5">
            {question.options.map((o) => (
              <Button key={o.id} variant={o.id === chosen ? "primary" : "outline"} onClick={() => setChosen(o.id)}>
                {o.label[lang]}
              </Button>
            ))}
          </div>
        </div>

        {reading && (
          <div className="space-y-2" data-reading>
            <p className="text-sm">{reading.reading[lang]}</p>
            <p className="text-xs font-semibold uppercase text-warning">{t(T.toHold)}</p>
            <p className="text-sm font-semibold">{reading.instruction[lang]}</p>
            {reading.remark && <p className="text-sm text-muted-foreground">{reading.remark[lang]}</p>}
            <p className="text-xs text-muted-foreground">{fill(t(T.willCount), measureNoun(reading.measure, 2)[lang])}</p>
            {keptHere ? (
              <p className="flex items-center gap-1 text-sm text-win">
                <Check className="size-4" />
                {t(T.kept)}
              </p>
            ) : (
              <Button variant="primary" onClick={keep}>{t(instruction ? T.replace : T.keep)}</Button>
            )}
          </div>
        )}
      </div>
    </Card>
  );
}

const ANSWERS: ReadonlyArray<readonly [Answer, TextPair]> = [
  ["yes", T.yes],
  ["partly", T.partly],
  ["no", T.no],
];

function playedText(n: number, lang: Lang): string {
  return lang === "fr" ? fill(T.played.fr, n, pluralS(n, lang), pluralS(n, lang)) : fill(T.played.en, n);
}

function FollowUp({ instruction, accountKey, matches, champions }: { instruction: Instruction; accountKey: string; matches: MatchSummary[]; champions: ChampionList }) {
  const lang = useLang();
  const t = (pair: TextPair) => textOf(pair, lang);
  const progress = instructionProgress(instruction, matches);
  const close = () => closeInstruction(accountKey, progress.complete ? "done" : "dropped", matches, Date.now());
  return (
    <Card
      tone="gold"
      title={
        <span className="flex items-center gap-1.5">
          <Target className="size-4" />
          {t(T.yourInstruction)}
        </span>
      }
      action={<Button variant="outline" onClick={close}>{t(progress.complete ? T.finish : T.drop)}</Button>}
    >
      <div className="space-y-3" data-follow-up>
        <p className="text-sm font-semibold">{instruction.instruction[lang]}</p>
        <p className="text-xs text-muted-foreground">{playedText(progress.followed.length, lang)}</p>
        {progress.followed.map((g) => (
          <div key={g.match.id} className="space-y-1 border-t border-border pt-2" data-followed-game={g.match.id}>
            <p className="flex items-center gap-2 text-sm">
              <ChampionIcon id={g.match.champ} name={champions.name(g.match.champ)} className="size-6" />
              <span className="font-semibold">{champions.name(g.match.champ)}</span>
              <span className="text-muted-foreground">
                {g.count === null ? t(T.timelineUnavailable) : `${g.count} ${measureNoun(progress.measure, g.count)[lang]}`}
              </span>
            </p>
            <div className="flex items-center gap-1.5 text-xs">
              <span className="text-muted-foreground">{t(T.applied)}</span>
              {ANSWERS.map(([id, label]) => (
                <button
                  key={id}
                  type="button"
                  aria-pressed={g.answer === id}
                  onClick={() => setAnswer(accountKey, g.match.id, id)}
                  className={cn("rounded-md border px-2 py-0.5", g.answer === id ? "border-primary bg-primary/15" : "border-border hover:bg-surface-2")}
                >
                  {t(label)}
                </button>
              ))}
            </div>
          </div>
        ))}
        {progress.complete && (
          <div className="border-t border-border pt-2">
            <p className="text-xs font-semibold uppercase text-warning">{t(T.overThree)}</p>
            <p className="text-sm" data-verdict>{verdict(instruction, progress).text[lang]}</p>
          </div>
        )}
      </div>
    </Card>
  );
}
