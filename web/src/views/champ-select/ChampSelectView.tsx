import { useEffect, useMemo, useRef, useState } from "react";
import { RefreshCw } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button, Spinner, ViewHeader } from "../../shared/components/layout";
import type { DraftSnapshot } from "../../shared/draft";
import type { Position } from "../../shared/game-data";
import type { LaneCorrections } from "../../shared/lanes";
import { isObject, profileOf, type MatchSummary } from "../../shared/match-list";
import { useAllMastery, useSiteRequest, type ChampionList, type RequestState, type SiteAnswer } from "../../shared/site";
import type { PlayerRef } from "../../shared/storage";
import { fill, useLang, type TextPair } from "../../shared/texts";
import { useChampionBuildState, useGameMode } from "../../shared/use-champion-build";
import { useLaneDrag } from "../../shared/use-lanes";
import type { RuneImport } from "../../main/view-props";
import { rateText } from "../champions/rates";
import { roleLabel } from "../player/labels";
import { BuildsCard, ChampionCard, CounterCard, PickChampion } from "./Cards";
import {
  allySlots, corrected, declaredPosition, draftQuery, enemyIds, inferredPosition, laneMap, NO_CORRECTIONS, runeSources,
} from "./draft-view";
import { LanesPanel } from "./LanesPanel";
import { RuneCard } from "./RuneCard";
import { summariseSelf } from "./self-summary";
import { SelfPanel } from "./SelfPanel";
import { C } from "./texts";
import { useDraftPoll } from "./use-draft";

const MINUTE = 60_000;
const SITE = {
  draft: { path: "/api/app/draft", ttl: MINUTE },
  selection: { path: "/api/app/selection", ttl: MINUTE },
  main: { path: "/api/app/selection", ttl: 5 * MINUTE },
  builds: { path: "/api/app/builds", ttl: 5 * MINUTE },
} as const;

export interface ChampSelectProps {
  player: PlayerRef | null;
  profile: unknown;
  matches: unknown[];
  champions: ChampionList;
  runeImport: RuneImport;
}

const ok = (answer: SiteAnswer | null): SiteAnswer | null => (answer?.status === "ok" ? answer : null);
/** A request asked and given up without an answer: every try failed to reach the site. */
const unreached = (query: unknown, answer: RequestState): boolean => !!query && !answer.loading && answer.data === null;

export function ChampSelectView(props: ChampSelectProps) {
  const lang = useLang();
  const poll = useDraftPoll();
  if (!poll.draft) {
    return (
      <div className="flex items-center justify-center gap-2 py-16 text-sm text-muted-foreground" data-champ-select="reading">
        <Spinner />
        {lang === "fr" ? C.reading.fr : C.reading.en}
      </div>
    );
  }
  return <DraftBody {...props} draft={poll.draft} locked={poll.locked} counter={poll.counter} refresh={poll.refresh} />;
}

interface BodyProps extends ChampSelectProps {
  draft: DraftSnapshot;
  locked: boolean;
  counter: number;
  refresh: () => void;
}

