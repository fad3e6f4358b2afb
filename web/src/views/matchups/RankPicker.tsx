// The rank chooser of the matchups: all ranks, or one rank, shown with the
// ranks measured together with it.
import { useEffect, useRef, useState } from "react";
import { Check, ChevronDown } from "lucide-react";
import { RankEmblem } from "../../shared/components/Picture";
import { fill, textOf, translateRank, useLang } from "../../shared/texts";
import { MATCHUP_LEVELS } from "./matchup-logic";
import { T } from "./texts";

interface Props {
  rank: string | null;
  own: string | null;
  change: (rank: string | null) => void;
}

function rankText(rank: string, lang: "fr" | "en"): string {
  return translateRank(rank, lang) + (rank === "Maître" ? "+" : "");
}

export function RankPicker({ rank, own, change }: Props) {
  const lang = useLang();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", press);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("pointerdown", press);
      document.removeEventListener("keydown", key);
    };
  }, [open]);
  const pick = (r: string | null) => {
    setOpen(false);
    change(r);
  };
  const item = "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-surface-2";
  return (
    <div ref={box} className="relative" data-rank-picker>
      <button type="button" onClick={() => setOpen((o) => !o)} aria-expanded={open} className="flex h-9 items-center gap-2 rounded-lg border border-border bg-surface px-3 text-sm">
        {rank && <RankEmblem rank={rank} className="h-5 w-auto" />}
        {rank ? rankText(rank, lang) : textOf(T.allRanks, lang)}
        <ChevronDown className="size-4 text-muted-foreground" />
      </button>
      {open && (
        <div role="menu" className="absolute left-0 top-10 z-30 w-64 rounded-lg border border-border bg-popover p-1 shadow-xl">
          <button type="button" role="menuitem" className={item} onClick={() => pick(null)}>
            <span className="flex-1">{textOf(T.allRanks, lang)}</span>
            {rank === null && <Check className="size-4 text-primary" />}
          </button>
          {MATCHUP_LEVELS.filter((l) => l.ranks.length > 0).map((level) => (
            <div key={level.id} className="mt-1 border-t border-border pt-1">
              {level.ranks.map((r) => (
                <button key={r} type="button" role="menuitem" className={item} onClick={() => pick(r)}>
                  <RankEmblem rank={r} className="h-5 w-auto" />
                  <span className="flex-1">{rankText(r, lang)}</span>
                  {own === r && <span className="text-xs text-primary">{textOf(T.yourRank, lang)}</span>}
                  {rank === r && <Check className="size-4 text-primary" />}
                </button>
              ))}
              {level.ranks.length > 1 && (
                <p className="px-2 pb-1 text-xs text-muted-foreground">{fill(textOf(T.measuredTogether, lang), textOf(level.label, lang))}</p>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
