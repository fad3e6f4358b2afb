import { cn } from "../../shared/cn";
import { GAME_LEVELS, skillGrid } from "./build";

/** Rows Q, W, E, R: a cell shows the level at which that key was taken. */
export function SkillGrid({ order, length = GAME_LEVELS }: { order: readonly string[]; length?: number }) {
  return (
    <div className="inline-grid gap-1" data-skill-grid>
      {skillGrid(order, length).map((row) => (
        <div key={row.key} className="flex items-center gap-1">
          <span className="w-5 text-xs font-semibold text-muted-foreground">{row.key}</span>
          {row.cells.map((level, n) => (
            <span
              key={n}
              className={cn(
                "num grid size-6 place-items-center rounded text-[11px]",
                level === null ? "bg-surface-2" : row.key === "R" ? "bg-ice/20 text-ice" : "bg-win/20 text-win",
              )}
            >
              {level ?? ""}
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}
