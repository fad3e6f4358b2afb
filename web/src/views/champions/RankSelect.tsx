import { textOf, translateRank, useLang } from "../../shared/texts";
import { RANK_GROUPS } from "./tier-data";
import { T } from "./texts";

export function RankSelect({ rank, setRank }: { rank: string; setRank: (rank: string) => void }) {
  const lang = useLang();
  return (
    <label className="flex items-center gap-2 text-sm text-muted-foreground">
      {textOf(T.rank, lang)}
      <select
        value={rank}
        onChange={(e) => setRank(e.target.value)}
        className="rounded-lg border border-border bg-surface px-2 py-1.5 text-foreground"
        data-rank-select
      >
        {RANK_GROUPS.map((g) => (
          <option key={g} value={g}>
            {translateRank(g, lang)}
          </option>
        ))}
      </select>
    </label>
  );
}
