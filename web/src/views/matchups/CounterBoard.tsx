// "Contrer un adversaire": the picks that beat the countered champion.
import { ChampionIcon } from "../../shared/components/Picture";
import { Card } from "../../shared/components/layout";
import type { ChampionList } from "../../shared/site";
import { fill, formatNumber, textOf, useLang } from "../../shared/texts";
import { counterPicks, gapText, oneDecimal, type MatchupBoard, type MatchupRow } from "./matchup-logic";
import { T } from "./texts";

interface Props {
  board: MatchupBoard;
  pool: ReadonlySet<string>;
  champions: ChampionList;
  open: (pick: string) => void;
}

const BEST_PICKS = 12;

function PickRow({ pick, inPool, countered, champions, open }: { pick: MatchupRow; inPool: boolean; countered: string } & Pick<Props, "champions" | "open">) {
  const lang = useLang();
  return (
    <li>
      <button type="button" onClick={() => open(pick.id)} className="flex w-full items-center gap-3 rounded-lg px-2 py-1.5 text-left hover:bg-surface-2" data-pick={pick.id}>
        <ChampionIcon id={pick.id} name={champions.name(pick.id)} className="size-8" />
        <span className="min-w-0 flex-1">
          <span className="block text-sm font-medium">
            {champions.name(pick.id)}
            {inPool && <span className="ml-2 rounded-full bg-primary/15 px-2 py-0.5 text-xs text-primary">{textOf(T.yourPool, lang)}</span>}
          </span>
          <span className="block text-xs text-muted-foreground">{fill(textOf(T.gamesAgainst, lang), formatNumber(lang, pick.games), countered)}</span>
        </span>
        <span className="text-sm">{oneDecimal(pick.win, lang)} %</span>
        <span className={pick.gap > 0 ? "w-14 text-right text-sm text-primary" : "w-14 text-right text-sm text-ice"}>{gapText(pick.gap, lang)}</span>
      </button>
    </li>
  );
}

export function CounterBoard({ board, pool, champions, open }: Props) {
  const lang = useLang();
  const countered = champions.name(board.champion);
  const picks = counterPicks(board.rows);
  const best = picks.filter((p) => p.gap > 0).slice(0, BEST_PICKS);
  const mine = picks.filter((p) => pool.has(p.id));
  const row = (p: MatchupRow) => <PickRow key={p.id} pick={p} inPool={pool.has(p.id)} countered={countered} champions={champions} open={open} />;
  return (
    <div className="grid grid-cols-2 gap-4" data-board="counter">
      <Card title={fill(textOf(T.bestPicks, lang), countered)} action={<span className="text-xs text-muted-foreground">{textOf(T.bestPicksNote, lang)}</span>}>
        {best.length > 0 ? <ul data-best-picks>{best.map(row)}</ul> : <p className="py-4 text-center text-sm text-muted-foreground">{textOf(T.noPick, lang)}</p>}
      </Card>
      <Card title={textOf(T.amongYours, lang)}>
        {mine.length > 0 ? (
          <ul data-your-picks>{mine.map(row)}</ul>
        ) : (
          <p className="py-4 text-sm text-muted-foreground">{fill(textOf(T.noneOfYours, lang), countered)}</p>
        )}
        <p className="mt-3 text-xs text-muted-foreground">{fill(textOf(T.counterNote, lang), countered, countered)}</p>
      </Card>
    </div>
  );
}
