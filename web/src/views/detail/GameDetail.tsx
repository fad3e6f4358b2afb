import { useMemo, useState } from "react";
import { Skull } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button } from "../../shared/components/layout";
import type { PlayerRef } from "../../shared/storage";
import { SITE_UNREACHABLE, useSiteRequest, type ChampionList } from "../../shared/site";
import { textOf, useLang, type TextPair } from "../../shared/texts";
import { requestStage } from "../request-stage";
import { LoadingLine } from "../StatusLine";
import { AnalysisTab } from "./AnalysisTab";
import { BuildTab } from "./BuildTab";
import { readDetailAnswer } from "./detail-data";
import { LeadTab } from "./LeadTab";
import { Scoreboard } from "./Scoreboard";
import { T } from "./texts";

/** A game's record stays the same once played: kept for half an hour. */
export const DETAIL_TTL_MS = 1_800_000;

type Tab = "scores" | "analysis" | "gold" | "build";

const TABS: ReadonlyArray<readonly [Tab, TextPair]> = [
  ["scores", T.tabScores],
  ["analysis", T.tabAnalysis],
  ["gold", T.tabGold],
  ["build", T.tabBuild],
];

interface GameDetailProps {
  player: PlayerRef;
  matchId: string;
  champions: ChampionList;
  onReview: (matchId: string) => void;
}

export function GameDetail({ player, matchId, champions, onReview }: GameDetailProps) {
  const lang = useLang();
  const [tab, setTab] = useState<Tab>("scores");
  const query = useMemo(() => ({ region: player.region, joueur: player.riotId, partie: matchId }), [player.region, player.riotId, matchId]);
  const stage = requestStage(useSiteRequest("/api/app/detail", query, lang, DETAIL_TTL_MS));
  const read = useMemo(() => (stage.kind === "ok" ? readDetailAnswer(stage.answer) : null), [stage.kind === "ok" ? stage.answer : null]);

  let body;
  if (stage.kind === "loading") {
    body = (
      <LoadingLine text={textOf(T.reading, lang)} />
    );
  } else if (stage.kind !== "ok" || !read?.detail) {
    const text =
      stage.kind === "failed" ? textOf(SITE_UNREACHABLE, lang) : stage.kind === "refused" && stage.message ? stage.message : textOf(T.noDetail, lang);
    body = (
      <p className="py-8 text-center text-sm text-muted-foreground" data-detail-message>
        {text}
      </p>
    );
  } else {
    const { detail, match } = read;
    body = (
      <>
        <div className="mb-4 flex flex-wrap items-center gap-1 border-b border-border pb-2" role="tablist">
          {TABS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              data-tab={id}
              onClick={() => setTab(id)}
              className={cn(
                "rounded-md px-3 py-1.5 text-sm transition-colors",
                tab === id ? "bg-surface-2 font-semibold text-foreground" : "text-muted-foreground hover:text-foreground",
              )}
            >
              {textOf(label, lang)}
            </button>
          ))}
          <Button variant="outline" className="ml-auto" onClick={() => onReview(matchId)}>
            <Skull className="size-4" />
            {textOf(T.reviewDeaths, lang)}
          </Button>
        </div>
        {tab === "scores" && <Scoreboard detail={detail} duration={match?.duration ?? 0} champions={champions} />}
        {tab === "analysis" && <AnalysisTab detail={detail} champions={champions} />}
        {tab === "gold" && <LeadTab detail={detail} />}
        {tab === "build" && <BuildTab detail={detail} />}
      </>
    );
  }

  return (
    <section className="panel pop-in p-4" data-game-detail={matchId}>
      {body}
    </section>
  );
}
