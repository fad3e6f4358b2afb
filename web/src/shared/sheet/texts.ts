// Texts of the players sheet (its window and the overlay's scout widget).
import type { TextPair } from "../texts";
import type { TagId } from "./card-model";

export const T = {
  title: { fr: "Joueurs de la partie", en: "Players in this game" },
  draft: { fr: "Sélection", en: "Draft" },
  formsLoading: { fr: "Lecture des parties récentes…", en: "Reading recent games…" },
  showHide: { fr: "Afficher / masquer", en: "Show / hide" },
  ctrlX: { fr: "Ctrl + X", en: "Ctrl + X" },
  ctrlShiftX: { fr: "Ctrl + Maj + X", en: "Ctrl + Shift + X" },
  ctrlShiftP: { fr: "Ctrl + Maj + P", en: "Ctrl + Shift + P" },
  switchScreen: { fr: "Changer d'écran", en: "Switch screen" },
  secondScreen: { fr: "Second écran", en: "Second screen" },
  placement: { fr: "Placement", en: "Placement" },
  noRows: {
    fr: "Lecture des joueurs… Riot met parfois une minute à publier la partie.",
    en: "Reading players… Riot sometimes takes a minute to publish the game.",
  },
  duelTitle: { fr: "Taux de victoire de ton équipe dans ce duel, tous rangs", en: "Your team's win rate in this duel, all ranks" },
  defaultHint: {
    fr: "Indice HALVO : moyenne de ses parties des 7 derniers jours (50 = moyenne). 12 h et 7 j : victoires et défaites, toutes files. Au centre : taux de victoire de ton équipe dans chaque duel. Passe la souris sur un joueur pour voir ses dernières parties, sur un repère pour savoir ce qu'il veut dire.",
    en: "HALVO Index: average of their games over the last 7 days (50 = average). 12 h and 7 d: wins and losses, all queues. In the middle: your team's win rate in each duel. Hover a player to see their latest games, a tag to see what it means.",
  },
  deducedHint: {
    fr: "Le jeu ne donne pas les postes dans ce mode : ils sont déduits des champions. Glisse une carte sur la bonne voie si l'un est faux, la tienne comprise. Passe la souris sur un joueur pour voir ses dernières parties, sur un repère pour savoir ce qu'il veut dire.",
    en: "The game gives no positions in this mode: they are inferred from champions. Drag a card onto the right lane if one is wrong, yours included. Hover a player to see their latest games, a tag to see what it means.",
  },
  movableHint: {
    fr: "Un joueur n'est pas à son poste ? Glisse sa carte sur la bonne voie : duels, build conseillé et cadrans du jeu suivent. Passe la souris sur un joueur pour voir ses dernières parties, sur un repère pour savoir ce qu'il veut dire. Indice HALVO : moyenne de ses parties des 7 derniers jours (50 = moyenne).",
    en: "A player in the wrong position? Drag their card onto the right lane: duels, suggested build and in-game panels follow. Hover a player to see their latest games, a tag to see what it means. HALVO Index: average of their games over the last 7 days (50 = average).",
  },
  originalPositions: { fr: "Postes d'origine", en: "Original positions" },
  refresh: { fr: "Actualiser", en: "Refresh" },
  close: { fr: "Fermer", en: "Close" },
  closeTitle: { fr: "Fermer (Ctrl+X)", en: "Close (Ctrl+X)" },

  // player card
  bot: { fr: "Robot", en: "Bot" },
  hidden: { fr: "Joueur masqué", en: "Hidden player" },
  level: { fr: "Niveau {}", en: "Level {}" },
  watch: { fr: "À surveiller", en: "Watch out" },
  watchMain: {
    fr: "L'adversaire le plus dangereux d'après sa forme récente (Indice HALVO, victoires de la semaine et du jour, série en cours), sa maîtrise du champion et sa saison.",
    en: "The most dangerous opponent by recent form (HALVO Index, wins this week and today, current streak), champion mastery and season.",
  },
  watchSecond: {
    fr: "Le deuxième adversaire le plus dangereux, d'après sa forme récente, sa maîtrise du champion et sa saison.",
    en: "The second most dangerous opponent, by recent form, champion mastery and season.",
  },
  groupWith: {
    fr: "Groupe {} : joue avec {} (au moins deux parties ensemble cette semaine). Ils se coordonnent sans doute.",
    en: "Group {}: plays with {} (at least two games together this week). They probably coordinate.",
  },
  groupAlone: {
    fr: "Joue souvent avec un ou plusieurs joueurs de son équipe (au moins deux parties ensemble cette semaine).",
    en: "Often plays with one or more players of their team (at least two games together this week).",
  },
  reading: { fr: "Lecture…", en: "Reading…" },
  win: { fr: "victoire", en: "win" },
  loss: { fr: "défaite", en: "loss" },
  noGameWeek: { fr: "Aucune partie cette semaine", en: "No game this week" },
  kPoints: { fr: "{} k pts", en: "{} k pts" },
  games: { fr: "{} p.", en: "{} g." },
  rankReading: { fr: "Rang : lecture…", en: "Rank: reading…" },
  unranked: { fr: "Non classé", en: "Unranked" },
  onChampion: { fr: "Ce champion, 7 j : {} p. · {}", en: "This champion, 7 d: {} g. · {}" },
  kdaOne: { fr: " · KDA {}", en: " · KDA {}" },
  notPlayedOn: { fr: "Pas joué sur {} cette semaine", en: "Not played on {} this week" },
  thisChampion: { fr: "ce champion", en: "this champion" },
  ring12h: { fr: "12 h", en: "12 h" },
  ringIndex: { fr: "Indice", en: "Index" },
  ring7d: { fr: "7 jours", en: "7 days" },
  ringRole: { fr: "Poste", en: "Role" },
  mixed: { fr: "varié", en: "mixed" },
  // A count keeps its letter: the line may break only at the middle dot.
  record: { fr: "{}\u00a0V · {}\u00a0D", en: "{}\u00a0W · {}\u00a0L" },
  none: { fr: "aucune", en: "none" },
  halvoScore: { fr: "Note HALVO {}", en: "HALVO score {}" },
  halvoScoreTip: {
    fr: "Moyenne des {} parties classées de ce joueur déjà analysées par HALVO (50 = moyenne de son rang).",
    en: "Average of this player's {} ranked games already analysed by HALVO (50 = average of their rank).",
  },
  weak: { fr: "Faible :", en: "Weak:" },
  weakTip: {
    fr: "Son axe le plus faible dans les parties analysées par HALVO, sur 100 (50 = moyenne de son rang) : c'est là qu'il se fait le plus souvent dépasser.",
    en: "Their weakest axis in the games analysed by HALVO, out of 100 (50 = average of their rank): where they get outplayed most often.",
  },
  kda: { fr: "KDA {} / {} / {}", en: "KDA {} / {} / {}" },
  latest: { fr: "Dernières parties (7 jours)", en: "Latest games (7 days)" },
  victory: { fr: "Victoire", en: "Victory" },
  defeat: { fr: "Défaite", en: "Defeat" },
  cs: { fr: "{} CS", en: "{} CS" },
  gameIndex: { fr: "Indice HALVO de la partie", en: "HALVO Index of the game" },

  // side panel
  watched: { fr: "Ennemis à surveiller", en: "Enemies to watch" },
  readingOpponents: { fr: "Lecture de la forme des adversaires…", en: "Reading the opponents' form…" },
  opponent: { fr: "Adversaire", en: "Opponent" },
  biggest: { fr: "Le plus dangereux", en: "Biggest threat" },
  alsoWatch: { fr: "À surveiller aussi", en: "Also watch" },
  recentIndex: { fr: "Indice récent {}", en: "Recent index {}" },
  index: { fr: "Indice {}", en: "Index {}" },
  sevenDays: { fr: "7 jours", en: "7 days" },
  day: { fr: "24 h", en: "24 h" },
  colon: { fr: " : ", en: ": " },
  weekRecord: { fr: "{} V – {} D", en: "{}W – {}L" },
  streak: { fr: "{} victoires d'affilée", en: "{}-game win streak" },
  champSpecialist: { fr: "Spécialiste du champion", en: "Champion specialist" },
  champRegular: { fr: "Habitué du champion", en: "Champion regular" },
  season: { fr: "Saison {}", en: "Season {}" },
  yourBuild: { fr: "Ton build", en: "Your build" },
  teams: { fr: "Équipes", en: "Teams" },
  unknownChampion: { fr: "Champion inconnu.", en: "Unknown champion." },
  buildLoading: { fr: "Lecture du build…", en: "Reading the build…" },
  buildGames: { fr: "{} parties", en: "{} games" },
  modeBuild: { fr: "Build {} : le plus joué dans ce mode.", en: "{} build: the most played in this mode." },
  noModeBuild: {
    fr: "Pas encore assez de parties en {} pour ce champion : c'est son build de la Faille.",
    en: "Not enough {} games for this champion yet: this is its Rift build.",
  },
  start: { fr: "Départ", en: "Start" },
  itemsInOrder: { fr: "Objets, dans l'ordre", en: "Items, in order" },
  levels13: { fr: "Niveaux 1 à 3", en: "Levels 1 to 3" },
  skillPriority: { fr: "Ordre de montée", en: "Skill priority" },
  draftEstimate: { fr: "Estimation de la sélection", en: "Draft estimate" },
  myTeam: { fr: "Ton équipe", en: "Your team" },
  enemyTeam: { fr: "Équipe adverse", en: "Enemy team" },
  meanIndex: { fr: "Indice moyen", en: "Average index" },
  weekWins: { fr: "Victoires 7 j", en: "Wins 7 d" },
  inGroup: { fr: "en groupe", en: "in a group" },
  teamsNote: {
    fr: "Indice moyen : moyenne des Indices HALVO des joueurs lus. En groupe : joueurs vus ensemble au moins deux fois cette semaine.",
    en: "Average index: average HALVO Index of the players read. In a group: players seen together at least twice this week.",
  },
} satisfies Record<string, TextPair>;

