import { Fragment, useMemo, useState } from "react";
import { Search } from "lucide-react";
import { cn } from "../../shared/cn";
import { ViewHeader } from "../../shared/components/layout";
import { ChampionIcon } from "../../shared/components/Picture";
import { positionLabels } from "../../shared/game-data";
import { SITE_UNREACHABLE, useSiteRequest, type ChampionList } from "../../shared/site";
import { fill, textOf, useLang } from "../../shared/texts";
import type { OpenChampion } from "../../main/view-props";
import { Chip } from "../player/Chip";
import { roleLabel } from "../player/labels";
import { requestStage } from "../request-stage";
import { LoadingLine } from "../StatusLine";
import { countText, deltaText, rateText } from "./rates";
import { RankSelect } from "./RankSelect";
import { readTierList, tierCounts, visibleRows } from "./tier-data";
import { TierBadge } from "./TierBadge";
import { T } from "./texts";

const ENTRANCE_STEP_MS = 15;
const ENTRANCE_LAST = 20;

interface TierListProps {
  champions: ChampionList;
  rank: string;
  setRank: (rank: string) => void;
  open: (champion: OpenChampion) => void;
}

export function TierList({ champions, rank, setRank, open }: TierListProps) {
  const lang = useLang();
  const [position, setPosition] = useState("all");
  const [search, setSearch] = useState("");
  const [grouped, setGrouped] = useState(true);
  const query = useMemo(() => ({ role: position, rang: rank }), [position, rank]);
  const stage = requestStage(useSiteRequest("/api/app/tier", query, lang));
  const list = useMemo(() => (stage.kind === "ok" ? readTierList(stage.answer) : null), [stage.kind === "ok" ? stage.answer : null]);
  const rows = useMemo(() => (list ? visibleRows(list.rows, search, grouped) : []), [list, search, grouped]);
  const counts = useMemo(() => tierCounts(rows), [rows]);

  let body;
  if (stage.kind === "loading") {
    body = (
      <LoadingLine text={textOf(T.loading, lang)} />
    );
  } else if (stage.kind === "failed" || stage.kind === "refused") {
    // A failure is not an empty result: say what went wrong.
    const text = stage.kind === "failed" ? textOf(SITE_UNREACHABLE, lang) : (stage.message ?? textOf(T.noChampion, lang));
    body = (
      <p className="py-16 text-center text-sm text-muted-foreground" data-tier-message>
        {text}
      </p>
    );
  } else if (rows.length === 0) {
    body = <p className="py-16 text-center text-sm text-muted-foreground">{textOf(T.noChampion, lang)}</p>;
  } else {
    body = (
      <table className="w-full text-sm" data-tier-table>
        <thead className="text-xs text-muted-foreground">
          <tr className="text-right [&>th]:px-2 [&>th]:pb-2 [&>th]:font-normal">
            <th className="text-left">{textOf(T.colRank, lang)}</th>
            <th className="text-left">{textOf(T.colChampion, lang)}</th>
            <th className="text-center">{textOf(T.colTier, lang)}</th>
            <th>{textOf(T.colWin, lang)}</th>
            <th>{textOf(T.colPick, lang)}</th>
            <th>{textOf(T.colBan, lang)}</th>
            <th>{textOf(T.colGames, lang)}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row, i) => {
            const header = grouped && (i === 0 || rows[i - 1].tier !== row.tier);
            const delta = deltaText(row.delta, lang);
            return (
              <Fragment key={`${row.id}|${row.role}|${i}`}>
                {header && (
                  <tr data-tier-header={row.tier}>
                    <td colSpan={7} className="px-2 pt-4 pb-1.5">
                      <span className="flex items-center gap-2 text-xs text-muted-foreground">
                        <TierBadge tier={row.tier} />
                        {fill(textOf(T.tierCount, lang), counts.get(row.tier) ?? 0)}
                      </span>
                    </td>
                  </tr>
                )}
                <tr
                  onClick={() => open({ id: row.id, role: row.role || null })}
                  data-tier-row={row.id}
                  className="row-in cursor-pointer border-t border-border/50 text-right hover:bg-surface-2 [&>td]:px-2 [&>td]:py-1.5"
                  style={{ animationDelay: `${Math.min(i, ENTRANCE_LAST) * ENTRANCE_STEP_MS}ms` }}
                >
                  <td className="num text-left text-muted-foreground">{i + 1}</td>
                  <td className="text-left">
                    <span className="flex items-center gap-2.5">
                      <ChampionIcon id={row.id} name={champions.name(row.id)} className="size-8" />
                      <span>
                        <span className="block font-semibold">{champions.name(row.id)}</span>
                        <span className="block text-xs text-muted-foreground">{roleLabel(row.role, lang)}</span>
                      </span>
                    </span>
                  </td>
                  <td className="text-center">
                    <TierBadge tier={row.tier} />
                  </td>
                  <td className="num">
                    {rateText(row.win, lang)}
                    {delta && <span className={cn("ml-1.5 text-xs", row.delta > 0 ? "text-primary" : "text-ice")}>{delta}</span>}
                  </td>
                  <td className="num">{rateText(row.pick, lang)}</td>
                  <td className="num">{rateText(row.ban, lang)}</td>
                  <td className="num">{countText(row.games, lang)}</td>
                </tr>
              </Fragment>
            );
          })}
        </tbody>
      </table>
    );
  }

  return (
    <div className="mx-auto flex max-w-6xl flex-col p-6" data-page="tier-list">
      <ViewHeader
        title={textOf(T.title, lang)}
        subtitle={list ? fill(textOf(T.analysed, lang), countText(list.matches, lang), list.patches[0] ?? "—") : undefined}
      />
      <div className="mb-4 flex flex-wrap items-center gap-3">
        <div className="flex flex-wrap gap-1.5">
          <Chip on={position === "all"} onClick={() => setPosition("all")}>
            {textOf(T.allPositions, lang)}
          </Chip>
          {positionLabels.map(([p]) => (
            <Chip key={p} on={position === p} onClick={() => setPosition(p)}>
              {roleLabel(p, lang)}
            </Chip>
          ))}
        </div>
        <RankSelect rank={rank} setRank={setRank} />
        <label className="relative ml-auto">
          <Search className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
          <input
            type="search"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder={textOf(T.search, lang)}
            className="w-60 rounded-lg border border-border bg-surface py-1.5 pr-3 pl-8 text-sm outline-none focus:border-primary"
          />
        </label>
        <label className="flex items-center gap-2 text-sm text-muted-foreground">
          <input type="checkbox" checked={grouped} onChange={(e) => setGrouped(e.target.checked)} className="accent-primary" />
          {textOf(T.groupByTier, lang)}
        </label>
      </div>
      <section className="panel px-2 pb-2">{body}</section>
    </div>
  );
}
