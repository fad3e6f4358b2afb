import type { TextPair } from "../../shared/texts";

export const S = {
  title: { fr: "Enregistrement", en: "Recording" },
  subtitle: {
    fr: "Garde tes parties, ou seulement leurs temps forts. Chaque changement est gardé aussitôt.",
    en: "Keep your games, or only their highlights. Every change is saved at once.",
  },
  seeClips: { fr: "Voir mes clips", en: "See my clips" },

  games: { fr: "Parties", en: "Games" },
  whatToRecord: { fr: "Que filmer", en: "What to record" },
  highlights: { fr: "Temps forts", en: "Highlights" },
  full: { fr: "Partie entière", en: "Full game" },
  off: { fr: "Rien", en: "Nothing" },
  highlightsHint: {
    fr: "Chaque partie est filmée, rien à cocher : à la fin, ses temps forts deviennent des clips et le reste est effacé. Ctrl+Maj+H garde aussi les dernières secondes quand tu veux.",
    en: "Every game is recorded, nothing to tick: at the end, its highlights become clips and the rest is erased. Ctrl+Shift+H also keeps the last seconds whenever you want.",
  },
  fullHint: {
    fr: "Chaque partie est filmée et gardée en entier, avec ses temps forts en clips. Compte environ 1 Go par partie.",
    en: "Every game is recorded and kept whole, with its highlights as clips. Count about 1 GB per game.",
  },
  offHint: {
    fr: "Rien n'est filmé tout seul. Ctrl+Maj+R, en jeu, lance un enregistrement à la main.",
    en: "Nothing is recorded on its own. Ctrl+Shift+R, in game, starts a recording by hand.",
  },
  modes: { fr: "Modes de jeu", en: "Game modes" },
  modesHint: {
    fr: "Les parties de ces modes sont enregistrées. Faille de l'invocateur : normales, classées et partie rapide.",
    en: "Games of these modes are recorded. Summoner's Rift: normals, ranked and quickplay.",
  },
  rift: { fr: "Faille de l'invocateur", en: "Summoner's Rift" },
  aram: { fr: "ARAM", en: "ARAM" },
  arena: { fr: "Arène", en: "Arena" },
  other: { fr: "Autres (entraînement, événements)", en: "Others (practice, events)" },

  moments: { fr: "Créer des clips pour ces moments", en: "Make clips for these moments" },
  momentsHint: {
    fr: "Les moments proches sont réunis : un combat d'équipe ne forme qu'un seul clip. Objectifs : dragons, Nashor, Héraut pris par ton équipe, tours et inhibiteurs auxquels tu participes.",
    en: "Close moments are joined: a team fight makes a single clip. Objectives: dragons, Baron, Herald taken by your team, towers and inhibitors you take part in.",
  },
  kills: { fr: "Éliminations", en: "Kills" },
  deaths: { fr: "Morts", en: "Deaths" },
  assists: { fr: "Assistances", en: "Assists" },
  objectives: { fr: "Objectifs", en: "Objectives" },
  before: { fr: "Avant le moment", en: "Before the moment" },
  after: { fr: "Après le moment", en: "After the moment" },
  hotkeyKeeps: { fr: "Le raccourci garde les dernières", en: "The shortcut keeps the last" },
  hotkeyKeepsHint: {
    fr: "Utilisé par le raccourci «\u00a0Garder un temps fort\u00a0».",
    en: "Used by the “Keep a highlight” shortcut.",
  },
  hotkeySlider: { fr: "Secondes gardées par le raccourci", en: "Seconds kept by the shortcut" },
  seconds: { fr: "{} s", en: "{} s" },

  shortcuts: { fr: "Raccourcis", en: "Shortcuts" },
  keepHighlight: { fr: "Garder un temps fort", en: "Keep a highlight" },
  keepHighlightKeys: { fr: "Ctrl + Maj + H", en: "Ctrl + Shift + H" },
  keepHighlightHint: {
    fr: "Pendant un enregistrement : les {} dernières secondes deviennent un clip.",
    en: "While recording: the last {} seconds become a clip.",
  },
  toggleRecording: { fr: "Démarrer ou arrêter l'enregistrement", en: "Start or stop recording" },
  toggleRecordingKeys: { fr: "Ctrl + Maj + R", en: "Ctrl + Shift + R" },
  toggleRecordingHint: {
    fr: "En jeu, même sans enregistrement automatique. Un enregistrement lancé ainsi est toujours gardé en entier.",
    en: "In game, even without automatic recording. A recording started this way is always kept whole.",
  },
  shortcutsNote: {
    fr: "Les raccourcis sont lus quand le jeu a le clavier, sans être bloqués : le jeu les reçoit aussi.",
    en: "Shortcuts are read while the game has the keyboard, without being blocked: the game receives them too.",
  },

  storage: { fr: "Stockage", en: "Storage" },
  folder: { fr: "Dossier", en: "Folder" },
  open: { fr: "Ouvrir", en: "Open" },
  change: { fr: "Modifier…", en: "Change…" },
  defaultFolder: { fr: "Par défaut", en: "Default" },
  keepAtMost: { fr: "Conserver au maximum", en: "Keep at most" },
  gb: { fr: "{} Go", en: "{} GB" },
  keepAtMostHint: {
    fr: "Au-delà, les enregistrements les plus anciens sont supprimés ; les favoris sont toujours gardés.",
    en: "Beyond that, the oldest recordings are deleted; favourites are always kept.",
  },
  used: { fr: " {} utilisés.", en: " {} used." },
  economy: { fr: "Préréglage économe", en: "Economy preset" },
  economyHint: {
    fr: "{} images par seconde, qualité «\u00a0Performances\u00a0», clips de {} s, limite de {} Go. Éliminations et objectifs seulement.",
    en: "{} frames per second, “Performance” quality, {} s clips, {} GB limit. Kills and objectives only.",
  },
  apply: { fr: "Appliquer", en: "Apply" },

  video: { fr: "Vidéo", en: "Video" },
  resolution: { fr: "Résolution", en: "Resolution" },
  sameAsGame: { fr: "Celle du jeu", en: "Same as the game" },
  resolutionHint: {
    fr: "Celle de la fenêtre du jeu : l'image est gardée telle quelle, sans être réduite.",
    en: "The game window's: the picture is kept as is, without being scaled down.",
  },
  frameRate: { fr: "Fréquence d'images", en: "Frame rate" },
  quality: { fr: "Qualité", en: "Quality" },
  performance: { fr: "Performances", en: "Performance" },
  balanced: { fr: "Équilibré", en: "Balanced" },
  qualityChoice: { fr: "Qualité", en: "Quality" },
  ultra: { fr: "Ultra", en: "Ultra" },
  qualityHint: {
    fr: "Environ {} Mb/s en 1080p : {} Go par heure d'enregistrement.",
    en: "About {} Mb/s at 1080p: {} GB per hour of recording.",
  },
  engine: { fr: "Moteur d'enregistrement", en: "Recording engine" },
  obs: { fr: "OBS (recommandé)", en: "OBS (recommended)" },
  windows: { fr: "Intégré", en: "Built-in" },
  obsHint: {
    fr: "Le moteur d'OBS, livré avec HALVO : vidéo fluide à 60 images par seconde, encodée par la carte graphique. Il ne s'injecte jamais dans le jeu. S'il manque ou échoue, HALVO repasse sur son moteur intégré et l'onglet Clips le dit.",
    en: "The OBS engine, shipped with HALVO: smooth video at 60 frames per second, encoded by the graphics card. It never injects into the game. If it is missing or fails, HALVO falls back to its built-in engine and the Clips tab says so.",
  },
  windowsHint: {
    fr: "Le moteur intégré à HALVO : il encode la vidéo avec le processeur, que le jeu utilise aussi ; quand la machine est très chargée, il perd des images et la vidéo saccade.",
    en: "HALVO's built-in engine: it encodes the video on the processor, which the game uses too; when the machine is heavily loaded, it drops frames and the video stutters.",
  },
  method: { fr: "Méthode de capture", en: "Capture method" },
  screen: { fr: "Écran du jeu", en: "Game screen" },
  window: { fr: "Fenêtre du jeu", en: "Game window" },
  screenHint: {
    fr: "Filme l'écran du jeu avec l'image du jeu elle-même à sa place, sans toucher à l'affichage du jeu : la souris garde sa fluidité. Les fenêtres et overlays de HALVO n'apparaissent pas dans la vidéo. Un jeu en fenêtre est filmé par sa fenêtre.",
    en: "Records the game screen with the game's own picture in its place, without touching the game's display: the mouse stays smooth. HALVO's windows and overlays don't appear in the video. A windowed game is recorded through its window.",
  },
  windowHint: {
    fr: "Filme toujours la fenêtre du jeu. En plein écran, cela peut faire saccader la souris pendant l'enregistrement.",
    en: "Always records the game window. In full screen, this can make the mouse stutter while recording.",
  },
  videoNote: {
    fr: "Format H.264 (MP4), lisible partout. L'encodage utilise la carte graphique quand elle le permet. Le curseur de la souris n'est pas filmé : le filmer la ferait saccader en jeu.",
    en: "H.264 (MP4) format, plays everywhere. Encoding uses the graphics card when it can. The mouse cursor isn't recorded: recording it would make it stutter in game.",
  },

  sound: { fr: "Son", en: "Sound" },
  recordedSound: { fr: "Son enregistré", en: "Recorded sound" },
  gameOnly: { fr: "Le jeu seul", en: "Game only" },
  wholePc: { fr: "Tout le PC", en: "Whole PC" },
  none: { fr: "Aucun", en: "None" },
  gameHint: {
    fr: "Seul le son de League est enregistré : le chat vocal et la musique sont exclus.",
    en: "Only League's sound is recorded: voice chat and music are left out.",
  },
  allHint: {
    fr: "Tout ce que joue le PC : Discord, musique et autres applis. La voix de tes amis sera dans tes clips.",
    en: "Everything the PC plays: Discord, music and other apps. Your friends' voices will be in your clips.",
  },
  noneHint: { fr: "Les vidéos n'ont pas de son.", en: "The videos have no sound." },
  micNote: { fr: "Ton microphone n'est pas enregistré.", en: "Your microphone isn't recorded." },

  reset: { fr: "Tout réinitialiser", en: "Reset everything" },
} as const satisfies Record<string, TextPair>;
