// Every text of the death review, French and English side by side.
import type { TextPair } from "../texts";

export const OBJECTIVE_NAMES: Readonly<Record<string, TextPair>> = {
  DRAGON: { fr: "le dragon", en: "the dragon" },
  BARON_NASHOR: { fr: "le Baron", en: "Baron" },
  RIFTHERALD: { fr: "le Héraut", en: "the Herald" },
  HORDE: { fr: "les larves du Néant", en: "the Voidgrubs" },
  ATAKHAN: { fr: "Atakhan", en: "Atakhan" },
};
export const OTHER_OBJECTIVE: TextPair = { fr: "l’objectif", en: "the objective" };

export const MEASURE_NOUNS = {
  isolated: {
    one: { fr: "mort seul", en: "death alone" },
    many: { fr: "morts seul", en: "deaths alone" },
  },
  objective: {
    one: { fr: "mort moins d’une minute avant un objectif adverse", en: "death less than a minute before an enemy objective" },
    many: { fr: "morts moins d’une minute avant un objectif adverse", en: "deaths less than a minute before an enemy objective" },
  },
  deaths: {
    one: { fr: "mort", en: "death" },
    many: { fr: "morts", en: "deaths" },
  },
  afterAlly: {
    one: { fr: "mort dans les 20 s après celle d’un coéquipier", en: "death within 20 s of a teammate's" },
    many: { fr: "morts dans les 20 s après celle d’un coéquipier", en: "deaths within 20 s of a teammate's" },
  },
  firstDown: {
    one: { fr: "mort en premier, suivie de celle d’un coéquipier", en: "death first, followed by a teammate's" },
    many: { fr: "morts en premier, suivies de celle d’un coéquipier", en: "deaths first, followed by a teammate's" },
  },
  duel: {
    one: { fr: "mort en un contre un", en: "death one on one" },
    many: { fr: "morts en un contre un", en: "deaths one on one" },
  },
} as const satisfies Record<string, { one: TextPair; many: TextPair }>;

/** Questions and their options. */
export const Q = {
  objective: { fr: "On jouait {}", en: "We were playing {}" },
  unsure: { fr: "Je ne sais plus", en: "I don't remember" },
  afterAlly: {
    fr: "{} meurt à {}, toi {} s plus tard. Où étais-tu quand {} est tombé ?",
    en: "{} dies at {}, you {} s later. Where were you when {} went down?",
  },
  with: { fr: "Déjà dans le combat", en: "Already in the fight" },
  joining: { fr: "J’arrivais pour aider", en: "I was coming to help" },
  fleeing: { fr: "Je partais déjà", en: "I was already leaving" },
  apart: { fr: "Ailleurs, sans rapport", en: "Elsewhere, unrelated" },
  firstDown: {
    fr: "Tu tombes le premier, {} meurt {} s après. Qui a lancé ce combat ?",
    en: "You go down first, {} dies {} s later. Who started this fight?",
  },
  engaged: { fr: "Moi : j’ai engagé", en: "Me: I engaged" },
  followed: { fr: "Un coéquipier, j’ai suivi", en: "A teammate, I followed" },
  caught: { fr: "L’adversaire : j’ai été attrapé", en: "The enemy: I got caught" },
  trade: {
    fr: "Ton équipe tue {} {} s {} ta mort. Pouvais-tu en sortir vivant ?",
    en: "Your team kills {} {} s {} your death. Could you have made it out alive?",
  },
  before: { fr: "avant", en: "before" },
  after: { fr: "après", en: "after" },
  worth: { fr: "Non, l’échange était voulu", en: "No, the trade was intended" },
  greedy: { fr: "Oui, je suis resté trop longtemps", en: "Yes, I stayed too long" },
  enemiesCount: { fr: "{} adversaires participent", en: "{} enemies take part" },
  enemiesSome: { fr: "Plusieurs adversaires participent", en: "Several enemies take part" },
  outnumbered: {
    fr: ", aucun coéquipier près de toi. Que faisais-tu à cet endroit ?",
    en: ", no teammate near you. What were you doing there?",
  },
  pushing: { fr: "Je poussais une vague", en: "I was pushing a wave" },
  farmingJungle: { fr: "Je faisais mes camps", en: "I was clearing my camps" },
  farming: { fr: "Je farmais", en: "I was farming" },
  vision: { fr: "J’allais poser la vision", en: "I was going to place vision" },
  rejoining: { fr: "Je rejoignais mon équipe", en: "I was joining my team" },
  duel: { fr: "{} te tue en un contre un{}. Qui a lancé ce duel ?", en: "{} kills you one on one{}. Who started this duel?" },
  unknownOpponent: { fr: "ton adversaire", en: "Your opponent" },
  levelsAhead: { fr: ", avec {} niveau{} d’avance", en: ", {} level{} ahead" },
  took: { fr: "Moi : j’ai pris le combat", en: "Me: I took the fight" },
  forced: { fr: "Lui : il est venu me chercher", en: "Him: he came for me" },
  unaware: { fr: "Je ne l’ai pas vu venir", en: "I didn't see him coming" },
  fight: {
    fr: "Tu meurs avec au moins un coéquipier à proximité{}. Qui a lancé ce combat ?",
    en: "You die with at least one teammate nearby{}. Who started this fight?",
  },
  enemiesOnYou: { fr: ", {} adversaire{} sur toi", en: ", {} {} on you" },
} as const satisfies Record<string, TextPair>;

