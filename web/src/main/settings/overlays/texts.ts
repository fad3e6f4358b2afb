// Texts of the overlay settings view.
import type { PaceMeasure } from "../../../shared/live/pace";
import type { WidgetId } from "../../../shared/overlay-settings";
import type { TextPair } from "../../../shared/texts";

export const T = {
  title: { fr: "Overlays", en: "Overlays" },
  subtitle: {
    fr: "Des cadrans posés sur le jeu et sur l'écran de chargement. Glisse-les sur le plan, choisis-en un pour le régler ; pendant la sélection des champions, c'est la fenêtre de HALVO qui s'adapte.",
    en: "Panels laid over the game and over the loading screen. Drag them on the plan, pick one to set it up; during champion select, the HALVO window adapts instead.",
  },
  resetAll: { fr: "Tout réinitialiser", en: "Reset all" },
  tryOnScreen: { fr: "Essayer sur l'écran", en: "Try on screen" },
  onScreen: { fr: "Sur ton écran…", en: "On your screen…" },
  master: { fr: "Overlays", en: "Overlays" },
  masterOn: {
    fr: "Affichés sur le jeu et sur l'écran de chargement, tant que le jeu se voit à l'écran.",
    en: "Shown over the game and the loading screen, as long as the game is on screen.",
  },
  masterOff: { fr: "Désactivés : rien ne s'affiche.", en: "Off: nothing is shown." },
  inGame: { fr: "En jeu", en: "In game" },
  loadingScreen: { fr: "Écran de chargement", en: "Loading screen" },
  enabledCount: { fr: "{} sur {} activés", en: "{} of {} on" },
  score: { fr: "Scores", en: "Score" },
  spellsItems: { fr: "Sorts et objets", en: "Spells and items" },
  chat: { fr: "Discussion", en: "Chat" },
  minimap: { fr: "Mini-carte", en: "Minimap" },
  overlaysOff: { fr: "Overlays désactivés", en: "Overlays off" },
  previewGame: {
    fr: "Aperçu : ton rythme et ton champion viennent de ta dernière partie ; les objectifs, l'or par voie, les compétences et les timers sont des valeurs d'exemple.",
    en: "Preview: your pace and champion come from your last game; objectives, lane gold, skills and timers are example values.",
  },
  previewLoading: { fr: "Aperçu : ta propre carte ; en partie, chaque joueur a la sienne.", en: "Preview: your own card; in a game, every player has theirs." },
  whenShows: { fr: "Quand il s'affiche", en: "When it shows" },
  always: { fr: "Toute la partie", en: "Whole game" },
  withTab: { fr: "Avec Tab", en: "With Tab" },
  onKey: { fr: "Sur {}", en: "On {}" },
  size: { fr: "Taille", en: "Size" },
  compareWith: { fr: "Comparer à", en: "Compare with" },
  compareHint: { fr: "La moyenne de ton rang, ou celle du rang visé.", en: "The average of your rank, or of the rank you aim for." },
  myRank: { fr: "Mon rang", en: "My rank" },
  rankAbove: { fr: "Rang au-dessus", en: "Rank above" },
  indicator: { fr: "Indicateur", en: "Indicator" },
  indicatorHint: {
    fr: "La courbe de chaque valeur depuis le début de la partie, ou son sens sur deux minutes.",
    en: "Each value's curve since the start of the game, or its direction over two minutes.",
  },
  curve: { fr: "Courbe", en: "Curve" },
  arrow: { fr: "Flèche", en: "Arrow" },
  header: { fr: "En-tête", en: "Header" },
  headerHint: { fr: "L'emblème HALVO et le rang de comparaison.", en: "The HALVO emblem and the comparison rank." },
  lines: { fr: "Lignes", en: "Lines" },
  dragToReorder: { fr: "glisse pour réordonner", en: "drag to reorder" },
  timers: { fr: "Timers", en: "Timers" },
  soon: { fr: "Bientôt (90 s)", en: "Soon (90 s)" },
  all: { fr: "Tous", en: "All" },
  colour: { fr: "Couleur", en: "Colour" },
  mint: { fr: "Menthe", en: "Mint" },
  white: { fr: "Blanc", en: "White" },
  pink: { fr: "Rose", en: "Pink" },
  followGame: { fr: "Suivre les réglages du jeu", en: "Follow the game settings" },
  minimapHud: { fr: "Mini-carte du jeu : taille {} %, {}.", en: "Game minimap: size {}%, {}." },
  left: { fr: "à gauche", en: "left" },
  right: { fr: "à droite", en: "right" },
  noHud: { fr: "Réglages du jeu introuvables : règle la mini-carte ici.", en: "Game settings not found: set the minimap here." },
  side: { fr: "Côté", en: "Side" },
  sideLeft: { fr: "Gauche", en: "Left" },
  sideRight: { fr: "Droite", en: "Right" },
  minimapSize: { fr: "Taille de la mini-carte", en: "Minimap size" },
  snapHud: { fr: "Caler sur le HUD du jeu", en: "Snap to the game HUD" },
  snapSkillHint: {
    fr: "Le repère se pose sur ta barre de compétences, à la taille de ton HUD. Déplace-le pour le placer toi-même.",
    en: "The marker sits on your ability bar, at your HUD's size. Move it to place it yourself.",
  },
  snapGoldHint: {
    fr: "Les écarts se posent sur les lignes du tableau des scores, à la taille de ton HUD. Déplace le cadran pour l'ajuster toi-même.",
    en: "The gaps sit on the scoreboard's rows, at your HUD's size. Move the panel to adjust it yourself.",
  },
  rowSpacing: { fr: "Écart des lignes", en: "Row spacing" },
  putBack: { fr: "Remettre à sa place", en: "Put back in place" },
  allOverlays: { fr: "Tous les overlays", en: "All overlays" },
  opacity: { fr: "Opacité du fond", en: "Background opacity" },
  opacityHint: { fr: "Plus bas, le jeu se voit à travers les cadrans.", en: "Lower, the game shows through the panels." },
  magnet: { fr: "Magnétisme au déplacement", en: "Snap while moving" },
  magnetHint: {
    fr: "Sur le plan, les cadrans se collent aux bords de l'écran, aux axes centraux et aux autres cadrans. Alt pour les poser librement.",
    en: "On the plan, panels stick to the screen's edges, its central axes and the other panels. Hold Alt to place them freely.",
  },
  yield: { fr: "Laisser la place au tableau des scores", en: "Make way for the scoreboard" },
  yieldHint: {
    fr: "Tableau des scores ouvert, les cadrans «\u00a0toute la partie\u00a0» s'effacent ; ceux «\u00a0avec Tab\u00a0» apparaissent.",
    en: "With the scoreboard open, “whole game” panels step aside; “with Tab” ones appear.",
  },
  scoreboardGold: { fr: "Or du tableau des scores", en: "Scoreboard gold" },
  screenCheck: { fr: "Recaler l'or d'après l'écran", en: "Resync gold from the screen" },
  screenCheckHint: {
    fr: "Quand Tab ouvre et ferme le tableau (bascule), HALVO compte tes pressions. Pour ne jamais se tromper, il regarde aussi à l'écran une bande de quelques lignes de pixels, là où se trouve le bord doré du tableau : s'il est là, l'or s'affiche ; sinon, il se cache. Ces pixels ne sont ni gardés ni envoyés, et rien n'est lu dans le jeu lui-même. Sans effet si les overlays sont montrés dans les captures.",
    en: "When Tab opens and closes the scoreboard (toggle), HALVO counts your presses. To never get it wrong, it also looks at a band of a few pixel rows on screen, where the scoreboard's golden edge sits: if it is there, gold shows; otherwise it hides. These pixels are neither kept nor sent, and nothing is read from the game itself. No effect when overlays are shown in captures.",
  },
  screenshots: { fr: "Captures d'écran", en: "Screenshots" },
  inCaptures: { fr: "Montrer les overlays dans les captures", en: "Show overlays in screenshots" },
  inCapturesHint: {
    fr: "Sous Linux, rien ne peut cacher les overlays de HALVO aux captures d'écran et aux partages d'écran : ils y apparaissent toujours. Tes clips, eux, filment l'image du jeu seule. Cocher cette case dit à HALVO que les overlays sont visibles dans les captures : il cesse alors de vérifier l'or à l'écran. Pris en compte au prochain lancement de HALVO.",
    en: "On Linux, nothing can hide HALVO's overlays from screenshots and screen sharing: they always appear there. Your clips record the game's own picture alone. Ticking this tells HALVO that the overlays are visible in captures: it then stops checking gold on screen. Applied at HALVO's next start.",
  },
  scoreboardOpens: { fr: "Ouverture du tableau des scores", en: "How the scoreboard opens" },
  likeGame: { fr: "Comme le jeu", en: "Like the game" },
  hold: { fr: "Maintenir", en: "Hold" },
  toggle: { fr: "Bascule", en: "Toggle" },
  scoreboardGeneric: {
    fr: "Tab maintenue, ou une pression pour l'ouvrir et une autre pour le fermer : les cadrans «\u00a0avec Tab\u00a0» suivent ce réglage.",
    en: "Tab held, or one press to open it and another to close it: “with Tab” panels follow this setting.",
  },
  scoreboardFromGame: {
    fr: "D'après les raccourcis de ton jeu : {}. Les cadrans «\u00a0avec Tab\u00a0» restent affichés tant que le tableau est ouvert.",
    en: "From your game's shortcuts: {}. “With Tab” panels stay shown while the scoreboard is open.",
  },
  togglePress: { fr: "une pression l'ouvre, la suivante le ferme", en: "one press opens it, the next closes it" },
  tabHeld: { fr: "Tab maintenue", en: "Tab held" },
  overlayKey: { fr: "Touche «\u00a0sur une touche\u00a0»", en: "“On a key” key" },
  overlayKeyHint: {
    fr: "Les cadrans réglés «\u00a0sur une touche\u00a0» s'affichent tant qu'elle est enfoncée. Elle n'est ni bloquée ni détournée : le jeu la reçoit normalement.",
    en: "Panels set to “on a key” show while it is held. It is neither blocked nor diverted: the game receives it as usual.",
  },
  pressKey: { fr: "Appuie sur une touche…", en: "Press a key…" },
  moveHide: { fr: "Déplacer ou masquer en jeu", en: "Move or hide in game" },
  moveHideHint: {
    fr: "En partie, passe la souris sur un cadran : une poignée apparaît au-dessus, pour le glisser, changer sa taille ou le masquer. Les clics sur le cadran lui-même vont toujours au jeu. Ctrl+Maj+P ouvre le mode placement, où tous les cadrans se règlent d'un coup, y compris ceux calés sur le HUD et ceux que tu as masqués.",
    en: "In a game, hover a panel: a handle appears above it, to drag it, resize it or hide it. Clicks on the panel itself always go to the game. Ctrl+Shift+P opens placement mode, where every panel is set at once, including those snapped to the HUD and those you hid.",
  },
  ctrlShiftP: { fr: "Ctrl + Maj + P", en: "Ctrl + Shift + P" },
  playerSheet: { fr: "Fiche des joueurs", en: "Player sheet" },
  playerSheetHint: {
    fr: "En partie, affiche et masque la fiche des dix joueurs, là où elle était : sur ton second écran par défaut, sinon sur le jeu. La souris y est libre : survole un repère pour savoir ce qu'il veut dire, glisse une carte sur une autre voie pour corriger un poste.",
    en: "In a game, shows and hides the sheet of the ten players where it was: on your second screen by default, otherwise over the game. The mouse is free there: hover a tag to see what it means, drag a card onto another lane to correct a position.",
  },
  ctrlX: { fr: "Ctrl + X", en: "Ctrl + X" },
  moveSheet: { fr: "Changer la fiche d'écran", en: "Move the sheet to the other screen" },
  moveSheetHint: {
    fr: "En partie, fait passer la fiche des joueurs du second écran au jeu, et inversement. C'est la même fenêtre : rien ne se recharge. Sans second écran, elle reste sur le jeu.",
    en: "In a game, moves the player sheet from the second screen to the game, and back. It is the same window: nothing reloads. Without a second screen, it stays on the game.",
  },
  ctrlShiftX: { fr: "Ctrl + Maj + X", en: "Ctrl + Shift + X" },
  closing: {
    fr: "Les cadrans ne montrent que ce que tu vois déjà dans le jeu, ce que le jeu affiche lui-même ou ce que tu as choisi : aucun délai de sort adverse, aucune alerte, comme Riot l'exige. En jeu, ils s'affichent en mode «\u00a0Fenêtré sans bordure\u00a0».",
    en: "Panels only show what you already see in the game, what the game itself displays or what you chose: no enemy spell cooldowns, no alerts, as Riot requires. In a game, they show in “Borderless window” mode.",
  },
} satisfies Record<string, TextPair>;

