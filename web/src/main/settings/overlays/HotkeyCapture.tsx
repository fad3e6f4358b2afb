// The button that reads the overlay key from the next key press.
import { useEffect, useState } from "react";
import { cn } from "../../../shared/cn";
import { textOf, useLang } from "../../../shared/texts";
import { hotkeyOf } from "./settings-logic";
import { T } from "./texts";

export interface Hotkey {
  code: number;
  label: string;
}

export function HotkeyCapture({ hotkey, onChange }: { hotkey: Hotkey; onChange: (hotkey: Hotkey) => void }) {
  const lang = useLang();
  const [capturing, setCapturing] = useState(false);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (e: KeyboardEvent) => {
      // Every key of the capture is ours: no scrolling, no shortcut, no typing.
      e.preventDefault();
      e.stopPropagation();
      if (e.key === "Escape") {
        setCapturing(false);
        return;
      }
      const next = hotkeyOf(e.key, e.code);
      if (!next) return;
      onChange(next);
      setCapturing(false);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing, onChange]);

  return (
    <button
      type="button"
      data-hotkey-capture={capturing ? "on" : "off"}
      onClick={() => setCapturing(true)}
      className={cn(
        "min-w-24 whitespace-pre rounded-md border px-3 py-1.5 text-sm font-semibold",
        capturing ? "border-primary bg-primary/10 text-primary" : "border-border bg-surface-2 hover:bg-surface-3",
      )}
    >
      {capturing ? textOf(T.pressKey, lang) : hotkey.label}
    </button>
  );
}
