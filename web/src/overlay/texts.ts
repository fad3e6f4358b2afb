import type { TextPair } from "../shared/texts";

export const T = {
  close: { fr: "Fermer", en: "Close" },
  closeTitle: { fr: "Fermer (Ctrl+X)", en: "Close (Ctrl+X)" },
} satisfies Record<string, TextPair>;
