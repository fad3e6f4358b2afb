// The overlay settings as every window uses them, and the values the native
// side needs of them, pushed at mount and on every change.
import { useEffect, useState } from "react";
import {
  hudSettings, inDesktop, setOverlayEnabled, setOverlayHotkey, setOverlayInCaptures, setOverlayScreenCheck, setOverlayTabToggles,
  type HudSettings,
} from "./native";
import { scoreboardToggles } from "./overlay-geometry";
import { normaliseOverlaySettings, type OverlaySettings } from "./overlay-settings";
import { KEYS, useStoredSetting } from "./storage";

// Asked once per page: the settings hook and the overlay page share the answer.
let hudAnswer: Promise<HudSettings | null> | null = null;

/** The game's HUD settings, asked once inside the desktop program; null outside it or on failure. */
export function useHudSettings(): HudSettings | null {
  const [hud, setHud] = useState<HudSettings | null>(null);
  useEffect(() => {
    if (!inDesktop) return;
    let live = true;
    hudAnswer ??= hudSettings().then((answer) => answer ?? null, () => null);
    hudAnswer.then((answer) => live && setHud(answer));
    return () => {
      live = false;
    };
  }, []);
  return hud;
}

export function useOverlaySettings(): [OverlaySettings, (change: (previous: OverlaySettings) => OverlaySettings) => void] {
  const [settings, update] = useStoredSetting(KEYS.overlays, normaliseOverlaySettings);
  const hud = useHudSettings();
  useEffect(() => setOverlayEnabled(settings.enabled), [settings.enabled]);
  useEffect(() => setOverlayHotkey(settings.hotkey.code), [settings.hotkey.code]);
  useEffect(() => setOverlayInCaptures(settings.inCaptures), [settings.inCaptures]);
  useEffect(() => setOverlayScreenCheck(settings.screenCheck), [settings.screenCheck]);
  const toggles = scoreboardToggles(settings, hud);
  const hudKnown = hud !== null;
  // Sent again when the HUD answer arrives, even when the value stays the same.
  useEffect(() => setOverlayTabToggles(toggles), [toggles, hudKnown]);
  return [settings, update];
}
