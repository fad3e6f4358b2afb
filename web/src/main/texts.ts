// Texts of the main window's frame.
import type { PhaseGroup, TextPair } from "../shared/texts";
import type { ViewId } from "./nav";

export const T = {
  minimise: { fr: "Réduire", en: "Minimise" },
  maximise: { fr: "Agrandir", en: "Maximise" },
  closeToTray: { fr: "Fermer dans la barre des tâches", en: "Close to the taskbar" },
  // Without a tray host the window could not come back: closing it quits.
  closeQuits: { fr: "Fermer et quitter HALVO", en: "Close and quit HALVO" },
  loading: { fr: "Chargement…", en: "Loading…" },
  notBuilt: { fr: "Cette partie de HALVO n'est pas encore construite.", en: "This part of HALVO isn't built yet." },
  back: { fr: "Précédent", en: "Back" },
  forward: { fr: "Suivant", en: "Forward" },
  search: { fr: "Rechercher", en: "Search" },
  settings: { fr: "Réglages", en: "Settings" },
  otherProfile: { fr: "Profil de {}", en: "{}'s profile" },
  backToMine: { fr: "Revenir à mon profil", en: "Back to my profile" },
  navigation: { fr: "Navigation", en: "Navigation" },
} satisfies Record<string, TextPair>;

/** The search shortcut as the title bar shows it. */
export const SEARCH_KEYS = "Ctrl K";

export const VIEW_LABELS: Record<Exclude<ViewId, "settings">, TextPair> = {
  home: { fr: "Accueil", en: "Home" },
  profile: { fr: "Profil", en: "Profile" },
  live: { fr: "En direct", en: "Live" },
  review: { fr: "Revue", en: "Review" },
  champions: { fr: "Champions", en: "Champions" },
  matchups: { fr: "Matchups", en: "Matchups" },
  clips: { fr: "Clips", en: "Clips" },
};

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
