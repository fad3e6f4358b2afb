import type { TextPair } from "../../shared/texts";

export const T = {
  title: { fr: "Revue", en: "Review" },
  subtitle: {
    fr: "Revois une mort, choisis une consigne, et HALVO la suit sur tes trois parties suivantes.",
    en: "Review a death, pick an instruction, and HALVO follows it over your next three games.",
  },
  loadingProfile: { fr: "Chargement du profil…", en: "Loading the profile…" },
  unavailable: { fr: "Profil indisponible", en: "Profile unavailable" },
  noGame: { fr: "Aucune partie à revoir", en: "No game to review" },
  games: { fr: "Parties", en: "Games" },

  victory: { fr: "Victoire", en: "Victory" },
  defeat: { fr: "Défaite", en: "Defeat" },
  minutes: { fr: "{} min ·", en: "{} min ·" },
  csPerMin: { fr: "{} CS/min · ", en: "{} CS/min · " },
  kp: { fr: "{} % KP", en: "{}% KP" },
  score: { fr: "Note HALVO", en: "HALVO score" },
  fullReview: { fr: "Revue complète sur le site", en: "Full review on the site" },

  deathsToReview: { fr: "Tes morts à revoir", en: "Your deaths to review" },
  hasVideo: { fr: "Cette mort a sa vidéo", en: "This death has a video" },
  noDeath: { fr: "Aucune mort dans cette partie.", en: "No death in this game." },
  noTimeline: { fr: "La chronologie de cette partie n'est pas disponible.", en: "This game's timeline isn't available." },

  deathAt: { fr: "Mort à {}", en: "Death at {}" },
  killedBy: { fr: ", tué par {}", en: ", killed by {}" },
  noAlly: { fr: ", sans allié à proximité", en: ", with no ally nearby" },
  notInVideo: {
    fr: "Cette mort n'est dans aucune vidéo gardée de la partie. Coche «\u00a0Morts\u00a0» dans les réglages des clips pour revoir les prochaines.",
    en: "This death isn't in any video kept from the game. Tick “Deaths” in the clip settings to watch the next ones.",
  },
  notRecorded: {
    fr: "Aucun enregistrement de cette partie. Avec les clips activés, tes prochaines morts se reverront ici en vidéo.",
    en: "No recording of this game. With clips turned on, your next deaths can be watched here.",
  },
  fullCaption: {
    fr: "Partie entière, placée à {} : quelques secondes avant la mort.",
    en: "Full game, set at {}: a few seconds before the death.",
  },
  clipCaption: {
    fr: "Clip de la partie, placé quelques secondes avant la mort.",
    en: "Clip from the game, set a few seconds before the death.",
  },
  toHold: { fr: "Consigne à tenir", en: "Instruction to hold" },
  willCount: {
    fr: "HALVO comptera tes {} sur tes 3 prochaines parties à ce poste.",
    en: "HALVO will count your {} over your next 3 games in this position.",
  },
  kept: { fr: "Consigne gardée.", en: "Instruction kept." },
  keep: { fr: "Garder cette consigne", en: "Keep this instruction" },
  replace: { fr: "Remplacer ma consigne par celle-ci", en: "Replace my instruction with this one" },

  yourInstruction: { fr: "Ta consigne", en: "Your instruction" },
  finish: { fr: "Terminer", en: "Finish" },
  drop: { fr: "Abandonner", en: "Drop" },
  played: { fr: "{} partie{} sur 3 jouée{} depuis.", en: "{} of 3 games played since." },
  timelineUnavailable: { fr: "chronologie indisponible", en: "timeline unavailable" },
  applied: { fr: "Appliquée ?", en: "Applied?" },
  yes: { fr: "Oui", en: "Yes" },
  partly: { fr: "En partie", en: "Partly" },
  no: { fr: "Non", en: "No" },
  overThree: { fr: "Bilan sur 3 parties", en: "Review over 3 games" },
} as const satisfies Record<string, TextPair>;
