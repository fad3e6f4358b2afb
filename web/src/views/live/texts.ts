import type { TextPair } from "../../shared/texts";

export const L = {
  title: { fr: "En direct", en: "Live" },
  gameOver: { fr: "Partie terminée", en: "Game over" },
  gameOverText: {
    fr: "HALVO attend que Riot publie la partie, en général une à deux minutes après la fin. La revue s'ouvrira toute seule.",
    en: "HALVO is waiting for Riot to publish the game, usually one to two minutes after it ends. The review will open by itself.",
  },
  noGame: { fr: "Aucune partie en cours", en: "No game in progress" },
  noGameText: {
    fr: "Lance une partie : cet onglet s'ouvre tout seul pendant la sélection des champions, puis suit la partie.",
    en: "Start a game: this tab opens by itself during champion select, then follows the game.",
  },
  outsideApp: {
    fr: "Cet onglet suit le client League : il ne fonctionne que dans l'application HALVO pour PC.",
    en: "This tab follows the League client: it only works in the HALVO app for PC.",
  },
  inProgress: { fr: "Partie en cours", en: "Game in progress" },
  minutes: { fr: "{} min de jeu", en: "{} min played" },
  loadingScreen: { fr: "Écran de chargement", en: "Loading screen" },
  setUpOverlays: { fr: "Régler les overlays", en: "Set up the overlays" },
  lanes: { fr: "Voies face à face", en: "Lanes head to head" },
  items: { fr: "Objets", en: "Items" },
  kills: { fr: "Éliminations", en: "Kills" },
  laneGold: { fr: "{} or", en: "{} gold" },
  csLevel: { fr: "{} CS · niv. {}", en: "{} CS · lvl {}" },
  deduced: {
    fr: "Le jeu ne donne pas les postes dans ce mode : ils sont déduits des champions. Glisse une fiche sur la bonne voie si l'un est faux, la tienne comprise.",
    en: "The game gives no positions in this mode: they are deduced from the champions. Drag a card onto the right lane if one is wrong, yours included.",
  },
  dragHint: {
    fr: "Un joueur n'est pas à son poste ? Glisse sa fiche sur la bonne voie : build conseillé et cadrans du jeu suivent.",
    en: "A player isn't in their position? Drag their card onto the right lane: the advised build and the in-game panels follow.",
  },
  resetLanes: { fr: "Postes d'origine", en: "Original positions" },
  refresh: { fr: "Actualiser", en: "Refresh" },
  goldNote: {
    fr: "Écart calculé sur la valeur des objets portés, comme le tableau des scores du jeu.",
    en: "Gap computed on the value of the items carried, like the game's scoreboard.",
  },
  pace: { fr: "Ton rythme", en: "Your pace" },
  paceNoRank: { fr: "Le rythme se compare à ton rang, à un poste de la Faille.", en: "Your pace is compared with your rank, in a Rift position." },
  paceAgainst: { fr: "Face à la moyenne des joueurs {} à ton poste{}.", en: "Against the average of {} players in your position{}." },
  provisional: { fr: " (moyennes d'élo provisoires)", en: " (provisional rank averages)" },
  paceWaiting: { fr: "Le rythme s'affiche après 5 minutes de jeu.", en: "Your pace shows after 5 minutes of play." },
  versus: { fr: "/ {}", en: "/ {}" },
  players: { fr: "Les dix joueurs", en: "The ten players" },
  scouting: { fr: "Repérage des joueurs…", en: "Scouting the players…" },
  idle: { fr: "Riot ne montre pas encore la partie : nouvel essai dans 20 secondes.", en: "Riot doesn't show the game yet: trying again in 20 seconds." },
  myTeam: { fr: "Ton équipe", en: "Your team" },
  enemyTeam: { fr: "Équipe adverse", en: "Enemy team" },
  bot: { fr: "Robot", en: "Bot" },
  mastery: { fr: "{} pts de maîtrise", en: "{} mastery points" },
  onChampion: { fr: "{} V · {} D sur ce champion", en: "{} W · {} L on this champion" },
  weakAxis: { fr: "Axe le plus bas face à son rang : {} ({})", en: "Lowest axis against their rank: {} ({})" },
  winRate: { fr: "{} % · {} parties", en: "{}% · {} games" },
  unranked: { fr: "Non classé", en: "Unranked" },
} satisfies Record<string, TextPair>;

export const PACE_ROW_LABELS: Record<string, TextPair> = {
  csPerMin: { fr: "Sbires par minute", en: "Minions per minute" },
  killParticipation: { fr: "Participation aux éliminations", en: "Kill participation" },
  visionPerMin: { fr: "Vision par minute", en: "Vision per minute" },
  deathsPer10: { fr: "Morts par 10 minutes", en: "Deaths per 10 minutes" },
};
