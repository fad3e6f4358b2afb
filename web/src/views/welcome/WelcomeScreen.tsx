// The welcome screen over the whole window: the logo, then the Riot ID form or
// the player's welcome, then a fade while the profile icon flies to the chip.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Logo } from "../../shared/components/Logo";
import { Art, ProfileIcon, RankEmblem } from "../../shared/components/Picture";
import { ScoreRing } from "../../shared/components/ScoreRing";
import { Button, Spinner } from "../../shared/components/layout";
import { splashImage } from "../../shared/images";
import { lastSession, matchesOf, profileOf } from "../../shared/match-list";
import { useInstructionText } from "../../shared/review/instructions";
import { useMastery, type ChampionList } from "../../shared/site";
import type { PlayerRef } from "../../shared/storage";
import { fill, formatNumber, textOf, translateRank, useLang } from "../../shared/texts";
import type { WelcomeProps } from "../../main/view-props";
import { RiotIdForm } from "./RiotIdForm";
import { T } from "./texts";
import { favouriteChampion, masteryThousands } from "./welcome-logic";
import { WelcomeVideos } from "./WelcomeVideos";

export type WelcomeStep = "logo" | "riotid" | "welcome" | "leave";

export const LOGO_MS = 1_400;
export const LEAVE_MS = 650;
const LEAVE_EASING = "cubic-bezier(0.16, 1, 0.3, 1)";
const SHAPE_DELAY_MS = 90;
const RISE_DELAYS_MS = [80, 160, 220, 300, 380, 460, 600];
const STILL_CHAMPION = "Ivern";

const rise = (i: number): CSSProperties => ({ animationDelay: `${RISE_DELAYS_MS[i]}ms` });

function DrawnLogo() {
  const shapes = ["M40 36h52v184H40z", "M164 36h52v184h-52z", "M92 104h72v48H92z"];
  const colours = ["var(--primary)", "#ff8fad", "var(--foreground)"];
  return (
    <div className="flex flex-col items-center gap-4" data-welcome-logo>
      <svg viewBox="0 0 256 256" className="size-28" aria-hidden="true">
        {shapes.map((d, i) => (
          <path key={d} d={d} pathLength={1} className="intro-stroke" stroke={colours[i]} strokeWidth={6} fill={colours[i]} style={{ animationDelay: `${i * SHAPE_DELAY_MS}ms, ${600 + i * SHAPE_DELAY_MS}ms` }} />
        ))}
      </svg>
      <span className="intro-word text-3xl font-semibold">HALVO</span>
    </div>
  );
}

interface GreetingProps {
  player: PlayerRef;
  data: WelcomeProps["data"];
  champions: ChampionList;
  canForget: boolean;
  forget: () => void;
  leave: () => void;
  iconBox: React.RefObject<HTMLDivElement | null>;
}

function Greeting({ player, data, champions, canForget, forget, leave, iconBox }: GreetingProps) {
  const lang = useLang();
  const profile = profileOf(data.data);
  const matches = useMemo(() => matchesOf(data.data), [data.data]);
  const mastery = useMastery(player, lang);
  const instruction = useInstructionText(player, lang);
  const art = favouriteChampion(mastery, matches);
  const session = lastSession(matches);
  const solo = profile?.queues.find((q) => q.queue === "solo") ?? null;
  const masteryLine = masteryThousands(mastery);
  const [name, tag] = [player.riotId.slice(0, player.riotId.lastIndexOf("#")), player.riotId.slice(player.riotId.lastIndexOf("#") + 1)];
  const ready = data.data !== null || data.error !== null;
  const aurora = <div className="aurora absolute inset-0" />;

  let standing;
  if (solo) {
    standing = (
      <div className="flex items-center gap-3" data-solo>
        <RankEmblem rank={solo.rankLabel} className="h-12 w-12" />
        <div>
          <p className="text-lg font-semibold">
            {translateRank(solo.rankLabel, lang)} <span className="text-muted-foreground">{formatNumber(lang, solo.lp)} LP</span>
          </p>
          <p className="text-sm text-muted-foreground">{fill(textOf(T.rankedSolo, lang), solo.wins, solo.losses)}</p>
        </div>
      </div>
    );
  } else if (data.data) {
    standing = <p className="text-sm text-muted-foreground">{textOf(T.unrankedSolo, lang)}</p>;
  } else if (data.error) {
    standing = <p className="text-sm text-ice">{data.error}</p>;
  } else {
    standing = <Spinner />;
  }

  return (
    <>
      {art ? (
        <Art src={splashImage(art, 0)} className="welcome-art absolute inset-0 size-full object-cover opacity-60" data-welcome-art={art} placeholder={aurora} />
      ) : (
        aurora
      )}
      <div className="absolute inset-0 bg-gradient-to-t from-background via-background/70 to-background/30" />
      <header className="welcome-rise relative flex items-center gap-3 px-8 py-5" style={rise(0)}>
        <Logo className="size-6" />
        <span className="font-semibold">HALVO</span>
        {canForget && (
          <div className="ml-auto flex gap-2">
            <Button variant="ghost" onClick={forget}>{textOf(T.notYou, lang)}</Button>
            <Button variant="ghost" onClick={leave}>{textOf(T.skip, lang)}</Button>
          </div>
        )}
      </header>
      <div className="relative flex flex-1 flex-col items-start justify-center gap-6 px-16">
        <div className="welcome-rise flex items-center gap-5" style={rise(1)}>
          <div ref={iconBox} className="size-24 shrink-0" data-welcome-icon>
            {profile?.icon != null ? (
              <ProfileIcon icon={profile.icon} className="size-24 ring-2 ring-primary" />
            ) : (
              // The spinner turns only while the profile is being read.
              <div className="grid size-24 place-items-center">{!ready && <Spinner className="size-8" />}</div>
            )}
          </div>
          <div>
            <p className="text-sm text-muted-foreground">{textOf(T.welcome, lang)}</p>
            <h1 className="text-5xl font-semibold" data-welcome-name>
              {name}
              <span className="ml-2 text-2xl text-muted-foreground">#{tag}</span>
            </h1>
          </div>
        </div>
        <div className="welcome-rise flex items-center gap-10" style={rise(2)}>
          {standing}
          {session && (
            <div className="flex items-center gap-3" data-last-session>
              <ScoreRing score={session.score} className="size-12" />
              <div>
                <p className="text-sm font-semibold">{textOf(T.lastSession, lang)}</p>
                <p className="text-sm text-muted-foreground">{fill(textOf(T.sessionTally, lang), session.wins, session.losses)}</p>
              </div>
            </div>
          )}
        </div>
        {instruction && (
          <p className="welcome-rise text-sm" style={rise(3)} data-welcome-instruction>
            <span className="text-muted-foreground">{textOf(T.yourInstruction, lang)}</span>
            {instruction}
          </p>
        )}
        <div className="welcome-rise" style={rise(4)}>
          <Button variant="primary" className="px-6 py-2.5 text-base" onClick={leave} disabled={!ready}>
            {!ready && <Spinner className="size-4 text-primary-foreground" />}
            {textOf(ready ? T.enter : T.readingProfile, lang)}
          </Button>
        </div>
      </div>
      {masteryLine && (
        <p className="welcome-rise relative px-8 py-5 text-sm text-muted-foreground" style={rise(6)} data-welcome-mastery>
          <span className="font-semibold text-foreground">{champions.name(masteryLine.id)}</span>{" "}
          {fill(textOf(T.masteryPoints, lang), formatNumber(lang, masteryLine.thousands))}
        </p>
      )}
    </>
  );
}

