// Texts of the welcome screen, the Riot ID form and the account choice page.
import type { TextPair } from "../../shared/texts";

export const T = {
  notYou: { fr: "Pas vous ?", en: "Not you?" },
  skip: { fr: "Passer pour l'instant", en: "Skip for now" },
  welcome: { fr: "Bienvenue sur HALVO", en: "Welcome to HALVO" },
  rankedSolo: { fr: "Classée solo · {} V {} D", en: "Ranked solo · {} W {} L" },
  unrankedSolo: { fr: "Non classé en solo cette saison", en: "Unranked in solo this season" },
  lastSession: { fr: "Dernière session", en: "Last session" },
  sessionTally: { fr: "{} V · {} D", en: "{} W · {} L" },
  yourInstruction: { fr: "Ta consigne : ", en: "Your instruction: " },
  enter: { fr: "Entrer dans HALVO", en: "Enter HALVO" },
  readingProfile: { fr: "Lecture du profil…", en: "Reading the profile…" },
  masteryPoints: { fr: "{} k points de maîtrise", en: "{}k mastery points" },
  askRiotId: { fr: "Quel est ton Riot ID ?", en: "What's your Riot ID?" },
  riotIdPlaceholder: { fr: "Nom de jeu #TAG", en: "Game name #TAG" },
  server: { fr: "Serveur", en: "Server" },
  leagueOpen: { fr: "Avec League ouvert, HALVO reconnaît ton compte tout seul.", en: "With League open, HALVO recognises your account by itself." },
  confirm: { fr: "Valider", en: "Confirm" },
  badRiotId: { fr: "Écris ton Riot ID au format Nom#TAG.", en: "Write your Riot ID as Name#TAG." },
  unreadRegion: {
    fr: "Ton client League est sur le serveur {}, que HALVO ne lit pas encore (EUW, NA et KR). Tu peux suivre un compte de ces serveurs :",
    en: "Your League client is on the {} server, which HALVO doesn't read yet (EUW, NA and KR). You can follow an account on those servers:",
  },
  startLeague: {
    fr: "Lance League of Legends : HALVO reconnaîtra ton compte tout seul. Ou indique ton Riot ID :",
    en: "Start League of Legends: HALVO will recognise your account by itself. Or enter your Riot ID:",
  },
  namePlaceholder: { fr: "Nom#TAG", en: "Name#TAG" },
  follow: { fr: "Suivre", en: "Follow" },
} satisfies Record<string, TextPair>;
