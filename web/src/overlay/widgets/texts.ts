import type { TextPair } from "../../shared/texts";
import type { WidgetId } from "../../shared/overlay-settings";
import type { PaceMeasure } from "../../shared/live/pace";

export const WIDGET_NAMES: Record<WidgetId, TextPair> = {
  pace: { fr: "Rythme", en: "Pace" },
  objectives: { fr: "Objectifs", en: "Objectives" },
  shop: { fr: "Ordre d'achat", en: "Buy order" },
  skill: { fr: "Prochaine compétence", en: "Next skill" },
  gold: { fr: "Or du tableau des scores", en: "Scoreboard gold" },
  minimap: { fr: "Timers de la mini-carte", en: "Minimap timers" },
  goal: { fr: "Consigne", en: "Instruction" },
  scout: { fr: "Fiche des joueurs", en: "Player sheet" },
  loading: { fr: "Analyse du chargement", en: "Loading screen analysis" },
};

export const PACE_LABELS: Record<PaceMeasure, TextPair> = {
  csPerMin: { fr: "Sbires / min", en: "CS / min" },
  laneCs: { fr: "Sbires face à lui", en: "CS vs lane" },
  goldPerMin: { fr: "Or / min", en: "Gold / min" },
  killParticipation: { fr: "Participation", en: "Kill share" },
  kda: { fr: "KDA", en: "KDA" },
  levelGap: { fr: "Niveau face à lui", en: "Level vs lane" },
  visionPerMin: { fr: "Vision / min", en: "Vision / min" },
  deathsPer10: { fr: "Morts / 10 min", en: "Deaths / 10 min" },
};

export const W = {
  paceTitle: { fr: "Rythme", en: "Pace" },
  versus: { fr: "vs {}", en: "vs {}" },
  versusLane: { fr: "vs lui", en: "vs lane" },
  paceWaiting: { fr: "Le reste s'affiche après 5 min de jeu.", en: "The rest shows after 5 min of play." },
  goalTitle: { fr: "Ta consigne", en: "Your instruction" },
  noGoal: { fr: "Aucune consigne en cours : choisis-en une dans la revue d'une partie.", en: "No instruction in progress: pick one in a game review." },
  objectivesTitle: { fr: "Objectifs", en: "Objectives" },
  nothingSoon: { fr: "Aucune apparition proche.", en: "Nothing spawning soon." },
  shopTitle: { fr: "Ordre d'achat", en: "Buy order" },
  startingItems: { fr: "Objets de départ", en: "Starting items" },
  buildDone: { fr: "Build terminé.", en: "Build complete." },
  buyNow: { fr: "À acheter", en: "Buy now" },
  goldToGo: { fr: "encore {} or", en: "{} gold to go" },
  withYourGold: { fr: "Avec ton or :", en: "With your gold:" },
  goldLegend: { fr: "Or : valeur des objets achetés", en: "Gold: value of bought items" },
  goldUnseen: { fr: " · ? : adversaire pas encore vu", en: " · ?: opponent not seen yet" },
  resync: { fr: "Tableau fermé ? Recaler", en: "Scoreboard closed? Resync" },
  resyncTitle: {
    fr: "HALVO suit tes pressions sur Tab. Si l'or reste affiché alors que le tableau des scores est fermé, clique ici pour le recaler.",
    en: "HALVO follows your Tab presses. If gold stays on screen while the scoreboard is closed, click here to resync it.",
  },
  previewBanner: { fr: "Aperçu des overlays HALVO", en: "HALVO overlay preview" },
  exampleValues: { fr: " · valeurs d'exemple", en: " · example values" },
  move: { fr: "Déplacer", en: "Move" },
  smaller: { fr: "Réduire", en: "Smaller" },
  larger: { fr: "Agrandir", en: "Larger" },
  hide: { fr: "Masquer", en: "Hide" },
  placementTitle: { fr: "Mode placement", en: "Placement mode" },
  placementHint: { fr: "Glisse un cadran pour le déplacer, × pour le masquer.", en: "Drag a panel to move it, × to hide it." },
  placementDone: { fr: "Terminer (Ctrl+Maj+P)", en: "Done (Ctrl+Shift+P)" },
  enableWidget: { fr: "+ {}", en: "+ {}" },
  linesLess: { fr: "Lignes −", en: "Lines −" },
  linesLessTitle: { fr: "Resserrer les lignes", en: "Tighten the lines" },
  linesMore: { fr: "Lignes +", en: "Lines +" },
  linesMoreTitle: { fr: "Écarter les lignes", en: "Spread the lines" },
  snapBack: { fr: "Recaler sur le HUD du jeu", en: "Snap back to the game HUD" },
} satisfies Record<string, TextPair>;
