// A champion field: shows the chosen champion; typing lists the champions
// whose name or id holds the text, Enter takes the first.
import { useRef, useState } from "react";
import { ChampionIcon } from "../../shared/components/Picture";
import type { ChampionList, ChampionRecord } from "../../shared/site";

export const PICKER_LIMIT = 40;

export function pickerMatches(all: readonly ChampionRecord[], text: string): ChampionRecord[] {
  const wanted = text.trim().toLowerCase();
  if (!wanted) return [];
  return all.filter((c) => c.name.toLowerCase().includes(wanted) || c.id.toLowerCase().includes(wanted)).slice(0, PICKER_LIMIT);
}

interface Props {
  value: string | null;
  champions: ChampionList;
  placeholder: string;
  choose: (id: string) => void;
}

export function ChampionPicker({ value, champions, placeholder, choose }: Props) {
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const list = open ? pickerMatches(champions.all, text) : [];
  const take = (id: string) => {
    setText("");
    setOpen(false);
    choose(id);
  };
  return (
    <div
      ref={box}
      className="relative"
      data-champion-picker
      onBlur={(e) => {
        if (!box.current?.contains(e.relatedTarget as Node | null)) setOpen(false);
      }}
    >
      <div className="flex h-9 w-60 items-center gap-2 rounded-lg border border-border bg-surface px-2 focus-within:border-primary">
        {value ? <ChampionIcon id={value} name={champions.name(value)} className="size-6" /> : <span className="size-6" />}
        <input
          value={text}
          placeholder={value ? champions.name(value) : placeholder}
          aria-label={placeholder}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => {
            setText(e.target.value);
            setOpen(true);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && list[0]) {
              e.preventDefault();
              take(list[0].id);
            } else if (e.key === "Escape") {
              setOpen(false);
            }
          }}
          className="min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-foreground data-[empty=true]:placeholder:text-muted-foreground"
          data-empty={value === null}
        />
      </div>
      {list.length > 0 && (
        <ul role="listbox" className="absolute left-0 top-10 z-30 max-h-80 w-60 overflow-y-auto rounded-lg border border-border bg-popover p-1 shadow-xl">
          {list.map((c) => (
            <li key={c.id}>
              <button
                type="button"
                role="option"
                aria-selected={false}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => take(c.id)}
                className="flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-sm hover:bg-surface-2"
              >
                <ChampionIcon id={c.id} name={c.name} className="size-6" />
                {c.name}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