/** Place texts. */
export const P = {
  dragonPit: { fr: "près de l’antre du dragon", en: "near the dragon pit" },
  baronPit: { fr: "près de l’antre du Baron", en: "near the Baron pit" },
  river: { fr: "dans la rivière", en: "in the river" },
  ownBase: { fr: "près de ta base", en: "near your base" },
  enemyBase: { fr: "dans la base adverse", en: "in the enemy base" },
  ownJungle: { fr: "dans ta jungle", en: "in your jungle" },
  enemyJungle: { fr: "dans la jungle adverse", en: "in the enemy jungle" },
  lane: { fr: "sur {}", en: "in {}" },
  ownLane: { fr: "ta voie", en: "your lane" },
  top: { fr: "la voie du haut", en: "the top lane" },
  mid: { fr: "la voie du milieu", en: "the mid lane" },
  bot: { fr: "la voie du bas", en: "the bot lane" },
  enemyHalf: { fr: ", dans la moitié adverse", en: ", on the enemy half" },
  ownHalf: { fr: ", de ton côté", en: ", on your side" },
} as const satisfies Record<string, TextPair>;

/** Readings, instructions and remarks. */
export const R = {
  enemyKiller: { fr: "l’adversaire", en: "the enemy" },
  loss: { fr: "Ton équipe perd {} pour {}.", en: "Your team loses {} for {}." },
  players: { fr: "{} joueur{}", en: "{} player{}" },
  kills: { fr: "{} adversaire{} tué{}", en: "{} kill{}" },
  noKill: { fr: "aucun adversaire tué", en: "no kill" },
  minSec: { fr: "{} min {}", en: "{} min {} s" },
  min: { fr: "{} min", en: "{} min" },
  sec: { fr: "{} s", en: "{} s" },

  objectiveReading: {
    fr: "Ton équipe jouait {} ; l’adversaire le prend {} s après ta mort. Les données ne disent pas si les deux sont liés.",
    en: "Your team was playing {}; the enemy takes it {} s after your death. The data doesn't say whether the two are linked.",
  },
  objectiveInstruction: {
    fr: "Décide avant d’y aller : si ton équipe n’est pas au moins aussi nombreuse que l’adversaire autour de l’objectif, cède-le et prends autre chose en échange (une tour, des vagues, la vision du suivant).",
    en: "Decide before going: if your team isn't at least as many as the enemy around the objective, give it up and take something else in exchange (a tower, waves, vision of the next one).",
  },
  mapAwareness: {
    fr: "Avant chaque déplacement loin de ton équipe, dis-toi en une phrase ce que tu vas chercher et compte les adversaires visibles sur la mini-carte. Sans réponse, ou s’il en manque trois, reste où tu es.",
    en: "Before every move away from your team, tell yourself in one sentence what you are going for and count the enemies visible on the minimap. Without an answer, or if three are missing, stay where you are.",
  },

  afterAllyBase: { fr: "{} meurt à {}, toi {} s plus tard.", en: "{} dies at {}, you {} s later." },
  withReading: { fr: "Vous étiez dans le même combat.", en: "You were in the same fight." },
  withTrade: {
    fr: "Le combat ne se joue pas à sens unique : des deux côtés, des joueurs tombent. Après la mort de {}, compte ce qu’il reste de chaque équipe : reste si vous êtes au moins autant, décroche sinon. Ici, tu avais {} s pour le décider.",
    en: "The fight isn't one-sided: players fall on both sides. After {} dies, count what is left of each team: stay if you are at least as many, back off otherwise. Here, you had {} s to decide.",
  },
  withNoTrade: {
    fr: "Quand le premier coéquipier tombe sans qu’un adversaire soit mort, le combat se joue à un de moins : décroche à ce moment-là au lieu de finir l’échange. Ici, tu avais {} s pour le faire.",
    en: "When the first teammate falls with no enemy dead, the fight is played one short: back off at that moment instead of finishing the trade. Here, you had {} s to do it.",
  },
  joiningReading: { fr: "Tu arrivais alors que le combat avait déjà commencé.", en: "You were arriving when the fight had already started." },
  joiningInstruction: {
    fr: "Si un coéquipier meurt avant que tu sois à portée, n’entre pas : le combat est déjà à un de moins. Prends ce que la carte donne de l’autre côté (une vague, une tour, un camp) pendant que l’adversaire est occupé.",
    en: "If a teammate dies before you are in range, don't go in: the fight is already one short. Take what the map offers on the other side (a wave, a tower, a camp) while the enemy is busy.",
  },
  fleeingReading: { fr: "Tu avais déjà décidé de partir.", en: "You had already decided to leave." },
  fleeingInstruction: {
    fr: "Pars au moment où ton coéquipier est pris pour cible, pas à sa mort : ici, {} s ne t’ont pas suffi. Avant un combat incertain, repère d’avance ton chemin de sortie.",
    en: "Leave when your teammate is targeted, not when they die: here, {} s weren't enough. Before an uncertain fight, spot your way out in advance.",
  },
  apartReading: {
    fr: "Tu dis que sa mort était ailleurs sur la carte : la tienne se lit donc seule.",
    en: "You say their death was elsewhere on the map: yours is read on its own.",
  },
  afterAllyOther: {
    fr: "Revois ce moment avec une seule question : où étais-tu quand {} est tombé ? Si tu étais à portée, la consigne est de décrocher dès qu’un coéquipier meurt sans kill en retour.",
    en: "Review this moment with a single question: where were you when {} went down? If you were in range, the instruction is to back off as soon as a teammate dies with no kill in return.",
  },

  firstDownBase: { fr: "Tu tombes le premier, {} meurt {} s après.", en: "You go down first, {} dies {} s later." },
  fightBase: { fr: "Tu meurs avec au moins un coéquipier à proximité{}.", en: "You die with at least one teammate nearby{}." },
  engagedReading: { fr: "Tu dis avoir engagé.", en: "You say you engaged." },
  engagedCarry: {
    fr: "À ton rôle, ce n’est pas à toi d’entrer le premier : laisse un coéquipier plus résistant ouvrir le combat, et entre une fois que l’adversaire s’est engagé sur lui.",
    en: "In your role, it isn't up to you to go in first: let a sturdier teammate open the fight, and go in once the enemy has committed to them.",
  },
  engagedOther: {
    fr: "N’engage que si tes coéquipiers sont à portée de suivre dans la seconde : compte-les sur la mini-carte avant d’y aller, et attends celui qui est en retard.",
    en: "Only engage if your teammates are in range to follow within a second: count them on the minimap before going in, and wait for whoever is late.",
  },
  followedReading: { fr: "Tu dis avoir suivi l’engagement d’un coéquipier.", en: "You say you followed a teammate's engage." },
  followedInstruction: {
    fr: "Suivre un engagement ne veut pas dire entrer au même endroit. Reste à ta portée maximale et laisse l’adversaire s’occuper d’abord de celui qui a engagé.",
    en: "Following an engage doesn't mean going in at the same spot. Stay at your maximum range and let the enemy deal with whoever engaged first.",
  },
  caughtReading: { fr: "Tu dis avoir été attrapé avant que le combat commence.", en: "You say you got caught before the fight started." },
  caughtInstruction: {
    fr: "Avant un regroupement, reste derrière ton coéquipier le plus résistant, jamais devant lui ni sur le côté : celui qui est pris avant le combat le fait commencer à un de moins.",
    en: "Before a group-up, stay behind your sturdiest teammate, never in front of them or on the side: whoever gets caught before the fight makes it start one short.",
  },
  fightOther: {
    fr: "Revois ce moment en vidéo avec une seule question : qui avance le premier ? Si c’est toi, compte tes coéquipiers à portée avant d’avancer.",
    en: "Watch this moment on video with a single question: who steps forward first? If it's you, count your teammates in range before stepping forward.",
  },

  tradeBase: { fr: "Ton équipe tue {} {} s {} ta mort : un mort de chaque côté.", en: "Your team kills {} {} s {} your death: one down on each side." },
  worthReading: { fr: "Tu dis que l’échange était voulu.", en: "You say the trade was intended." },
  worthInstruction: {
    fr: "Un échange un pour un vaut le coup quand ta mort coûte moins que la sienne : regarde les primes, et ce que ton équipe peut prendre juste après. Garde ce choix pour les moments où une tour ou un objectif suit.",
    en: "A one-for-one trade is worth it when your death costs less than theirs: look at the bounties, and at what your team can take right after. Keep this choice for moments when a tower or an objective follows.",
  },
  greedyReading: { fr: "Tu dis que tu pouvais en sortir vivant.", en: "You say you could have made it out alive." },
  greedyInstruction: {
    fr: "Fixe-toi une règle simple : dès que {} tombe, ou dès que tes points de vie passent sous la moitié, tu recules sans chercher le kill suivant.",
    en: "Set yourself a simple rule: as soon as {} falls, or as soon as your health drops below half, you back off without looking for the next kill.",
  },
  tradeOther: {
    fr: "Demande-toi si tu pouvais reculer une fois l’échange gagné. Si oui, la consigne est de sortir du combat dès que le kill est acquis.",
    en: "Ask yourself whether you could back off once the trade was won. If so, the instruction is to leave the fight as soon as the kill is secured.",
  },

  outnumberedBase: { fr: "{} à ta mort, aucun coéquipier près de toi{}.", en: "{} in your death, no teammate near you{}." },
  pushingReading: { fr: "Tu dis que tu poussais une vague.", en: "You say you were pushing a wave." },
  pushingSupport: {
    fr: "Un support seul sur une voie donne un kill sans rien gagner : pousse avec ton tireur ou ton jungler, ou laisse la vague.",
    en: "A support alone in a lane gives away a kill for nothing: push with your marksman or your jungler, or leave the wave.",
  },
  pushingOwnSide: {
    fr: "Tu meurs de ton côté de la carte : {} adversaires sont venus jusqu’à toi. Quand tu pousses seul et qu’autant d’adversaires ont disparu de la mini-carte, recule sous ta tour avant qu’ils n’arrivent.",
    en: "You die on your side of the map: {} enemies came all the way to you. When you push alone and that many enemies have vanished from the minimap, back off under your tower before they arrive.",
  },
  pushingOther: {
    fr: "Avant de dépasser le milieu de la voie, compte les adversaires visibles sur la mini-carte. Ici {} sont venus sur toi : s’il en manque autant à l’écran, pousse la vague puis recule aussitôt.",
    en: "Before going past the middle of the lane, count the enemies visible on the minimap. Here {} came for you: if that many are missing from the screen, push the wave and back off right away.",
  },
  farmingReading: { fr: "Tu dis que tu farmais.", en: "You say you were farming." },
  farmingInstruction: {
    fr: "Avant de prendre un camp ou une vague loin de ton équipe, regarde où sont les adversaires : si {} ne sont pas visibles, farme du côté de la carte où se trouvent tes coéquipiers.",
    en: "Before taking a camp or a wave far from your team, look where the enemies are: if {} aren't visible, farm on the side of the map where your teammates are.",
  },
  visionReading: { fr: "Tu dis que tu allais poser la vision.", en: "You say you were going to place vision." },
  visionInstruction: {
    fr: "Pose ta vision avec un coéquipier, ou quand la vague la plus proche pousse vers l’adversaire. Seul, pose la balise depuis l’endroit le plus sûr, même moins profond.",
    en: "Place your vision with a teammate, or when the nearest wave pushes towards the enemy. Alone, place the ward from the safest spot, even if less deep.",
  },
  rejoiningReading: { fr: "Tu dis que tu rejoignais ton équipe.", en: "You say you were joining your team." },
  rejoiningInstruction: {
    fr: "Rejoins ton équipe par ta jungle ou par une voie que vous contrôlez, pas par la rivière ni par la jungle adverse. Dix secondes de détour valent mieux qu’une arrivée à un contre {}.",
    en: "Join your team through your jungle or a lane you control, not through the river or the enemy jungle. A ten-second detour beats arriving one against {}.",
  },

  duelBase: { fr: "{} te tue en un contre un{}{}.", en: "{} kills you one on one{}{}." },
  duelLevels: { fr: ", niveau {} contre {}", en: ", level {} against {}" },
  tookReading: { fr: "Tu dis avoir pris ce duel.", en: "You say you took this duel." },
  tookLevels: {
    fr: "Tu prends ce duel avec {} niveau{} de retard. Avant d’échanger, regarde le niveau adverse (touche Tab) : avec un niveau de moins, farme à distance et attends ton jungler.",
    en: "You take this duel {} level{} behind. Before trading, check the enemy's level (Tab key): one level down, farm from a distance and wait for your jungler.",
  },
  tookGold: {
    fr: "Tu prends ce duel avec environ {} gold non dépensés. Dès que ta vague te le permet, rentre acheter d’abord : tu reprendras le même combat avec un objet de plus.",
    en: "You take this duel with about {} unspent gold. As soon as your wave allows, go back and buy first: you will take the same fight again with one more item.",
  },
  tookEven: {
    fr: "Ce duel est perdu à niveaux proches : ne le reprends pas dans les mêmes conditions. Attends un objet de plus ou la présence de ton jungler avant de te battre à nouveau contre {}.",
    en: "This duel is lost at close levels: don't take it again in the same conditions. Wait for one more item or for your jungler before fighting {} again.",
  },
  forcedReading: { fr: "Tu dis que {} est venu te chercher.", en: "You say {} came for you." },
  forcedEnemyHalf: {
    fr: "Tu meurs dans la moitié adverse de la voie, là où {} a toute la longueur pour te poursuivre. Tant que tu ne gagnes pas ce duel, garde ta vague de ton côté du milieu.",
    en: "You die on the enemy half of the lane, where {} has the whole length to chase you. As long as you don't win this duel, keep your wave on your side of the middle.",
  },
  forcedOwnSide: {
    fr: "{} vient te chercher de ton côté de la carte. Reste hors de sa portée d’engagement et laisse la vague venir à toi : s’il doit avancer pour t’atteindre, c’est lui qui s’expose.",
    en: "{} comes for you on your side of the map. Stay out of their engage range and let the wave come to you: if they have to step forward to reach you, they are the one exposed.",
  },
  unawareReading: { fr: "Tu dis que tu ne l’as pas vu venir.", en: "You say you didn't see them coming." },
  unawareInstruction: {
    fr: "Prends l’habitude de chercher {} sur la mini-carte toutes les dix secondes : s’il n’y est pas, joue comme s’il venait vers toi.",
    en: "Get into the habit of looking for {} on the minimap every ten seconds: if they aren't there, play as if they were coming for you.",
  },
  duelOther: {
    fr: "Revois ce moment en vidéo avec une seule question : qui lance le premier sort ? Si c’est toi, vérifie les niveaux et ton or avant d’échanger.",
    en: "Watch this moment on video with a single question: who casts the first spell? If it's you, check the levels and your gold before trading.",
  },

  laneCost: { fr: "Cette mort te coûte environ {} gold d’écart en voie. {}", en: "This death costs you about {} gold of lane difference. {}" },
  laneParagraph: {
    fr: "Une mort en voie coûte surtout ce que ton adversaire prend pendant ton absence. Elle coûte peu quand ta vague vient d’entrer dans sa tour : il doit la farmer sous sa tour. Elle coûte le plus quand une grosse vague arrive sur ta tour : il la fait entrer, prend les sbires et les plaques. Avant un échange risqué, pousse d’abord ta vague.",
    en: "A lane death mostly costs what your opponent takes while you are away. It costs little when your wave has just entered their tower: they have to farm it under their tower. It costs the most when a big wave is reaching your tower: they let it in and take the minions and the plates. Before a risky trade, push your wave first.",
  },
  levelRemark: {
    fr: "Tu avais {} niveaux de retard sur {} : tant que l’écart existe, reste hors de sa portée.",
    en: "You were {} levels behind {}: as long as the gap lasts, stay out of their range.",
  },
  goldRemark: {
    fr: "Tu portais environ {} gold non dépensés : la prochaine fois que ta vague est poussée, rentre les changer en objet avant le combat suivant.",
    en: "You were carrying about {} unspent gold: next time your wave is pushed, go back and turn it into an item before the next fight.",
  },
  sameKiller: {
    fr: "{} t’a tué {} fois dans cette partie : c’est le champion à repérer sur la mini-carte avant chaque déplacement.",
    en: "{} killed you {} times this game: that's the champion to spot on the minimap before every move.",
  },
  quickRepeat: {
    fr: "Tu étais déjà mort {} plus tôt : après une mort, reprends par une vague sûre avant de retourner au contact.",
    en: "You had already died {} earlier: after a death, start again with a safe wave before going back into contact.",
  },
} as const satisfies Record<string, TextPair>;

