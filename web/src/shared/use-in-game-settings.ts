import { normaliseInGameSettings, prepareInGameSettings, type InGameSettings } from "./in-game-settings";
import { KEYS, useStoredSetting } from "./storage";

/** The in-game switches, followed at once in every window and view that uses them. */
export function useInGameSettings(): [InGameSettings, (change: (previous: InGameSettings) => InGameSettings) => void] {
  return useStoredSetting(KEYS.inGame, normaliseInGameSettings, prepareInGameSettings);
}