/** Each widget's hint in the widget panel. */
export const WIDGET_HINTS: Record<WidgetId, TextPair> = {
  pace: {
    fr: "Tes sbires, ton or, ta participation, ton KDA, ta vision et tes morts face à la moyenne de ton rang à ton poste, et tes écarts de sbires et de niveau face à ton adversaire de voie. Les sbires sont approchés (≈) : le jeu ne les publie que par paliers de dix.",
    en: "Your CS, gold, kill share, KDA, vision and deaths against the average of your rank at your position, and your CS and level gaps against your lane opponent. CS are approximate (≈): the game only publishes them in steps of ten.",
  },
  objectives: {
    fr: "Le retour du dragon et du Nashor après leur mort, et ce que chaque équipe a pris (dragons, larves, Héraut, Nashor), d'après le fil public de la partie.",
    en: "The return of the dragon and Baron after they die, and what each team took (dragons, grubs, Herald, Baron), from the game's public feed.",
  },
  shop: {
    fr: "Les objets de départ, puis le prochain objet du build le plus joué : ce que ton or achète tout de suite, et ce qu'il manque pour le finir.",
    en: "The starting items, then the next item of the most played build: what your gold buys right now, and what is missing to finish it.",
  },
  skill: {
    fr: "Quand un point de compétence attend : la compétence que l'ordre du build améliore ensuite. Il disparaît une fois le point dépensé ; améliore ce que tu veux.",
    en: "When a skill point is waiting: the skill the build's order levels next. It goes once the point is spent; level whatever you like.",
  },
  gold: {
    fr: "Tableau des scores ouvert : l'or de chaque équipe et l'écart de chaque voie, au milieu du tableau des scores. C'est la valeur des objets achetés : le jeu ne donne pas l'or en poche des autres joueurs, donc le chiffre ne bouge qu'à chaque achat.",
    en: "With the scoreboard open: each team's gold and each lane's gap, in the middle of the scoreboard. It is the value of bought items: the game does not give other players' gold in hand, so the figure only moves with each purchase.",
  },
  minimap: {
    fr: "Sur la mini-carte, à chaque inhibiteur détruit : le temps avant son retour, bordé de la couleur de son équipe. Le jeu y affiche déjà les autres apparitions.",
    en: "On the minimap, for each destroyed inhibitor: the time before it returns, framed in its team's colour. The game already shows the other spawns there.",
  },
  goal: {
    fr: "La consigne que tu as choisie dans la revue d'une partie, sous les yeux pendant tes trois parties suivantes.",
    en: "The instruction you chose in a game review, in front of you for your next three games.",
  },
  scout: {
    fr: "En partie, Ctrl+X affiche et masque la fiche des dix joueurs : sur ton second écran si tu en as un, sinon sur le jeu. Ctrl+Maj+X la fait changer d'écran. Voie par voie : rang, taux de victoire de la saison, maîtrise du champion, note HALVO et axe faible des joueurs déjà analysés, et le taux de victoire de chaque duel de voie.",
    en: "In a game, Ctrl+X shows and hides the sheet of the ten players: on your second screen if you have one, otherwise over the game. Ctrl+Shift+X moves it to the other screen. Lane by lane: rank, season win rate, champion mastery, HALVO score and weak axis of players already analysed, and the win rate of each lane duel.",
  },
  loading: {
    fr: "Sur toute la carte de chaque joueur : son rang et son taux de victoire de la saison, sa maîtrise du champion (ou «\u00a0peu joué\u00a0»), et, pour les joueurs déjà analysés par HALVO, leur note et leurs parties sur ce champion. Rien pour un joueur qui masque son nom.",
    en: "Over each player's card: their rank and season win rate, their champion mastery (or “little played”), and, for players already analysed by HALVO, their score and games on this champion. Nothing for a player who hides their name.",
  },
};

/** The pace lines' long labels in the lines list. */
export const LONG_PACE_LABELS: Record<PaceMeasure, TextPair> = {
  csPerMin: { fr: "Sbires par minute", en: "CS per minute" },
  laneCs: { fr: "Sbires face à ton adversaire", en: "CS against your opponent" },
  goldPerMin: { fr: "Or par minute (estimé)", en: "Gold per minute (estimated)" },
  killParticipation: { fr: "Participation aux éliminations", en: "Kill participation" },
  kda: { fr: "KDA", en: "KDA" },
  levelGap: { fr: "Niveau face à ton adversaire", en: "Level against your opponent" },
  visionPerMin: { fr: "Vision par minute", en: "Vision per minute" },
  deathsPer10: { fr: "Morts par 10 minutes", en: "Deaths per 10 minutes" },
};
