// Hooks the main window's root mounts at start-up whose bodies are filled in
// on their own. Each keeps its final signature, so the root never changes
// when one is filled in; until then each does nothing.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { normaliseDraft } from "../shared/draft";
import { normaliseInGameSettings } from "../shared/in-game-settings";
import { champSelect, inDesktop } from "../shared/native";
import { IMPORT_TEXTS, importBuild } from "../shared/rune-import";
import type { ChampionList } from "../shared/site";
import { KEYS, readStored } from "../shared/storage";
import { textOf, type Lang, type PhaseGroup } from "../shared/texts";
import { useOverlaySettings } from "../shared/use-overlay-settings";
import type { ImportRequest, ImportStatus, RuneImport } from "./view-props";

export const AUTO_IMPORT_POLL_MS = 2_000;

/**
 * Rune and spell import, by hand from the views and by itself once the pick is
 * locked in champion select. Lives at the root so that it works whichever view
 * is open; each champion and position is imported automatically once per
 * champion select, so a later change by the player is left alone.
 */
export function useRuneImport(stage: PhaseGroup, champions: ChampionList, lang: Lang): RuneImport {
  const [status, setStatus] = useState<ImportStatus | null>(null);
  const lastKey = useRef<string | null>(null);
  const context = useRef({ champions, lang });
  context.current = { champions, lang };

  const run = useCallback((request: ImportRequest) => {
    const { champions: list, lang: language } = context.current;
    const champion = list.byKey(request.championKey);
    if (!champion) return;
    setStatus({ champion: champion.id, kind: "working", text: textOf(IMPORT_TEXTS.working, language) });
    void importBuild(
      { champion: champion.id, displayName: champion.name, role: request.role, runes: request.runes, spells: request.spells, page: request.page, spellKeys: request.spellKeys },
      language,
    ).then(setStatus);
  }, []);

  const selecting = stage === "select";
  useEffect(() => {
    if (!selecting) {
      lastKey.current = null;
      setStatus(null);
      return;
    }
    if (!inDesktop) return;
    let live = true;
    const pass = async () => {
      const settings = normaliseInGameSettings(readStored(KEYS.inGame));
      if (!settings.autoRunes && !settings.autoSpells) return;
      const raw = await champSelect().catch(() => null);
      if (!live || !raw || raw.myPickLocked !== true) return;
      const me = normaliseDraft(raw).me;
      if (!me || me.championKey <= 0 || !me.role) return;
      const key = `${me.championKey}|${me.role}`;
      // A champion the list does not know yet (still loading) is left for a
      // later pass, rather than remembered as imported.
      if (key === lastKey.current || !context.current.champions.byKey(me.championKey)) return;
      lastKey.current = key;
      run({ championKey: me.championKey, role: me.role, runes: settings.autoRunes, spells: settings.autoSpells });
    };
    void pass();
    const timer = setInterval(() => void pass(), AUTO_IMPORT_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [selecting, run]);

  return useMemo(() => ({ status, run }), [status, run]);
}

/** The update flow: running version, newest version, installable package. */
export { useUpdates } from "../views/updates/use-updates";

/**
 * The overlay settings the native side must know (enabled, key, captures,
 * screen check, Tab mode), pushed again at every start of the window.
 */
export function useOverlaySettingsPush(): void {
  useOverlaySettings();
}

