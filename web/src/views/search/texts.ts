// Texts of the search palette.
import type { TextPair } from "../../shared/texts";

export const T = {
  placeholder: { fr: "Rechercher un joueur (Nom#TAG) ou un champion…", en: "Search a player (Name#TAG) or a champion…" },
  escape: { fr: "Échap", en: "Esc" },
  players: { fr: "Joueurs", en: "Players" },
  openProfile: { fr: "Ouvrir le profil de {}", en: "Open {}'s profile" },
  recent: { fr: "Recherches récentes", en: "Recent searches" },
  champions: { fr: "Champions", en: "Champions" },
  removeTitle: { fr: "Retirer de l'historique", en: "Remove from history" },
  removeLabel: { fr: "Retirer {} de l'historique", en: "Remove {} from history" },
  noResult: { fr: "Aucun résultat.", en: "No result." },
  hint: {
    fr: "Tape un Riot ID (Nom#TAG) pour ouvrir un profil. Les profils consultés s'afficheront ici.",
    en: "Type a Riot ID (Name#TAG) to open a profile. Profiles you visit will show up here.",
  },
  navigate: { fr: "naviguer", en: "navigate" },
  open: { fr: "ouvrir", en: "open" },
  anywhere: { fr: "partout", en: "anywhere" },
} satisfies Record<string, TextPair>;
