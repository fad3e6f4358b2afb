// One matchup in a side panel over the view.
import { useEffect, useRef } from "react";
import { ExternalLink, X } from "lucide-react";
import { ChampionIcon } from "../../shared/components/Picture";
import { Button, Spinner } from "../../shared/components/layout";
import { openExternal } from "../../shared/native";
import { useSiteRequest, type ChampionList } from "../../shared/site";
import { fill, formatNumber, textOf, useLang, type Lang } from "../../shared/texts";
import { cn } from "../../shared/cn";
import { matchupPageUrl } from "../player/format";
import { roleLabel } from "../player/labels";
import { beatsUsual, oneDecimal, plural, readDetail, type LaneBucket, type OwnRecord } from "./matchup-logic";
import { T } from "./texts";

export const MATCHUP_TTL_MS = 600_000;

interface Props {
  champion: string;
  opponent: string;
  role: string;
  record: OwnRecord | null;
  champions: ChampionList;
  close: () => void;
}

function bucketText(b: LaneBucket | null, lang: Lang): string {
  return b ? `${oneDecimal(b.win, lang)} % · ${fill(textOf(T.laneGames, lang), formatNumber(lang, b.games))}` : "–";
}

export function recordText(record: OwnRecord | null, champion: string, opponent: string, lang: Lang): string {
  if (!record || record.wins + record.losses === 0) return fill(textOf(T.noRecent, lang), champion, opponent);
  const lossPlural = lang === "en" ? (record.losses === 1 ? "" : "es") : plural(record.losses, lang);
  return (
    fill(textOf(T.wins, lang), record.wins) + plural(record.wins, lang) + ", " +
    fill(textOf(T.losses, lang), record.losses) + lossPlural +
    fill(textOf(T.withAgainst, lang), champion, opponent)
  );
}

export function MatchupPanel({ champion, opponent, role, record, champions, close }: Props) {
  const lang = useLang();
  const panel = useRef<HTMLElement>(null);
  const request = useSiteRequest("/api/app/affrontement", { champion, adversaire: opponent, role }, lang, MATCHUP_TTL_MS);
  const detail = readDetail(request.data);
  const me = champions.name(champion);
  const them = champions.name(opponent);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    const press = (e: PointerEvent) => {
      if (!panel.current?.contains(e.target as Node)) close();
    };
    document.addEventListener("keydown", key);
    document.addEventListener("pointerdown", press);
    return () => {
      document.removeEventListener("keydown", key);
      document.removeEventListener("pointerdown", press);
    };
  }, [close]);

  return (
    <aside
      ref={panel}
      className="fixed bottom-0 right-0 top-12 z-40 w-[26rem] overflow-y-auto border-l border-border bg-surface p-6 shadow-2xl"
      data-matchup-panel={`${champion}|${opponent}`}
    >
      <div className="flex items-start justify-between">
        <p className="text-xs uppercase tracking-wide text-muted-foreground">{roleLabel(role, lang)}</p>
        <button type="button" onClick={close} aria-label={textOf(T.close, lang)} title={textOf(T.close, lang)} className="grid size-8 place-items-center rounded-md text-muted-foreground hover:bg-surface-2">
          <X className="size-4" />
        </button>
      </div>
      <div className="mt-2 flex items-center gap-3">
        <ChampionIcon id={champion} name={me} className="size-12" />
        <span className="text-sm text-muted-foreground">vs</span>
        <ChampionIcon id={opponent} name={them} className="size-12" />
      </div>
      <h2 className="mt-3 text-xl">{fill(textOf(T.versus, lang), me, them)}</h2>

      <div className="mt-5" data-matchup-detail>
        {detail ? (
          <>
            <p className={cn("text-4xl font-semibold", beatsUsual(detail) ? "text-win" : "text-ice")} data-win-tone={beatsUsual(detail) ? "win" : "ice"}>
              {oneDecimal(detail.win, lang)} %
            </p>
            <p className="mt-1 text-sm text-muted-foreground">
              {fill(textOf(T.winFor, lang), me, formatNumber(lang, detail.games), formatNumber(lang, Math.round(detail.margin)))}
            </p>
            {detail.usual !== null && (
              <p className="mt-1 text-sm">
                {fill(textOf(T.usualAt, lang), me)}
                {oneDecimal(detail.usual, lang)} %
              </p>
            )}
            {detail.games < 100 && <p className="mt-2 text-sm text-warning">{textOf(T.trend, lang)}</p>}
            {detail.lane && (
              <div className="mt-5">
                <h3 className="text-sm font-semibold">{textOf(T.laning, lang)}</h3>
                <p className="mt-1 text-sm text-muted-foreground">{fill(textOf(T.laneShare, lang), me, formatNumber(lang, Math.round(detail.lane.share)))}</p>
                <dl className="mt-2 space-y-1 text-sm">
                  {([
                    [fill(textOf(T.whenWins, lang), me), detail.lane.ahead],
                    [textOf(T.evenLane, lang), detail.lane.even],
                    [fill(textOf(T.whenWins, lang), them), detail.lane.behind],
                  ] as const).map(([label, b]) => (
                    <div key={label} className="flex justify-between gap-3">
                      <dt className="text-muted-foreground">{label}</dt>
                      <dd>{bucketText(b, lang)}</dd>
                    </div>
                  ))}
                </dl>
              </div>
            )}
          </>
        ) : request.loading ? (
          <p className="flex items-center gap-2 text-sm text-muted-foreground"><Spinner className="size-4" />{textOf(T.loadingOne, lang)}</p>
        ) : (
          <p className="text-sm text-muted-foreground">{textOf(T.unavailableOne, lang)}</p>
        )}
      </div>

      <div className="mt-6 border-t border-border pt-4">
        <h3 className="text-sm font-semibold">{textOf(T.recentRecord, lang)}</h3>
        <p className="mt-1 text-sm text-muted-foreground" data-own-record>{recordText(record, me, them, lang)}</p>
      </div>
      <Button variant="outline" className="mt-6" onClick={() => void openExternal(matchupPageUrl(champion, opponent)).catch(() => {})}>
        <ExternalLink className="size-4" />
        {textOf(T.onSite, lang)}
      </Button>
    </aside>
  );
}
