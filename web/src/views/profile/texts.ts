// Texts of the profile view.
import type { TextPair } from "../../shared/texts";

export const T = {
  loadingProfile: { fr: "Chargement du profil…", en: "Loading the profile…" },
  unavailable: { fr: "Profil indisponible", en: "Profile unavailable" },
  onSite: { fr: "Sur le site", en: "On the site" },
  champions: { fr: "Champions", en: "Champions" },
  colChampion: { fr: "Champion", en: "Champion" },
  colGames: { fr: "Parties", en: "Games" },
  colWins: { fr: "Vict.", en: "Wins" },
  colKda: { fr: "KDA", en: "KDA" },
  colScore: { fr: "Note", en: "Score" },
  roles: { fr: "Rôles", en: "Roles" },
  roleGames: { fr: "{} partie{}", en: "{} game{}" },
  allModes: { fr: "Toutes", en: "All" },
  allRoles: { fr: "Tous les rôles", en: "All roles" },
  games: { fr: "{} parties", en: "{} games" },
  wins: { fr: "{} V", en: "{} W" },
  losses: { fr: "{} D", en: "{} L" },
  averageScore: { fr: "note moyenne", en: "average score" },
  noGameWithFilters: { fr: "Aucune partie avec ces filtres.", en: "No game with these filters." },
} satisfies Record<string, TextPair>;
