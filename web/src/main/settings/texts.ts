// Texts of the settings frame and of its General, Data and diagnostic parts.
import type { TextPair } from "../../shared/texts";
import type { SettingsSection } from "../nav";

export const SECTION_LABELS: Record<SettingsSection, TextPair> = {
  general: { fr: "Général", en: "General" },
  ingame: { fr: "En jeu", en: "In game" },
  overlays: { fr: "Overlays", en: "Overlays" },
  record: { fr: "Enregistrement", en: "Recording" },
  data: { fr: "Données", en: "Data" },
  updates: { fr: "Mises à jour", en: "Updates" },
};

export const S = {
  settings: { fr: "Réglages", en: "Settings" },
  version: { fr: "HALVO {}", en: "HALVO {}" },

  language: { fr: "Langue", en: "Language" },
  openingScreen: { fr: "Écran d'ouverture", en: "Opening screen" },
  showWelcome: { fr: "Afficher l'écran d'accueil au lancement", en: "Show the welcome screen at launch" },
  showWelcomeHint: {
    fr: "Ton champion du moment, ton rang, ta dernière session et ta consigne, avant d'entrer.",
    en: "Your current champion, rank, last session and instruction, before you enter.",
  },
  welcomeSwitch: { fr: "Écran d'accueil", en: "Welcome screen" },
  replayWelcome: { fr: "Revoir l'écran d'accueil", en: "Replay the welcome screen" },
  replay: { fr: "Revoir", en: "Replay" },
  startup: { fr: "Démarrage", en: "Startup" },
  autostart: { fr: "Lancer HALVO à l'ouverture de session", en: "Start HALVO when you log in" },
  autostartHint: { fr: "HALVO attend discrètement dans la barre des tâches, sans fenêtre.", en: "HALVO waits quietly in the taskbar, with no window." },
  autostartHintNoTray: {
    fr: "HALVO attend discrètement, sans fenêtre. Ce bureau n'a pas de zone de notification : relance HALVO pour ouvrir sa fenêtre.",
    en: "HALVO waits quietly, with no window. This desktop has no notification area: start HALVO again to open its window.",
  },
  autostartSwitch: { fr: "Lancer à l'ouverture de session", en: "Start when you log in" },
  openWithLeague: { fr: "Ouvrir HALVO quand League démarre", en: "Open HALVO when League starts" },
  openWithLeagueHint: {
    fr: "La fenêtre s'ouvre dès que le client League est lancé. Fermer la fenêtre range HALVO dans la barre des tâches ; «\u00a0Quitter\u00a0» se trouve dans le menu de son icône.",
    en: "The window opens as soon as the League client starts. Closing the window puts HALVO in the taskbar; “Quit” is in its icon's menu.",
  },
  openWithLeagueHintNoTray: {
    fr: "La fenêtre s'ouvre dès que le client League est lancé. Ce bureau n'a pas de zone de notification : fermer la fenêtre quitte HALVO.",
    en: "The window opens as soon as the League client starts. This desktop has no notification area: closing the window quits HALVO.",
  },
  openWithLeagueSwitch: { fr: "Ouvrir avec League", en: "Open with League" },
  followedAccount: { fr: "Compte suivi", en: "Followed account" },
  clientAccount: { fr: "Compte du client League : ", en: "League client account: " },
  unreadRegion: { fr: "{} joue sur {}, un serveur que HALVO ne lit pas encore.", en: "{} plays on {}, a server HALVO doesn't read yet." },
  enteredAccount: { fr: "Compte saisi : ", en: "Entered account: " },
  change: { fr: "Changer", en: "Change" },
  noAccount: { fr: "Aucun compte.", en: "No account." },
  followsClient: {
    fr: "Quand le client League est ouvert, HALVO suit le compte qui y est connecté.",
    en: "When the League client is open, HALVO follows the account signed in there.",
  },
  privacy: {
    fr: "HALVO lit le client League et la partie en cours uniquement par les API prévues par Riot. Il ne touche pas au jeu et n'envoie rien d'autre que ton Riot ID au site HALVO.",
    en: "HALVO reads the League client and the game in progress only through the APIs Riot provides. It doesn't touch the game and sends nothing but your Riot ID to the HALVO site.",
  },

  dataSubtitle: { fr: "Ce que HALVO garde sur cet ordinateur et ce qu'il envoie.", en: "What HALVO keeps on this computer and what it sends." },
  onThisComputer: { fr: "Sur cet ordinateur", en: "On this computer" },
  saved: { fr: "Enregistré", en: "Saved" },
  usage: { fr: "{} compte suivi, {} autre{} profil{}, {} parties, {} Ko", en: "{} followed account, {} other profile{}, {} games, {} KB" },
  oldestGame: { fr: ", plus ancienne partie il y a {} j.", en: ", oldest game {} d ago." },
  opensAtOnce: {
    fr: "Ton profil, tes réglages et ta consigne s'ouvrent tout de suite au lancement, même avant que le site réponde.",
    en: "Your profile, settings and instruction open right away at launch, even before the site answers.",
  },
  appFolder: { fr: "Dossier de l'application", en: "Application folder" },
  appFolderUnknown: { fr: "Visible dans l'application installée.", en: "Shown in the installed app." },
  otherProfiles: { fr: "Profils des autres joueurs", en: "Other players' profiles" },
  otherProfilesHint: {
    fr: "Les joueurs ouverts depuis la recherche sont gardés pour s'ouvrir vite. Ton propre compte n'est jamais effacé ici.",
    en: "Players opened from search are kept so they open fast. Your own account is never cleared here.",
  },
  clearOthers: { fr: "Vider ({})", en: "Clear ({})" },
  nothingToClear: { fr: "Rien à vider", en: "Nothing to clear" },
  appLog: { fr: "Journal de l'application", en: "Application log" },
  appLogHint: {
    fr: "Les événements utiles en cas de problème (client trouvé, import des runes, overlays, erreurs). Jamais de mot de passe ni de jeton.",
    en: "Events useful when something goes wrong (client found, rune import, overlays, errors). Never a password or a token.",
  },
  open: { fr: "Ouvrir", en: "Open" },
  whatWeSend: { fr: "Ce que HALVO envoie", en: "What HALVO sends" },
  sendRiotId: {
    fr: "Ton Riot ID et ton serveur, au site HALVO, pour lire tes parties chez Riot. La clé Riot reste sur le serveur du site.",
    en: "Your Riot ID and server, to the HALVO site, to read your games from Riot. The Riot key stays on the site's server.",
  },
  sendNothingElse: {
    fr: "Rien d'autre : ni statistiques d'utilisation, ni rapport de plantage. Le diagnostic ne quitte ton ordinateur que si tu le copies toi-même.",
    en: "Nothing else: no usage statistics, no crash reports. The diagnostic only leaves your computer if you copy it yourself.",
  },
  readLocally: {
    fr: "Le client League et la partie en cours sont lus sur ton ordinateur, par les API prévues par Riot ; ils ne sont pas envoyés.",
    en: "The League client and the game in progress are read on your computer, through the APIs Riot provides; they aren't sent.",
  },
  eraseAll: { fr: "Tout effacer", en: "Erase everything" },
  fromScratch: { fr: "Repartir de zéro", en: "Start from scratch" },
  fromScratchHint: {
    fr: "Efface le compte suivi, les réglages, les consignes et les profils gardés. HALVO redémarre comme au premier lancement. Tes parties restent chez Riot.",
    en: "Erases the followed account, settings, instructions and kept profiles. HALVO restarts as on first launch. Your games stay with Riot.",
  },
  cancel: { fr: "Annuler", en: "Cancel" },
  confirmErase: { fr: "Confirmer l'effacement", en: "Confirm erase" },

  diagnostic: { fr: "Diagnostic", en: "Diagnostics" },
  trouble: { fr: "Un souci avec les runes, les overlays ou le client ?", en: "Trouble with runes, overlays or the client?" },
  troubleHint: {
    fr: "Copie le diagnostic et envoie-le : version, système, état du client League et du jeu, site, overlays et erreurs récentes. Ni Riot ID, ni mot de passe, ni jeton.",
    en: "Copy the diagnostic and send it: version, system, League client and game state, site, overlays and recent errors. No Riot ID, password or token.",
  },
  openLogs: { fr: "Ouvrir le dossier des journaux", en: "Open the logs folder" },
  copyDiagnostic: { fr: "Copier le diagnostic", en: "Copy the diagnostic" },
  diagnosticCopied: { fr: "Diagnostic copié", en: "Diagnostic copied" },
} satisfies Record<string, TextPair>;

/** The publisher's legal notice, in English in both languages. */
export const LEGAL_NOTICE =
  "HALVO isn't endorsed by Riot Games and doesn't reflect the views or opinions of Riot Games or anyone officially involved in producing or managing Riot Games properties. Riot Games, and all associated properties are trademarks or registered trademarks of Riot Games, Inc.";

/** The log line of a failed diagnostic or copy. */
export const DIAGNOSTIC_LOG = "diagnostic : {}";