export const VERDICTS = {
  noMean: {
    fr: "La chronologie de ces parties n’est pas disponible : seul ton témoignage peut servir de bilan.",
    en: "The timeline of these games isn't available: only your own account can serve as a review.",
  },
  noAnswer: {
    fr: "Tu n’as pas encore dit si tu avais pu appliquer la consigne : sans ton témoignage, ces chiffres ne disent rien d’elle.",
    en: "You haven't said yet whether you could apply the instruction: without your account, these figures say nothing about it.",
  },
  notApplied: {
    fr: "Tu dis ne pas avoir pu appliquer la consigne : ces parties ne permettent pas de la juger. Garde-la, ou choisis-en une plus simple à tenir.",
    en: "You say you couldn't apply the instruction: these games can't judge it. Keep it, or pick one that is easier to hold.",
  },
  noOrigin: {
    fr: "Le compte de la partie d’origine n’est pas connu : il n’y a pas de point de comparaison. Trois parties donnent une première impression, pas une preuve.",
    en: "The count of the original game isn't known: there is nothing to compare with. Three games give a first impression, not proof.",
  },
  better: {
    fr: "Ce type de mort est moins fréquent sur ces parties que dans celle d’origine, et tu dis avoir appliqué la consigne au moins en partie. Trois parties donnent une première impression, pas une preuve : continue pour la confirmer.",
    en: "This kind of death is less frequent over these games than in the original one, and you say you applied the instruction at least partly. Three games give a first impression, not proof: keep going to confirm it.",
  },
  notBetter: {
    fr: "Ce type de mort n’est pas moins fréquent sur ces parties que dans celle d’origine, alors que tu dis avoir appliqué la consigne au moins en partie. Revois une de ces morts : l’intention était peut-être différente, et la consigne à choisir aussi.",
    en: "This kind of death isn't less frequent over these games than in the original one, although you say you applied the instruction at least partly. Review one of these deaths: the intention may have been different, and so may the instruction to pick.",
  },
} as const satisfies Record<string, TextPair>;
