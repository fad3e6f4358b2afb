// The search palette (Ctrl+K): open a player's profile or a champion's page.
import { Fragment, useEffect, useRef, useState } from "react";
import { CornerDownLeft, History, Search, User, X } from "lucide-react";
import { ChampionIcon, ProfileIcon } from "../../shared/components/Picture";
import { readRecentSearches, removeRecentSearch, type RecentSearch } from "../../shared/storage";
import { fill, textOf, useLang, type TextPair } from "../../shared/texts";
import { cn } from "../../shared/cn";
import type { PaletteProps } from "../../main/view-props";
import { moveSelection, paletteEntries, type PaletteEntry } from "./palette-logic";
import { T } from "./texts";

const GROUP: Record<PaletteEntry["kind"], TextPair> = { player: T.players, recent: T.recent, champion: T.champions };

export function SearchPalette({ open, close, champions, openPlayer, openChampion }: PaletteProps) {
  const lang = useLang();
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const [recents, setRecents] = useState<RecentSearch[]>([]);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (!open) return;
    setQuery("");
    setSelected(0);
    setRecents(readRecentSearches());
    input.current?.focus();
  }, [open]);

  const entries = paletteEntries(query, recents, champions.all);
  const current = Math.min(selected, Math.max(0, entries.length - 1));

  useEffect(() => {
    list.current?.querySelector<HTMLElement>(`[data-index="${current}"]`)?.scrollIntoView({ block: "nearest" });
  }, [current]);

  if (!open) return null;

  const run = (entry: PaletteEntry) => {
    close();
    if (entry.kind === "player") openPlayer(entry.riotId);
    else if (entry.kind === "recent") openPlayer(entry.riotId, entry.recent.region);
    else openChampion(entry.champion.id);
  };
  const remove = (recent: RecentSearch) => {
    removeRecentSearch(recent);
    setRecents(readRecentSearches());
    input.current?.focus();
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setSelected(moveSelection(current, e.key === "ArrowDown" ? 1 : -1, entries.length));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (entries[current]) run(entries[current]);
    } else if (e.key === "Escape") {
      e.preventDefault();
      close();
    }
  };

  return (
    <div className="fixed inset-0 z-50 flex items-start justify-center bg-black/55 pt-[12vh]" onPointerDown={(e) => e.target === e.currentTarget && close()} data-search-palette>
      <div className="w-[36rem] overflow-hidden rounded-xl border border-border bg-popover shadow-2xl" role="dialog" aria-modal="true">
        <div className="flex items-center gap-3 border-b border-border px-4">
          <Search className="size-4 text-muted-foreground" />
          <input
            ref={input}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
            onKeyDown={onKey}
            placeholder={textOf(T.placeholder, lang)}
            aria-label={textOf(T.placeholder, lang)}
            spellCheck={false}
            autoComplete="off"
            className="h-12 flex-1 bg-transparent text-sm outline-none"
          />
          <kbd className="rounded border border-border px-1.5 text-[11px] text-muted-foreground">{textOf(T.escape, lang)}</kbd>
        </div>
        {entries.length === 0 ? (
          <p className="px-4 py-6 text-center text-sm text-muted-foreground" data-palette-empty>
            {textOf(query.trim() ? T.noResult : T.hint, lang)}
          </p>
        ) : (
          <ul ref={list} role="listbox" className="max-h-80 overflow-y-auto p-2">
            {entries.map((entry, i) => (
              <Fragment key={entry.key}>
                {(i === 0 || entries[i - 1].kind !== entry.kind) && (
                  <li role="presentation" className="px-2 pb-1 pt-2 text-xs font-semibold uppercase tracking-wide text-muted-foreground">
                    {textOf(GROUP[entry.kind], lang)}
                  </li>
                )}
                <li
                  role="option"
                  aria-selected={i === current}
                  data-index={i}
                  data-entry={entry.key}
                  onMouseMove={() => i !== current && setSelected(i)}
                  onClick={() => run(entry)}
                  className={cn("flex cursor-pointer items-center gap-3 rounded-lg px-2 py-1.5 text-sm", i === current && "bg-surface-2")}
                >
                  {entry.kind === "player" && (
                    <>
                      <User className="size-5 text-muted-foreground" />
                      <span className="flex-1">{fill(textOf(T.openProfile, lang), entry.riotId)}</span>
                    </>
                  )}
                  {entry.kind === "recent" && (
                    <>
                      {entry.recent.icon !== undefined ? <ProfileIcon icon={entry.recent.icon} className="size-6" /> : <History className="size-5 text-muted-foreground" />}
                      <span className="flex-1">{entry.riotId}</span>
                      <span className="text-xs text-muted-foreground">{entry.recent.region.toUpperCase()}</span>
                      <button
                        type="button"
                        title={textOf(T.removeTitle, lang)}
                        aria-label={fill(textOf(T.removeLabel, lang), entry.riotId)}
                        onClick={(e) => {
                          e.stopPropagation();
                          remove(entry.recent);
                        }}
                        className="grid size-6 place-items-center rounded text-muted-foreground hover:bg-surface-3 hover:text-foreground"
                      >
                        <X className="size-3.5" />
                      </button>
                    </>
                  )}
                  {entry.kind === "champion" && (
                    <>
                      <ChampionIcon id={entry.champion.id} name={entry.champion.name} className="size-6" />
                      <span className="flex-1">{entry.champion.name}</span>
                    </>
                  )}
                </li>
              </Fragment>
            ))}
          </ul>
        )}
        <div className="flex gap-4 border-t border-border px-4 py-2 text-xs text-muted-foreground">
          <span>↑ ↓ {textOf(T.navigate, lang)}</span>
          <span className="inline-flex items-center gap-1"><CornerDownLeft className="size-3" /> {textOf(T.open, lang)}</span>
          <span>Ctrl K {textOf(T.anywhere, lang)}</span>
        </div>
      </div>
    </div>
  );
}
