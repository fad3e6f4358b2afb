// Texts of the main window's frame.
import type { PhaseGroup, TextPair } from "../shared/texts";

export const T = {
  minimise: { fr: "Réduire", en: "Minimise" },
  maximise: { fr: "Agrandir", en: "Maximise" },
  closeToTray: { fr: "Fermer dans la barre des tâches", en: "Close to the taskbar" },
  loading: { fr: "Chargement…", en: "Loading…" },
  notBuilt: { fr: "Cette partie de HALVO n'est pas encore construite.", en: "This part of HALVO isn't built yet." },
} satisfies Record<string, TextPair>;

const PHASE_TEXT: Record<PhaseGroup, TextPair> = {
  idle: { fr: "Client ouvert", en: "Client open" },
  lobby: { fr: "Dans le salon", en: "In the lobby" },
  select: { fr: "Sélection des champions", en: "Champion select" },
  game: { fr: "En partie", en: "In game" },
  after: { fr: "Fin de partie", en: "Game over" },
};

const LEAGUE_CLOSED: TextPair = { fr: "League fermé", en: "League closed" };

/** What the account chip says of the League client. */
export function phaseText(running: boolean, group: PhaseGroup): TextPair {
  return running ? PHASE_TEXT[group] : LEAGUE_CLOSED;
}
