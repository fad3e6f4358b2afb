// "Mon champion": tiles, the matchup map and the two tables.
import { useState } from "react";
import { ChampionIcon } from "../../shared/components/Picture";
import { Card } from "../../shared/components/layout";
import type { ChampionList } from "../../shared/site";
import { fill, formatNumber, textOf, useLang, type Lang } from "../../shared/texts";
import { cn } from "../../shared/cn";
import {
  easiestAndHardest, gapText, mapPlaces, mineTables, oneDecimal, plural, SOLID_GAMES, type MatchupBoard, type MatchupRow, type OwnRecord,
} from "./matchup-logic";
import { T } from "./texts";

interface Props {
  board: MatchupBoard;
  filter: string;
  records: Map<string, OwnRecord>;
  champions: ChampionList;
  open: (id: string) => void;
}

const TABLE_ROWS = 12;

function Tile({ title, value, hint }: { title: string; value: string; hint: string }) {
  return (
    <div className="panel p-4">
      <p className="text-sm text-muted-foreground">{title}</p>
      <p className="mt-1 text-2xl font-semibold">{value}</p>
      <p className="mt-1 text-xs text-muted-foreground">{hint}</p>
    </div>
  );
}

const gapTone = (gap: number) => (gap > 0 ? "text-primary" : gap < 0 ? "text-ice" : "");

function MatchupMap({ board, champions, open }: Omit<Props, "filter" | "records">) {
  const lang = useLang();
  const [hover, setHover] = useState<string | null>(null);
  return (
    <Card title={textOf(T.map, lang)}>
      <p className="-mt-1 mb-3 text-xs text-muted-foreground">{textOf(T.mapNote, lang)}</p>
      <div className="relative h-80 rounded-lg bg-surface-2/40" data-matchup-map>
        <div aria-hidden="true" className="absolute inset-y-4 left-1/2 w-px bg-border" />
        <span className="absolute left-2 top-2 text-xs text-muted-foreground">↑ {textOf(T.metOften, lang)}</span>
        <span className="absolute bottom-2 left-2 text-xs text-muted-foreground">← {textOf(T.harder, lang)}</span>
        <span className="absolute bottom-2 left-1/2 -translate-x-1/2 text-xs text-muted-foreground">{textOf(T.itsAverage, lang)}</span>
        <span className="absolute bottom-2 right-2 text-xs text-muted-foreground">{textOf(T.easier, lang)} →</span>
        {mapPlaces(board.rows).map(({ row, left, top }) => {
          const name = champions.name(row.id);
          const detail = fill(textOf(T.mapHover, lang), oneDecimal(row.win, lang), formatNumber(lang, row.games), gapText(row.gap, lang));
          return (
            <button
              key={row.id}
              type="button"
              onClick={() => open(row.id)}
              onMouseEnter={() => setHover(row.id)}
              onMouseLeave={() => setHover((h) => (h === row.id ? null : h))}
              aria-label={`${name} · ${detail}`}
              data-map-point={row.id}
              style={{ left: `${left}%`, top: `${top}%` }}
              className={cn(
                "absolute size-9 -translate-x-1/2 -translate-y-1/2 rounded-full ring-2 hover:z-10",
                row.verdict === "favorable" ? "ring-win" : row.verdict === "hard" ? "ring-ice" : "ring-white/25",
                row.games < SOLID_GAMES && "opacity-45",
              )}
            >
              <span className="block size-full overflow-hidden rounded-full">
                <ChampionIcon id={row.id} name={name} className="size-full" />
              </span>
              {hover === row.id && (
                <span className="pointer-events-none absolute left-1/2 top-full z-20 mt-1 -translate-x-1/2 whitespace-nowrap rounded-md bg-popover px-2 py-1 text-xs shadow-lg">
                  <b>{name}</b> · {detail}
                </span>
              )}
            </button>
          );
        })}
      </div>
    </Card>
  );
}

function Table({ title, rows, records, champions, open, lang }: { title: string; rows: MatchupRow[]; records: Map<string, OwnRecord>; lang: Lang } & Pick<Props, "champions" | "open">) {
  return (
    <Card title={title} action={<span className="text-xs text-muted-foreground">{fill(textOf(T.opponents, lang), rows.length)}{plural(rows.length, lang)}</span>}>
      {rows.length === 0 ? (
        <p className="py-4 text-center text-sm text-muted-foreground">{textOf(T.noOpponent, lang)}</p>
      ) : (
        <table className="w-full text-sm" data-matchup-table={title}>
          <thead className="text-left text-xs text-muted-foreground">
            <tr>
              {[T.colOpponent, T.colWin, T.colGap, T.colGames, T.colMet, T.colYou].map((c) => (
                <th key={c.fr} className="pb-2 font-medium">{textOf(c, lang)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.slice(0, TABLE_ROWS).map((r) => {
              const record = records.get(r.id);
              return (
                <tr key={r.id} onClick={() => open(r.id)} className="cursor-pointer border-t border-border hover:bg-surface-2" data-row={r.id}>
                  <td className="flex items-center gap-2 py-1.5">
                    <ChampionIcon id={r.id} name={champions.name(r.id)} className="size-6" />
                    {champions.name(r.id)}
                  </td>
                  <td>{oneDecimal(r.win, lang)} %</td>
                  <td className={gapTone(r.gap)}>{gapText(r.gap, lang)}</td>
                  <td className={cn(r.games < SOLID_GAMES && "text-muted-foreground opacity-60")}>{formatNumber(lang, r.games)}</td>
                  <td>{oneDecimal(r.share, lang)} %</td>
                  <td>{record ? fill(textOf(T.record, lang), record.wins, record.losses) : "–"}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </Card>
  );
}

export function MineBoard({ board, filter, records, champions, open }: Props) {
  const lang = useLang();
  const ends = easiestAndHardest(board.rows);
  const count = (v: MatchupRow["verdict"]) => String(board.rows.filter((r) => r.verdict === v).length);
  const { edge, struggle } = mineTables(board.rows, filter, champions.name);
  const name = champions.name(board.champion);
  return (
    <div className="space-y-4" data-board="mine">
      <div className="grid grid-cols-4 gap-4">
        <Tile title={textOf(T.favourable, lang)} value={count("favorable")} hint={textOf(T.favourableHint, lang)} />
        <Tile title={textOf(T.even, lang)} value={count("even")} hint={textOf(T.evenHint, lang)} />
        <Tile title={textOf(T.hard, lang)} value={count("hard")} hint={textOf(T.hardHint, lang)} />
        <Tile
          title={fill(textOf(T.average, lang), name)}
          value={`${oneDecimal(board.base, lang)} %`}
          hint={ends ? fill(textOf(T.averageHint, lang), champions.name(ends.hardest.id), gapText(ends.hardest.gap, lang), champions.name(ends.easiest.id), gapText(ends.easiest.gap, lang)) : ""}
        />
      </div>
      <MatchupMap board={board} champions={champions} open={open} />
      <div className="grid grid-cols-2 gap-4">
        <Table title={textOf(T.edge, lang)} rows={edge} records={records} champions={champions} open={open} lang={lang} />
        <Table title={textOf(T.struggle, lang)} rows={struggle} records={records} champions={champions} open={open} lang={lang} />
      </div>
    </div>
  );
}