function DraftBody({ draft, locked, counter, refresh, champions, player, profile, matches, runeImport }: BodyProps) {
  const lang = useLang();
  const t = (p: TextPair) => (lang === "fr" ? p.fr : p.en);
  const idOf = (key: number) => champions.byKey(key)?.id ?? null;
  const allies = allySlots(draft, idOf);
  const enemies = enemyIds(draft, idOf);
  const me = allies.find((a) => a.isMe) ?? null;
  const myChampion = me?.champion ?? null;
  const versionOf = (q: Record<string, string>) => (counter !== 0 ? { ...q, v: String(counter) } : q);

  // ---- lanes and position ----
  const [corrections, setCorrections] = useState<LaneCorrections>(NO_CORRECTIONS);
  const declared = declaredPosition(me, corrections);
  const [inferred, setInferred] = useState<Position | null>(null);
  const effective = declared ?? (myChampion ? inferred : null);

  const draftKey = JSON.stringify(draftQuery(allies, enemies, corrections, effective, counter));
  const draftQ = useMemo(() => JSON.parse(draftKey) as Record<string, string> | null, [draftKey]);
  const answer = ok(useSiteRequest(SITE.draft.path, draftQ, lang, SITE.draft.ttl).data);

  useEffect(() => {
    if (declared || !myChampion) setInferred(null);
    else {
      const named = inferredPosition(answer, myChampion);
      if (named) setInferred(named);
    }
  }, [declared, myChampion, answer]);

  const shown = laneMap(answer, allies, enemies, corrections);
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const { card } = useLaneDrag((side, champion, position) => setCorrections((c) => corrected(c, shownRef.current, side, champion, position)));
  const isCorrected = corrections.ally !== null || corrections.enemy !== null;

  // ---- standing ----
  const laneEnemy = typeof answer?.laneEnemy === "string" ? answer.laneEnemy : "";
  const standingQ = useMemo(
    () => (myChampion && effective ? versionOf({ champion: myChampion, role: effective, adversaires: laneEnemy }) : null),
    [myChampion, effective, laneEnemy, counter],
  );
  const standingAnswer = useSiteRequest(SITE.selection.path, standingQ, lang, SITE.selection.ttl);
  const standingRaw = ok(standingAnswer.data);
  const standing = standingRaw && standingRaw.champion === myChampion ? standingRaw : null;
  const myLane = myChampion ? (Array.isArray(answer?.lanes) ? (answer.lanes as unknown[]) : []).find((l) => isObject(l) && l.ally === myChampion) : null;
  const allyInfo = isObject(myLane) && isObject(myLane.allyInfo) ? myLane.allyInfo : null;
  const mainRole = typeof allyInfo?.mainRole === "string" ? allyInfo.mainRole : null;
  const mainQ = useMemo(
    () => (standing && !isObject(standing.row) && myChampion && mainRole && mainRole !== effective ? { champion: myChampion, role: mainRole } : null),
    [standing, myChampion, mainRole, effective],
  );
  const mainAnswer = useSiteRequest(SITE.main.path, mainQ, lang, SITE.main.ttl);
  const mainRaw = ok(mainAnswer.data);
  const main = mainRaw && isObject(mainRaw.row) ? mainRaw : null;
  const standingUnreached = unreached(standingQ, standingAnswer) || unreached(mainQ, mainAnswer);

  // ---- builds ----
  const buildsQ = useMemo(
    () => (myChampion ? versionOf(effective ? { id: myChampion, role: effective } : { id: myChampion }) : null),
    [myChampion, effective, counter],
  );
  const buildsAnswer = useSiteRequest(SITE.builds.path, buildsQ, lang, SITE.builds.ttl);
  const builds = ok(buildsAnswer.data);
  const mode = useGameMode(true);
  const { build, failure: buildFailure } = useChampionBuildState(myChampion, effective, mode);
  const sources = useMemo(() => runeSources(builds), [builds]);
  const sourceKey = `${myChampion}|${effective}`;
  const [sourceState, setSourceState] = useState({ key: sourceKey, id: "page-0" });
  const source = sourceState.key === sourceKey ? sourceState.id : "page-0";
  const chooseSource = (id: string) => setSourceState({ key: sourceKey, id });

  // ---- the player ----
  const mastery = useAllMastery(player, lang);
  const list = matches as MatchSummary[];
  const summary = useMemo(() => summariseSelf(list, myChampion, effective, mastery, Date.now()), [list, myChampion, effective, mastery]);
  const recent = useMemo(() => new Set(list.map((m) => m.champ.toLowerCase())), [list]);
  const playedCount = (id: string) => list.filter((m) => m.champ.toLowerCase() === id.toLowerCase()).length;
  const name = champions.name;
  const estimate = typeof answer?.estimate === "number" ? answer.estimate : null;

  const subtitle = inferred && !declared && effective
    ? fill(t(C.inferred), roleLabel(effective, lang))
    : declared ? fill(t(C.declared), roleLabel(declared, lang)) : t(C.noPosition);

  return (
    <div className="mx-auto max-w-7xl px-6 py-6" data-champ-select="draft">
      <ViewHeader
        title={
          <span className="flex items-baseline gap-3">
            {t(C.title)}
            {estimate !== null && (
              <span className={cn("num text-base", estimate >= 50 ? "text-win-fg" : "text-loss-fg")} data-estimate>
                {t(C.estimate)} {rateText(estimate, lang)}
              </span>
            )}
          </span>
        }
        subtitle={<span data-position-line>{subtitle}</span>}
        action={<Button variant="outline" onClick={refresh}><RefreshCw className="size-4" />{t(C.refresh)}</Button>}
      />
      <div className="grid gap-4 lg:grid-cols-[minmax(0,1fr)_26rem]">
        <div className="min-w-0 space-y-4">
          <SelfPanel profile={profileOf({ profile })} matches={list} summary={summary} champion={myChampion}
            championName={myChampion ? name(myChampion) : ""} position={effective} name={name} />
          <LanesPanel allies={allies} shown={shown} answer={answer}
            bans={{ mine: draft.bans.mine.map(idOf).filter((x): x is string => !!x), theirs: draft.bans.theirs.map(idOf).filter((x): x is string => !!x) }}
            recent={recent} name={name} card={card} corrected={isCorrected} reset={() => setCorrections(NO_CORRECTIONS)} />
          {myChampion && (
            <ChampionCard champion={myChampion} name={name} position={effective} standing={standing} main={main}
              seenGames={typeof allyInfo?.games === "number" ? allyInfo.games : null} siteAway={standingUnreached} />
          )}
        </div>
        <div className="min-w-0 space-y-4">
          {myChampion && me ? (
            <RuneCard key={sourceKey} championKey={me.championKey} champion={myChampion} championName={name(myChampion)} position={effective}
              build={build} buildFailure={buildFailure} sources={sources} source={source} chooseSource={chooseSource} runeImport={runeImport} />
          ) : (
            <PickChampion />
          )}
          {myChampion && (
            <BuildsCard build={build} builds={builds} source={source} chooseSource={chooseSource} siteAway={unreached(buildsQ, buildsAnswer)} />
          )}
          {!locked && answer && laneEnemy && Array.isArray(answer.counters) && answer.counters.length > 0 && (
            <CounterCard draft={answer} name={name} played={playedCount} />
          )}
        </div>
      </div>
    </div>
  );
}
