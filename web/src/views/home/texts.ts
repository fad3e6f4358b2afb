// Texts of the home view.
import type { TextPair } from "../../shared/texts";

export const T = {
  loadingProfile: { fr: "Chargement du profil…", en: "Loading the profile…" },
  firstRead: {
    fr: "La première lecture prend jusqu'à une minute : HALVO lit et note tes dernières parties classées.",
    en: "The first read takes up to a minute: HALVO reads and scores your latest ranked games.",
  },
  unavailable: { fr: "Profil indisponible", en: "Profile unavailable" },
  retry: { fr: "Réessayer", en: "Try again" },
  update: { fr: "Mettre à jour", en: "Update" },
  seeOnSite: { fr: "Voir sur le site", en: "See on the site" },
  averageScore: { fr: "Note HALVO moyenne", en: "Average HALVO score" },
  wins: { fr: "Victoires ({} parties)", en: "Wins ({} games)" },
  lastSession: { fr: "Dernière session {} : {} V {} D", en: "Last session {}: {} W {} L" },
  currentInstruction: { fr: "Consigne en cours", en: "Current instruction" },
  instructionCount: { fr: "{} / 3", en: "{} / 3" },
  pickInstructionHint: { fr: "Revois une mort pour en choisir une", en: "Review a death to pick one" },
  axisToWork: { fr: "Axe à travailler", en: "Axis to work on" },
  axisHint: { fr: "50 = moyenne de ton rang", en: "50 = your rank's average" },
  latestGames: { fr: "Dernières parties", en: "Latest games" },
  all: { fr: "Toutes", en: "All" },
  seeAll: { fr: "Tout voir", en: "See all" },
  noGameInQueue: { fr: "Aucune partie dans cette file.", en: "No game in this queue." },
  progress: { fr: "Ta progression", en: "Your progress" },
  progressLine: { fr: "Face aux joueurs {}{} · {} dernières parties", en: "Against {} players{} · last {} games" },
  deltaTitle: { fr: "Écart entre tes 10 dernières parties et les précédentes", en: "Gap between your last 10 games and the earlier ones" },
  instruction: { fr: "Ta consigne", en: "Your instruction" },
  followUp: { fr: "Suivi", en: "Follow-up" },
  pickOne: { fr: "Choisir", en: "Pick one" },
  noInstruction: {
    fr: "Aucune consigne en cours. Revois une de tes morts : HALVO en tire une consigne et la suit sur tes trois parties suivantes.",
    en: "No instruction yet. Review one of your deaths: HALVO turns it into an instruction and follows it over your next three games.",
  },
  champions: { fr: "Champions", en: "Champions" },
  championRecord: { fr: "{} V · {} D", en: "{} W · {} L" },
  none: { fr: "—", en: "—" },
} satisfies Record<string, TextPair>;

export const METRIC_LABELS = {
  csPerMin: { fr: "Sbires / min", en: "CS / min" },
  kp: { fr: "Participation", en: "Kill participation" },
  visionPerMin: { fr: "Vision / min", en: "Vision / min" },
  kda: { fr: "KDA", en: "KDA" },
  goldPerMin: { fr: "Or / min", en: "Gold / min" },
} satisfies Record<string, TextPair>;
