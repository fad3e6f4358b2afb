// Texts of the "In game" settings section.
import type { TextPair } from "../../shared/texts";

export const G = {
  subtitle: {
    fr: "Ce que HALVO fait pour toi pendant la sélection et pendant la partie. Chaque changement est gardé aussitôt.",
    en: "What HALVO does for you during champion select and during the game. Every change is kept at once.",
  },
  champSelect: { fr: "Sélection des champions", en: "Champion select" },
  autoRunes: { fr: "Importer les runes automatiquement", en: "Import runes automatically" },
  autoRunesHint: {
    fr: "Dès que tu verrouilles ton champion, sa page la plus jouée à ton poste devient ta page «\u00a0HALVO\u00a0» et passe active. Tes autres pages ne sont jamais modifiées ni supprimées.",
    en: "As soon as you lock in your champion, its most played page at your position becomes your “HALVO” page and turns active. Your other pages are never changed or deleted.",
  },
  autoSpells: { fr: "Choisir aussi les sorts d'invocateur", en: "Also pick the summoner spells" },
  autoSpellsHint: {
    fr: "Les deux sorts du build, chacun gardé sur sa touche s'il est déjà équipé : Saut éclair ne change jamais de place. HALVO les choisit une fois ; si tu les changes ensuite, il n'y touche plus.",
    en: "The build's two spells, each kept on its key if it is already equipped: Flash never moves. HALVO picks them once; if you change them afterwards, it leaves them alone.",
  },
  offByDefault: {
    fr: "Désactivé par défaut : pendant la sélection, le bouton «\u00a0Importer les runes\u00a0» du cadran posé sur le client, ou de l'onglet En direct, importe d'un clic la page «\u00a0HALVO\u00a0» au nom de ton champion et de ton poste.",
    en: "Off by default: during champion select, the “Import runes” button of the panel over the client, or of the Live tab, imports in one click the “HALVO” page named after your champion and your position.",
  },
  assignedModes: {
    fr: "Automatique dans les modes à postes attribués (classée, normale avec choix). Ailleurs, le bouton «\u00a0Importer\u00a0» de l'onglet En direct fait la même chose à la demande.",
    en: "Automatic in modes with assigned positions (ranked, normal draft). Elsewhere, the “Import” button of the Live tab does the same on demand.",
  },
  overlays: { fr: "Overlays", en: "Overlays" },
  inGameOverlays: { fr: "Overlays en jeu", en: "In-game overlays" },
  inGameOverlaysHint: {
    fr: "Ton rythme face à ton rang, ta consigne et ton build, posés sur le jeu pendant la partie.",
    en: "Your pace against your rank, your instruction and your build, laid over the game while you play.",
  },
  setUpOverlays: { fr: "Régler les overlays", en: "Set up the overlays" },
  borderless: {
    fr: "Les overlays s'affichent par-dessus le jeu, en plein écran comme en mode «\u00a0Fenêtré sans bordure\u00a0» (réglages vidéo de League).",
    en: "The overlays show over the game, in full screen as in “Borderless” window mode (League's video settings).",
  },
} satisfies Record<string, TextPair>;