export function WelcomeScreen({ player, data, champions, defaultRegion, canForget, choose, forget, done, seen }: WelcomeProps) {
  const lang = useLang();
  const [step, setStep] = useState<WelcomeStep>("logo");
  const iconBox = useRef<HTMLDivElement>(null);
  const hasPlayer = player !== null;

  useEffect(() => {
    if (!seen) return;
    const timer = setTimeout(() => setStep((s) => (s === "logo" ? (hasPlayer ? "welcome" : "riotid") : s)), LOGO_MS);
    return () => clearTimeout(timer);
    // Only the first step waits; later changes of the player are followed below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [seen]);

  // The League client started during the form: greet its account at once.
  useEffect(() => {
    if (hasPlayer && step === "riotid") setStep("welcome");
  }, [hasPlayer, step]);

  const leave = useCallback(() => {
    setStep((s) => {
      if (s === "leave") return s;
      const icon = iconBox.current;
      const chip = document.querySelector<HTMLElement>("[data-account-chip]");
      if (icon && chip) {
        const a = icon.getBoundingClientRect();
        const c = chip.getBoundingClientRect();
        if (a.height > 0 && c.height > 0) {
          const dx = c.left + c.height / 2 - (a.left + a.width / 2);
          const dy = c.top + c.height / 2 - (a.top + a.height / 2);
          icon.style.transition = `transform ${LEAVE_MS}ms ${LEAVE_EASING}`;
          icon.style.transformOrigin = "center";
          icon.style.transform = `translate(${dx}px, ${dy}px) scale(${(0.62 * c.height) / a.height})`;
        }
      }
      return "leave";
    });
  }, []);

  useEffect(() => {
    if (step !== "leave") return;
    const timer = setTimeout(done, LEAVE_MS);
    return () => clearTimeout(timer);
  }, [step, done]);

  useEffect(() => {
    if (step !== "welcome") return;
    const key = (e: KeyboardEvent) => {
      if (e.key === "Enter" || e.key === "Escape") {
        e.preventDefault();
        leave();
      }
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [step, leave]);

  const showGreeting = player !== null && (step === "welcome" || step === "leave");
  return (
    <div
      className="fixed inset-0 z-[60] flex flex-col overflow-hidden bg-background"
      style={{ opacity: step === "leave" ? 0 : 1, transition: `opacity ${LEAVE_MS}ms ease-out`, pointerEvents: step === "leave" ? "none" : undefined }}
      data-welcome={step}
    >
      {step === "logo" && (
        <div className="grid flex-1 place-items-center">
          <DrawnLogo />
        </div>
      )}
      {step === "riotid" && (
        <>
          <Art src={splashImage(STILL_CHAMPION, 0)} className="absolute inset-0 size-full object-cover" data-welcome-still />
          <WelcomeVideos />
          <div className="absolute inset-0 bg-gradient-to-r from-background via-background/80 to-background/20" />
          <header className="relative flex items-center gap-3 px-8 py-5">
            <Logo className="size-6" />
            <span className="font-semibold">HALVO</span>
            <Button variant="ghost" className="ml-auto" onClick={leave}>{textOf(T.skip, lang)}</Button>
          </header>
          <div className="relative flex flex-1 items-center px-16">
            <RiotIdForm defaultRegion={defaultRegion} found={(p) => {
              choose(p);
              setStep("welcome");
            }} />
          </div>
        </>
      )}
      {showGreeting && (
        <Greeting
          player={player}
          data={data}
          champions={champions}
          canForget={canForget}
          forget={() => {
            forget();
            setStep("riotid");
          }}
          leave={leave}
          iconBox={iconBox}
        />
      )}
    </div>
  );
}
