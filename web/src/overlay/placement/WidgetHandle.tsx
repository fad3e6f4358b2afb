import { useEffect, useState, type PointerEvent, type ReactNode } from "react";
import { EyeOff, GripVertical, Minus, Plus } from "lucide-react";
import type { WidgetId } from "../../shared/overlay-settings";
import { textOf, useLang } from "../../shared/texts";
import { W, WIDGET_NAMES } from "../widgets/texts";

/** Hovering this long shows the toolbar: passing over a widget does not. */
export const HANDLE_DELAY_MS = 450;

export interface DragHandlers {
  onPointerDown: (e: PointerEvent<HTMLElement>) => void;
  onPointerMove: (e: PointerEvent<HTMLElement>) => void;
  onPointerUp: (e: PointerEvent<HTMLElement>) => void;
  onPointerCancel: (e: PointerEvent<HTMLElement>) => void;
}

/**
 * The hover handle of a movable widget: its watched frame and, after a moment,
 * its toolbar above it. The toolbar is watched too, as the same widget: the
 * pointer moving from the widget onto it keeps it shown, and it takes clicks.
 */
export function WidgetHandle({ id, hovered, drag, onScale, onHide, onShown, children }: {
  id: WidgetId;
  hovered: boolean;
  drag: DragHandlers;
  onScale: (delta: number) => void;
  onHide: () => void;
  onShown: (shown: boolean) => void;
  children: ReactNode;
}) {
  const lang = useLang();
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!hovered) {
      setShown(false);
      return;
    }
    const timer = setTimeout(() => setShown(true), HANDLE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [hovered]);
  useEffect(() => onShown(shown), [shown, onShown]);
  const name = textOf(WIDGET_NAMES[id], lang);
  const button = "grid size-6 place-items-center rounded hover:bg-white/15";
  return (
    <div className="relative" data-watch={id}>
      {children}
      {shown && (
        <div
          className="absolute right-0 top-0 flex -translate-y-full items-center gap-0.5 rounded-md bg-black/85 p-0.5 text-foreground shadow"
          title={name}
          data-hot
          data-watch={id}
          data-handle={id}
          data-drawn
        >
          <button type="button" className={`${button} cursor-grab`} title={textOf(W.move, lang)} aria-label={textOf(W.move, lang)} {...drag}>
            <GripVertical className="size-3.5" />
          </button>
          <button type="button" className={button} title={textOf(W.smaller, lang)} aria-label={textOf(W.smaller, lang)} onClick={() => onScale(-0.05)}>
            <Minus className="size-3.5" />
          </button>
          <button type="button" className={button} title={textOf(W.larger, lang)} aria-label={textOf(W.larger, lang)} onClick={() => onScale(0.05)}>
            <Plus className="size-3.5" />
          </button>
          <button type="button" className={button} title={textOf(W.hide, lang)} aria-label={textOf(W.hide, lang)} onClick={onHide}>
            <EyeOff className="size-3.5" />
          </button>
        </div>
      )}
    </div>
  );
}
