// What changed in the version this build is. Only the notes whose wording is
// known are written here; the others stay out rather than made up.
export const ReleaseNotes = {
  version: "0.19.3",
  date: "2026-12-02",
  notes: {
    fr: ["Fond de la fiche plus clair, pour mieux distinguer les cartes."],
    en: ["Lighter sheet background, so cards stand out better."],
  },
} as const;
