import { cn } from "../../shared/cn";
import { Picture } from "../../shared/components/Picture";
import { statShards, treeById, type Rune } from "../../shared/game-data";
import { runeImage, statShardImage } from "../../shared/images";
import { useRuneIcons } from "../../shared/static-data";
import { translateText, useLang } from "../../shared/texts";

export interface RuneChoice {
  primaryStyle: number;
  subStyle: number;
  primaryIds: readonly number[];
  secondaryIds: readonly number[];
  shards: readonly number[];
}

function RuneIcon({ src, name, chosen, large }: { src: string | null; name: string; chosen: boolean; large?: boolean }) {
  const size = large ? "size-10" : "size-7";
  const look = cn("rounded-full", size, chosen ? "ring-2 ring-primary" : "opacity-30 grayscale");
  return (
    <span data-rune-chosen={chosen || undefined} data-rune-icon={name} className="inline-flex">
      {src ? (
        <Picture src={src} alt={name} fallback={name.slice(0, 2)} className={look} />
      ) : (
        <span title={name} className={cn(look, "inline-flex items-center justify-center bg-surface-3 text-[10px] font-semibold uppercase")}>
          {name.slice(0, 2)}
        </span>
      )}
    </span>
  );
}

function Tree({ id, chosen, keystones }: { id: number; chosen: ReadonlySet<number>; keystones: boolean }) {
  const lang = useLang();
  // The rune document's pictures once read (as the rune card shows them), else the shipped ones.
  const iconOf = useRuneIcons(lang);
  const tree = treeById(id);
  if (!tree) return null;
  const rows = keystones ? tree.slots : tree.slots.slice(1);
  const label = translateText(tree.name, lang);
  return (
    <div className="flex flex-col gap-2" data-rune-tree={tree.id}>
      <span className="flex items-center gap-2 text-sm font-semibold">
        <RuneIcon src={runeImage(iconOf(tree.id, tree.icon))} name={label} chosen />
        {label}
      </span>
      {rows.map((row, r) => (
        <div key={r} className="flex gap-2">
          {row.runes.map((rune: Rune) => (
            <RuneIcon key={rune.id} src={runeImage(iconOf(rune.id, rune.icon))} name={translateText(rune.name, lang)} chosen={chosen.has(rune.id)} large={keystones && r === 0} />
          ))}
        </div>
      ))}
    </div>
  );
}

/** The two trees of a rune page with the chosen runes ringed, then the three shard rows. */
export function RuneDisplay({ runes }: { runes: RuneChoice }) {
  const lang = useLang();
  const chosen = new Set([...runes.primaryIds, ...runes.secondaryIds]);
  return (
    <div className="flex flex-wrap gap-8" data-rune-display>
      <Tree id={runes.primaryStyle} chosen={chosen} keystones />
      <Tree id={runes.subStyle} chosen={chosen} keystones={false} />
      <div className="flex flex-col gap-2" data-shards>
        {statShards.map((row, i) => (
          <div key={i} className="flex gap-2">
            {row.map((shard) => (
              <RuneIcon
                key={shard.id}
                src={statShardImage(shard.icon)}
                name={translateText(shard.name, lang)}
                chosen={runes.shards[i] === shard.id}
              />
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}
