// Texts of champion select and its rune card.
import type { TextPair } from "../../shared/texts";
import type { SelfTagId } from "./self-summary";

export const C = {
  title: { fr: "Sélection des champions", en: "Champion select" },
  reading: { fr: "Lecture de la sélection…", en: "Reading champion select…" },
  refresh: { fr: "Actualiser", en: "Refresh" },
  inferred: {
    fr: "Ton poste : {}, déduit de ton champion. Si ce n'est pas le bon, glisse ta fiche sur ta voie.",
    en: "Your position: {}, deduced from your champion. If it's wrong, drag your card onto your lane.",
  },
  declared: { fr: "Ton poste : {}", en: "Your position: {}" },
  noPosition: {
    fr: "Pas de poste attribué dans ce mode : choisis un champion, HALVO déduira ton poste.",
    en: "No assigned position in this mode: pick a champion and HALVO will deduce your position.",
  },
  estimate: { fr: "Sélection", en: "Draft" },

  // self panel
  lp: { fr: "· {} LP", en: "· {} LP" },
  season: { fr: "Saison", en: "Season" },
  games: { fr: "{} parties", en: "{} games" },
  winLoss: { fr: "{} V – {} D", en: "{} W – {} L" },
  mastery: { fr: "Maîtrise {} · {} pts", en: "Mastery {} · {} pts" },
  noMastery: { fr: "Maîtrise : pas de points lus", en: "Mastery: no points read" },
  youOn: { fr: "Toi sur {}", en: "You on {}" },
  scoreOn: { fr: "Note HALVO sur {}", en: "HALVO score on {}" },
  yourAverage: { fr: "ta moyenne : {}", en: "your average: {}" },
  averageScore: { fr: "Note HALVO moyenne", en: "Average HALVO score" },
  atRole: { fr: "En {}", en: "As {}" },
  hours12: { fr: "12 dernières heures", en: "Last 12 hours" },
  week: { fr: "7 derniers jours", en: "Last 7 days" },
  lastGames: { fr: "{} dernières parties", en: "Last {} games" },
  poolAt: { fr: "Tes champions en {}, parties récentes", en: "Your champions as {}, recent games" },
  pool: { fr: "Tes champions, parties récentes", en: "Your champions, recent games" },

  // lanes
  lanes: { fr: "Les voies", en: "Lanes" },
  you: { fr: "Toi", en: "You" },
  ally: { fr: "Allié {}", en: "Ally {}" },
  tier: { fr: "Tier {}", en: "Tier {}" },
  offRole: { fr: "hors poste", en: "off-role" },
  offRoleTitle: { fr: "Moins de 15 % de ses parties à ce poste.", en: "Under 15% of its games in this position." },
  offTierList: { fr: "hors tier list à ce poste", en: "not in this position's tier list" },
  duo: { fr: "Duo", en: "Duo" },
  beatIt: { fr: "le battent", en: "beat it" },
  allPositions: { fr: "tous postes", en: "all positions" },
  lanesExplained: {
    fr: "Au centre, le taux de victoire de ton équipe dans chaque duel de voie. Une fiche mal placée ? Glisse-la sur sa voie.",
    en: "In the centre, your team's win rate in each lane duel. A card in the wrong place? Drag it onto its lane.",
  },
  banned: { fr: "Bannis", en: "Banned" },
  originalLanes: { fr: "Postes d'origine", en: "Original positions" },

  // champion card
  standing: { fr: "Tier {} · {} % de victoires · {}e sur {} en {}", en: "Tier {} · {}% win rate · #{} of {} as {}" },
  mainPosition: {
    fr: "Trop peu joué en {} pour figurer dans la tier list de ce poste{}. À son poste habituel, {} : tier {}, {} % de victoires.",
    en: "Too rarely played as {} to be in this position's tier list{}. At its usual position, {}: tier {}, {}% win rate.",
  },
  gamesSeen: { fr: " ({} parties vues)", en: " ({} games seen)" },
  notEnough: { fr: "Pas assez de parties mesurées à ce poste.", en: "Not enough games measured at this position." },
  noLanes: {
    fr: "Sans poste attribué, les affrontements par voie ne s'appliquent pas.",
    en: "Without an assigned position, lane matchups don't apply.",
  },
  versus: { fr: "Contre ton adversaire de voie", en: "Against your lane opponent" },
  tooFew: { fr: "{} partie{} : trop peu pour conclure", en: "{} game{}: too few to conclude" },
  versusGames: { fr: "{} parties · ± {} pts", en: "{} games · ± {} pts" },
  strong: { fr: "Affrontements favorables", en: "Favourable matchups" },
  weak: { fr: "Affrontements difficiles", en: "Difficult matchups" },

  // right column
  pickChampion: { fr: "Choisis ton champion", en: "Pick your champion" },
  pickChampionText: {
    fr: "Survole ou verrouille un champion : ses meilleures runes, son build et ses affrontements s'affichent ici.",
    en: "Hover or lock in a champion: its best runes, its build and its matchups show here.",
  },
  counterTitle: { fr: "Contre {}", en: "Against {}" },
  youPlayed: { fr: " · toi : {}", en: " · you: {}" },

  // builds card
  builds: { fr: "Builds", en: "Builds" },
  starts: { fr: "Départ", en: "Starting items" },
  skills: { fr: "Sorts", en: "Skills" },
  popular: { fr: "Les plus joués", en: "Most played" },
  mostPlayed: { fr: "Le plus joué", en: "Most played" },
  variant: { fr: "Variante {}", en: "Variant {}" },
  otpBuilds: { fr: "Builds des OTP Maître+", en: "Master+ OTP builds" },
  theirRunes: { fr: "Ses runes", en: "Their runes" },
  runesTaken: { fr: "Runes prises", en: "Runes taken" },
  buildFallback: {
    fr: "Pas de build mesuré à ce poste : ce sont ceux de son poste principal.",
    en: "No build measured at this position: these are its main position's.",
  },
} satisfies Record<string, TextPair>;

