// Hooks the main window's root mounts at start-up whose bodies are filled in
// on their own. Each keeps its final signature, so the root never changes
// when one is filled in; until then each does nothing.
import { useMemo } from "react";
import type { ChampionList } from "../shared/site";
import type { Lang, PhaseGroup } from "../shared/texts";
import type { RuneImport } from "./view-props";

/** Automatic rune and spell import while champion select runs. */
export function useRuneImport(_stage: PhaseGroup, _champions: ChampionList, _lang: Lang): RuneImport {
  return useMemo(() => ({ status: null, run: () => {} }), []);
}

/** The update flow: running version, newest version, installable package. */
export { useUpdates } from "../views/updates/use-updates";

/**
 * The overlay settings the native side must know (enabled, key, captures,
 * screen check, Tab mode), pushed again at every start of the window.
 */
export function useOverlaySettingsPush(): void {}

