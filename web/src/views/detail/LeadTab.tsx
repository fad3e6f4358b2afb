import { useId, useMemo, useState } from "react";
import { cn } from "../../shared/cn";
import { Picture } from "../../shared/components/Picture";
import { objectiveIcon } from "../../shared/game-data";
import { textOf, useLang, type TextPair } from "../../shared/texts";
import { Chip } from "../player/Chip";
import { clock } from "../player/format";
import { myTeamIndex, type MatchDetail, type SeriesKind } from "./detail-data";
import { CHART_HEIGHT, CHART_MIDDLE, CHART_WIDTH, leadChart, leadDifferences, objectiveSpot } from "./lead";
import { formatAmount, signOf } from "./numbers";
import { T } from "./texts";

const KINDS: ReadonlyArray<readonly [SeriesKind, TextPair]> = [
  ["gold", T.seriesGold],
  ["xp", T.seriesXp],
  ["cs", T.seriesCs],
];

export function LeadTab({ detail }: { detail: MatchDetail }) {
  const lang = useLang();
  const [kind, setKind] = useState<SeriesKind>("gold");
  const clip = useId();
  const diffs = useMemo(() => leadDifferences(detail, kind), [detail, kind]);
  const times = detail.series?.t ?? [];
  const chart = useMemo(() => (diffs ? leadChart(times, diffs) : null), [times, diffs]);
  const myTeam = myTeamIndex(detail);

  return (
    <div className="flex flex-col gap-3" data-tab-body="gold">
      <div className="flex gap-1.5">
        {KINDS.map(([k, label]) => (
          <Chip key={k} on={kind === k} onClick={() => setKind(k)}>
            {textOf(label, lang)}
          </Chip>
        ))}
      </div>
      {!diffs || !chart ? (
        <p className="py-6 text-center text-sm text-muted-foreground">{textOf(T.noCurves, lang)}</p>
      ) : (
        <>
          <p className="text-sm" data-lead-end>
            {textOf(T.endOfGame, lang)}{" "}
            <span className={cn("num font-semibold", diffs[diffs.length - 1] >= 0 ? "text-win" : "text-ice")}>
              {signOf(diffs[diffs.length - 1])}
              {kind === "cs" ? Math.round(Math.abs(diffs[diffs.length - 1])) : formatAmount(Math.abs(diffs[diffs.length - 1]), lang)}
            </span>
          </p>
          <div className="relative">
            <svg viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`} preserveAspectRatio="none" className="h-56 w-full" data-lead-chart>
              <defs>
                <clipPath id={`${clip}-up`}>
                  <rect x={0} y={0} width={CHART_WIDTH} height={CHART_MIDDLE} />
                </clipPath>
                <clipPath id={`${clip}-down`}>
                  <rect x={0} y={CHART_MIDDLE} width={CHART_WIDTH} height={CHART_HEIGHT - CHART_MIDDLE} />
                </clipPath>
              </defs>
              {chart.marks.map((x) => (
                <line key={x} x1={x} x2={x} y1={0} y2={CHART_HEIGHT} stroke="var(--border)" strokeDasharray="4 4" vectorEffect="non-scaling-stroke" />
              ))}
              <path d={chart.area} fill="color-mix(in oklab, var(--win) 30%, transparent)" clipPath={`url(#${clip}-up)`} />
              <path d={chart.area} fill="color-mix(in oklab, var(--ice) 30%, transparent)" clipPath={`url(#${clip}-down)`} />
              <path d={chart.line} fill="none" stroke="var(--foreground)" strokeWidth={1.6} vectorEffect="non-scaling-stroke" />
              <line x1={0} x2={CHART_WIDTH} y1={CHART_MIDDLE} y2={CHART_MIDDLE} stroke="var(--border-strong)" vectorEffect="non-scaling-stroke" />
            </svg>
            {(detail.series?.objectives ?? []).map((o, i) => {
              const spot = objectiveSpot(o, chart.lastTime, myTeam);
              const src = objectiveIcon(o.kind, o.sub);
              return (
                <span
                  key={i}
                  title={clock(o.second)}
                  className={cn("absolute -translate-x-1/2 text-xs", spot.top ? "top-0" : "bottom-0")}
                  style={{ left: `${(spot.x / CHART_WIDTH) * 100}%` }}
                  data-objective={spot.top ? "mine" : "theirs"}
                >
                  {src ? <Picture src={src} alt={clock(o.second)} fallback="•" className="size-5" /> : "•"}
                </span>
              );
            })}
          </div>
          <div className="relative h-4 text-[10px] text-muted-foreground">
            {chart.labels.map((l) => (
              <span key={l.text} className="num absolute -translate-x-1/2" style={{ left: `${(l.x / CHART_WIDTH) * 100}%` }}>
                {l.text}
              </span>
            ))}
          </div>
        </>
      )}
    </div>
  );
}