export const R = {
  best: { fr: "Meilleures runes pour {}", en: "Best runes for {}" },
  yours: { fr: "Tes runes pour {}", en: "Your runes for {}" },
  original: { fr: "Page d'origine", en: "Original page" },
  readingBuild: { fr: "Lecture du build…", en: "Reading the build…" },
  mostPlayedPage: { fr: "La plus jouée", en: "Most played" },
  page: { fr: "Page {}", en: "Page {}" },
  pageDetail: { fr: "{} · {} parties", en: "{} · {} games" },
  otp: { fr: "OTP", en: "OTP" },
  specialist: { fr: "Spécialiste", en: "Specialist" },
  specialistNote: {
    fr: "Rune clé et arbre secondaire de sa dernière partie vue ; runes mineures et fragments repris de la page la plus jouée avec cette rune clé.",
    en: "Keystone and secondary tree from their last game seen; minor runes and shards taken from the most played page with that keystone.",
  },
  modeBuild: { fr: "Build {} : le plus joué dans ce mode.", en: "{} build: the most played in this mode." },
  modeMissing: {
    fr: "Pas encore assez de parties en {} pour ce champion : c'est son build de la Faille.",
    en: "Not enough games in {} for this champion yet: this is its Rift build.",
  },
  use: { fr: "Utiliser ces runes", en: "Use these runes" },
  importNote: {
    fr: "L'import met à jour la page «\u00a0HALVO\u00a0» du client ; sans page libre, il remplace la page active.",
    en: "The import updates the client's “HALVO” page; without a free page, it replaces the active page.",
  },
  autoImport: { fr: "Import automatique", en: "Automatic import" },
  alsoSpells: { fr: "Importer aussi les sorts", en: "Also import spells" },
  editorLine: {
    fr: "Clique une rune, un fragment ou un arbre pour le changer avant l'import.",
    en: "Click a rune, a shard or a tree to change it before importing.",
  },
} satisfies Record<string, TextPair>;

export const TAGS: Record<SelfTagId, { label: TextPair; hint: TextPair }> = {
  specialist: {
    label: { fr: "Spécialiste {}", en: "{} specialist" },
    hint: {
      fr: "Tu joues beaucoup {} : au moins {} 000 points de maîtrise, ou {} % de tes parties récentes dessus.",
      en: "You play {} a lot: at least {},000 mastery points, or {}% of your recent games on it.",
    },
  },
  comfortable: {
    label: { fr: "À l'aise sur {}", en: "Comfortable on {}" },
    hint: {
      fr: "Au moins 5 parties récentes sur {}, avec 55 % de victoires ou plus.",
      en: "At least 5 recent games on {}, with a 55% win rate or more.",
    },
  },
  "new-champion": {
    label: { fr: "Tu découvres {}", en: "New to {}" },
    hint: {
      fr: "Aucune partie récente sur {} et moins de {} 000 points de maîtrise : prends le temps de relire ses sorts.",
      en: "No recent game on {} and under {},000 mastery points: take the time to read its abilities again.",
    },
  },
  "off-role": {
    label: { fr: "Hors de ton poste", en: "Off-role" },
    hint: {
      fr: "Ton poste habituel ({} % de tes parties récentes ou plus) n'est pas celui-ci.",
      en: "Your usual position ({}% of your recent games or more) isn't this one.",
    },
  },
  "win-streak": {
    label: { fr: "{} victoires de suite", en: "{}-game win streak" },
    hint: { fr: "Tu as gagné tes {} dernières parties.", en: "You won your last {} games." },
  },
  "loss-streak": {
    label: { fr: "{} défaites de suite", en: "{}-game loss streak" },
    hint: { fr: "Tu as perdu tes {} dernières parties : une pause peut aider.", en: "You lost your last {} games: a break may help." },
  },
  "strong-axis": {
    label: { fr: "Fort : {} {}", en: "Strong: {} {}" },
    hint: {
      fr: "Ton meilleur axe dans tes parties récentes, sur 100 : 50 est la moyenne des joueurs de ton rang à ton poste, 60 ou plus est un point fort.",
      en: "Your best axis in your recent games, out of 100: 50 is the average of players of your rank at your position, 60 or more is a strength.",
    },
  },
  "weak-axis": {
    label: { fr: "À surveiller : {} {}", en: "Watch: {} {}" },
    hint: {
      fr: "Ton axe le plus faible dans tes parties récentes, sur 100 : 50 est la moyenne des joueurs de ton rang à ton poste, 40 ou moins est à travailler.",
      en: "Your weakest axis in your recent games, out of 100: 50 is the average of players of your rank at your position, 40 or less needs work.",
    },
  },
};