/** Queue labels of the latest games, by queue id. */
const QUEUE_LABELS: ReadonlyArray<readonly [readonly number[], TextPair]> = [
  [[420], { fr: "Classée solo", en: "Ranked solo" }],
  [[440], { fr: "Classée flexible", en: "Ranked flex" }],
  [[400, 430], { fr: "Normale", en: "Normal" }],
  [[480, 490], { fr: "Partie rapide", en: "Quickplay" }],
  [[450], { fr: "ARAM", en: "ARAM" }],
  [[1700, 1710], { fr: "Arène", en: "Arena" }],
  [[900, 1900], { fr: "URF", en: "URF" }],
];
export const OTHER_MODE: TextPair = { fr: "Autre mode", en: "Other mode" };

export function queueLabel(queueId: number | null | undefined): TextPair {
  return QUEUE_LABELS.find(([ids]) => queueId != null && ids.includes(queueId))?.[1] ?? OTHER_MODE;
}

/** Label and tip of each card tag; "{}" takes the champion's name or the count, then the threshold. */
export const TAG_TEXTS: Readonly<Record<TagId, { label: TextPair; tip: TextPair }>> = {
  specialist: {
    label: { fr: "Spécialiste {}", en: "{} specialist" },
    tip: {
      fr: "Joue beaucoup {} : au moins {} 000 points de maîtrise, ou 70 % de ses parties de la semaine dessus. Il connaît ses limites et ses duels.",
      en: "Plays {} a lot: at least {},000 mastery points, or 70% of their games this week on it. Knows its limits and matchups.",
    },
  },
  "new-champion": {
    label: { fr: "Découvre {}", en: "New to {}" },
    tip: { fr: "Moins de {} 000 points de maîtrise sur {} : il le joue à peine.", en: "Under {},000 mastery points on {}: barely plays it." },
  },
  "off-role": {
    label: { fr: "Hors de son poste ?", en: "Off-role?" },
    tip: {
      fr: "Son poste habituel cette semaine (60 % de ses parties ou plus) n'est pas celui-ci. À vérifier : le poste de la partie est parfois déduit du champion.",
      en: "Their usual position this week (60% of their games or more) is not this one. Worth checking: the game's position is sometimes inferred from the champion.",
    },
  },
  "win-streak": {
    label: { fr: "{} victoires de suite", en: "{}-game win streak" },
    tip: { fr: "A gagné ses {} dernières parties : en confiance.", en: "Won their last {} games: confident." },
  },
  "loss-streak": {
    label: { fr: "{} défaites de suite", en: "{}-game loss streak" },
    tip: { fr: "A perdu ses {} dernières parties : peut jouer crispé.", en: "Lost their last {} games: may play tense." },
  },
  damage: {
    label: { fr: "Gros dégâts", en: "High damage" },
    tip: { fr: "Inflige en moyenne {} % ou plus des dégâts de son équipe cette semaine.", en: "Deals {}% or more of their team's damage on average this week." },
  },
  vision: {
    label: { fr: "Bonne vision", en: "Good vision" },
    tip: {
      fr: "Score de vision par minute au-dessus du repère de son poste : ses balises couvrent la carte.",
      en: "Vision score per minute above their position's mark: their wards cover the map.",
    },
  },
  towers: {
    label: { fr: "Pousse les tours", en: "Takes towers" },
    tip: { fr: "Plus de {} dégâts aux bâtiments par minute en moyenne : il vise les tours.", en: "Over {} building damage per minute on average: goes for towers." },
  },
  "new-account": {
    label: { fr: "Compte récent", en: "New account" },
    tip: {
      fr: "Compte sous le niveau {} : débutant, ou second compte d'un joueur plus fort.",
      en: "Account under level {}: a beginner, or a stronger player's second account.",
    },
  },
};
