// The in-game switches (automatic rune and spell import) as the pages keep them.
type Loose = Record<string, unknown>;

/** In-game settings: kept only when written by the current version of the record. */
export interface InGameSettings {
  autoRunes: boolean;
  autoSpells: boolean;
}

export const IN_GAME_VERSION = 2;

export function normaliseInGameSettings(raw: unknown): InGameSettings {
  const s: Loose = typeof raw === "object" && raw !== null ? (raw as Loose) : {};
  if (s.version !== IN_GAME_VERSION) return { autoRunes: false, autoSpells: false };
  return { autoRunes: s.autoRunes === true, autoSpells: s.autoSpells === true };
}

export function prepareInGameSettings(value: InGameSettings): unknown {
  return { version: IN_GAME_VERSION, ...value };
}
