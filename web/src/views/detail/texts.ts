// Texts of the game detail panel, also used by the champion page for the
// skill order and the runes.
import type { TextPair } from "../../shared/texts";

export const T = {
  reading: { fr: "Lecture de la partie…", en: "Reading the game…" },
  noDetail: { fr: "Le détail de cette partie n'est pas disponible.", en: "This game's detail isn't available." },
  reviewDeaths: { fr: "Revoir mes morts", en: "Review my deaths" },
  tabScores: { fr: "Tableau des scores", en: "Scoreboard" },
  tabAnalysis: { fr: "Analyse", en: "Analysis" },
  tabGold: { fr: "Avance", en: "Lead" },
  tabBuild: { fr: "Build", en: "Build" },
  // scoreboard
  victory: { fr: "Victoire", en: "Victory" },
  defeat: { fr: "Défaite", en: "Defeat" },
  blueSide: { fr: "Côté bleu", en: "Blue side" },
  redSide: { fr: "Côté rouge", en: "Red side" },
  kills: { fr: "éliminations", en: "kills" },
  gold: { fr: "or", en: "gold" },
  kdaRatio: { fr: "{} KDA", en: "{} KDA" },
  perMin: { fr: "{}/min", en: "{}/min" },
  visionScore: { fr: "Score de vision", en: "Vision score" },
  // analysis
  damageToChampions: { fr: "Dégâts aux champions", en: "Damage to champions" },
  inGame: { fr: "{} de la partie", en: "{} in the game" },
  goldEarned: { fr: "Or gagné", en: "Gold earned" },
  goldVs: { fr: "{}{} face à {}", en: "{}{} vs {}" },
  killParticipation: { fr: "Participation", en: "Kill participation" },
  killsOf: { fr: "{} éliminations sur {}", en: "{} of {} kills" },
  vision: { fr: "Vision", en: "Vision" },
  you: { fr: "Toi", en: "You" },
  laneDuel: { fr: "Duel de voie", en: "Lane duel" },
  statKills: { fr: "Éliminations", en: "Kills" },
  statDeaths: { fr: "Morts", en: "Deaths" },
  statDamage: { fr: "Dégâts", en: "Damage" },
  statGold: { fr: "Or", en: "Gold" },
  statCs: { fr: "Sbires", en: "CS" },
  yourTeam: { fr: "Ton équipe", en: "Your team" },
  enemyTeam: { fr: "Équipe adverse", en: "Enemy team" },
  yourAxes: { fr: "Tes axes face aux joueurs de ton rang", en: "Your axes against players of your rank" },
  rankAverage: { fr: "(50 = moyenne du rang)", en: "(50 = rank average)" },
  // lead
  seriesGold: { fr: "Or", en: "Gold" },
  seriesXp: { fr: "Expérience", en: "Experience" },
  seriesCs: { fr: "Sbires", en: "CS" },
  noCurves: { fr: "Les courbes de cette partie ne sont pas disponibles.", en: "This game's curves aren't available." },
  endOfGame: { fr: "Fin de partie, ton équipe :", en: "End of game, your team:" },
  // build
  purchaseOrder: { fr: "Ordre d'achat", en: "Purchase order" },
  skillOrder: { fr: "Ordre des compétences", en: "Skill order" },
  runes: { fr: "Runes", en: "Runes" },
  none: { fr: "—", en: "—" },
} satisfies Record<string, TextPair>;
