// Texts of the match cards and the profile header card.
import type { TextPair } from "../../shared/texts";

export const T = {
  victory: { fr: "Victoire", en: "Victory" },
  defeat: { fr: "Défaite", en: "Defeat" },
  csKp: { fr: "{} CS/min · {} % KP", en: "{} CS/min · {}% KP" },
  versus: { fr: "c.", en: "vs" },
  level: { fr: "Niveau {}", en: "Level {}" },
  queueRecord: { fr: "{} · {} V {} D", en: "{} · {} W {} L" },
  lp: { fr: " LP", en: " LP" },
} satisfies Record<string, TextPair>;
