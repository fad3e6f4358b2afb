// Texts of the update banner, the title-bar button and the Updates card.
import type { TextPair } from "../../shared/texts";

export const T = {
  ready: { fr: "Mise à jour prête", en: "Update ready" },
  readyLine: {
    fr: "HALVO {} est prête : un clic sur «\u00a0Installer\u00a0», et HALVO se relance tout seul.",
    en: "HALVO {} is ready: one click on “Install”, and HALVO restarts by itself.",
  },
  whatsNew: { fr: "Nouveautés", en: "What's new" },
  install: { fr: "Installer", en: "Install" },
  later: { fr: "Plus tard", en: "Later" },
  buttonTitle: { fr: "HALVO {} est prête à installer", en: "HALVO {} is ready to install" },
  buttonLabel: { fr: "Mise à jour", en: "Update" },
  heading: { fr: "HALVO {}", en: "HALVO {}" },
  checking: { fr: "Recherche en cours…", en: "Checking…" },
  failed: { fr: "Le site HALVO ne répond pas : réessaie plus tard.", en: "The HALVO site isn't responding: try again later." },
  versionAvailable: { fr: "La version {} est disponible.", en: "Version {} is available." },
  upToDate: { fr: "HALVO est à jour.", en: "HALVO is up to date." },
  installUpdate: { fr: "Installer la mise à jour", en: "Install the update" },
  download: { fr: "Télécharger", en: "Download" },
  checkNow: { fr: "Rechercher des mises à jour", en: "Check for updates" },
  noLink: {
    fr: "Le lien de téléchargement de cette version n'est pas encore publié.",
    en: "The download link for this version isn't published yet.",
  },
  howItInstalls: {
    fr: "HALVO télécharge la nouvelle version, vérifie sa signature, se ferme, l'installe et se relance. Tes réglages et tes clips sont gardés.",
    en: "HALVO downloads the new version, checks its signature, closes, installs it and restarts. Your settings and clips are kept.",
  },
  inYourVersion: { fr: "Dans ta version", en: "In your version" },
  downloadingPercent: { fr: "Téléchargement… {} %", en: "Downloading… {}%" },
  downloading: { fr: "Téléchargement…", en: "Downloading…" },
  installing: { fr: "Installation : HALVO va se relancer…", en: "Installing: HALVO will restart…" },
  installFailed: {
    fr: "L'installation a échoué ; réessaie, ou télécharge l'installateur sur le site.",
    en: "The install failed; try again, or download the installer from the site.",
  },
  restartFailed: {
    fr: "La nouvelle version n'a pas pu démarrer : HALVO garde la version {}, qui tourne encore.",
    en: "The new version couldn't start: HALVO keeps version {}, which is still running.",
  },
  notifyTitle: { fr: "HALVO {} est disponible", en: "HALVO {} is available" },
  notifyBody: {
    fr: "Ouvre HALVO et clique sur «\u00a0Installer\u00a0» : la mise à jour se fait toute seule.",
    en: "Open HALVO and click “Install”: the update installs itself.",
  },
} satisfies Record<string, TextPair>;

/** Log lines, always French. */
export const LOG = {
  checkFailed: "mise à jour : vérification impossible ({})",
  searchFailed: "mise à jour : recherche impossible ({})",
  installFailed: "mise à jour : installation impossible ({})",
  restartFailed: "mise à jour : relance impossible ({}) ; la version {} tourne encore",
  notifyFailed: "mise à jour : notification impossible ({})",
} as const;
