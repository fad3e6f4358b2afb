// The overlay settings view's own rules: the overlay key read from a key
// press, the pace lines' order, "put back in place" and the widget a context
// tab selects. Pure.
import {
  defaultOverlaySettings, GAME_WIDGETS, HUD_WIDGETS, type OverlaySettings, type WidgetId,
} from "../../../shared/overlay-settings";
import type { PaceLine } from "../../../shared/live/pace";

import type { OverlayContext } from "../../../overlay/widgets/inputs";

export type { OverlayContext };

const NAMED_KEYS: Readonly<Record<string, number>> = {
  Backquote: 192,
  Space: 32,
  ShiftLeft: 16,
  ShiftRight: 16,
  ControlLeft: 17,
  ControlRight: 17,
  AltLeft: 18,
  AltRight: 18,
  CapsLock: 20,
  Minus: 189,
  Equal: 187,
  BracketLeft: 219,
  BracketRight: 221,
  Semicolon: 186,
  Quote: 222,
  Backslash: 220,
  Comma: 188,
  Period: 190,
  Slash: 191,
  IntlBackslash: 226,
};

/** The Windows virtual-key code of a keyboard code; null for keys the overlay key cannot be. */
export function keyCodeToVk(code: string): number | null {
  if (Object.hasOwn(NAMED_KEYS, code)) return NAMED_KEYS[code];
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].charCodeAt(0);
  m = /^Digit([0-9])$/.exec(code);
  if (m) return 48 + Number(m[1]);
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return 96 + Number(m[1]);
  m = /^F([1-9][0-9]?)$/.exec(code);
  if (m && Number(m[1]) <= 12) return 111 + Number(m[1]);
  return null;
}

/** What the key's button shows: its character in capitals, else its code without the side. */
export function hotkeyLabel(key: string, code: string): string {
  if ([...key].length === 1) return key.toUpperCase();
  return code.replace(/(Left|Right)$/, "");
}

/** The stored hotkey of a key press, or null when the press is not a usable key. */
export function hotkeyOf(key: string, code: string): { code: number; label: string } | null {
  const vk = keyCodeToVk(code);
  return vk === null ? null : { code: vk, label: hotkeyLabel(key, code) };
}

/** The line dragged from position `from` dropped on the row at position `to`. */
export function moveLine(lines: readonly PaceLine[], from: number, to: number): PaceLine[] {
  if (from === to || from < 0 || to < 0 || from >= lines.length || to >= lines.length) return [...lines];
  const out = [...lines];
  const [moved] = out.splice(from, 1);
  out.splice(to, 0, moved);
  return out;
}

/** HUD widgets go back on the HUD; the others to their default corner, keeping size and visibility. */
export function putBackInPlace(settings: OverlaySettings, id: WidgetId): OverlaySettings {
  const w = settings.widgets[id];
  const next = HUD_WIDGETS.includes(id) ? { ...w, auto: true } : { ...w, x: defaultOverlaySettings().widgets[id].x, y: defaultOverlaySettings().widgets[id].y };
  return { ...settings, widgets: { ...settings.widgets, [id]: next } };
}

export function contextWidgets(context: OverlayContext): readonly WidgetId[] {
  return context === "loading" ? ["loading"] : GAME_WIDGETS;
}

/** The selection kept when it belongs to the context, else the context's first widget. */
export function selectionIn(context: OverlayContext, selected: WidgetId): WidgetId {
  const list = contextWidgets(context);
  return list.includes(selected) ? selected : list[0];
}
