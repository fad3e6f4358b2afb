import { useEffect, useState } from "react";
import { X } from "lucide-react";
import { onSheetState, setOverlaySheet, type SheetState } from "../shared/native";
import { textOf, useLang } from "../shared/texts";
import { T } from "./texts";

/** The players sheet, opened over the game or on the other screen. */
export function SheetRoot() {
  const lang = useLang();
  const [state, setState] = useState<SheetState>({ visible: false, game: false, other: false });
  useEffect(() => onSheetState(setState), []);
  return (
    <div className="flex h-full flex-col" data-sheet-visible={state.visible}>
      <header className="flex h-10 items-center justify-end px-3">
        <button
          type="button"
          title={textOf(T.closeTitle, lang)}
          aria-label={textOf(T.close, lang)}
          onClick={() => setOverlaySheet(false)}
          className="grid size-8 place-items-center rounded-md text-muted-foreground hover:bg-surface-2 hover:text-foreground"
        >
          <X className="size-4" />
        </button>
      </header>
    </div>
  );
}
