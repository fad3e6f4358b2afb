import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { Button, Spinner } from "../shared/components/layout";
import { matchesOf, profileOf } from "../shared/match-list";
import {
  CLIENT_CLOSED, clientState, onClientState, setOpenWithLeague, setTrayLang, useRecordStatus, type ClientState,
} from "../shared/native";
import { useChampionList, usePlayerData, type PlayerDataState } from "../shared/site";
import { addRecentSearch, KEYS, notifyStoredKey, readStored, saveStored, useStoredSetting, type PlayerRef } from "../shared/storage";
import { fill, isLang, langOfLocale, LangProvider, phaseGroup, regionCode, startLang, textOf, type Lang, type PhaseGroup } from "../shared/texts";
import { useRecordSettings } from "../shared/use-record-settings";
import { useSeenOnce } from "../shared/visibility";
import { useOverlaySettingsPush, useRuneImport, useUpdates } from "./mounts";
import {
  canGoBack, canGoForward, clientPlayerOf, contentOf, currentView, isPlayerRef, NAV_START, navReducer, phaseStep, recentSearchOf, regionForOpen, welcomeShows,
  type AccountState, type SettingsSection, type ViewId,
} from "./nav";
import { useOverlayPlayerRecord } from "./overlay-player";
import { startReviewWait } from "./review-wait";
import { SettingsFrame } from "./settings/SettingsFrame";
import {
  AccountChoice, ChampionsView, ClipsView, HomeView, LiveView, MatchupsView, ProfileView, ReviewView, SearchPalette,
  UpdateBanner, UpdateButton, WelcomeScreen,
} from "./slots";
import { phaseText, T } from "./texts";
import { TitleBar } from "./TitleBar";
import type { OpenChampion } from "./view-props";

const normaliseManual = (raw: unknown): PlayerRef | null => (isPlayerRef(raw) ? { riotId: raw.riotId, region: raw.region } : null);
const normaliseIntro = (raw: unknown): boolean => raw !== false;


export function App() {
  // ---- League client ----
  const [client, setClient] = useState<ClientState>(CLIENT_CLOSED);
  const [known, setKnown] = useState(false);
  useEffect(() => {
    let live = true;
    // An event that came before the first answer is newer than it: the answer is then dropped.
    let heard = false;
    clientState().then(
      (s) => {
        if (!live || heard) return;
        setClient(s);
        setKnown(true);
      },
      () => live && setKnown(true),
    );
    const stop = onClientState((s) => {
      heard = true;
      setClient(s);
      setKnown(true);
    });
    setOpenWithLeague(readStored(KEYS.openWithLeague) !== false);
    return () => {
      live = false;
      stop();
    };
  }, []);

  // ---- language: a stored choice wins; until one is made, the League client's (the one it gave last
  // time until it is read) ----
  const [chosen, setChosen] = useState(() => isLang(readStored(KEYS.lang)));
  const [lang, setLang] = useState<Lang>(() => startLang(readStored(KEYS.lang), readStored(KEYS.shownLang), navigator.language));
  const locale = client.account?.locale;
  useEffect(() => {
    if (!chosen && locale) setLang(langOfLocale(locale));
  }, [chosen, locale]);
  useEffect(() => {
    document.documentElement.lang = lang;
    setTrayLang(lang);
    saveStored(KEYS.shownLang, lang);
    notifyStoredKey(KEYS.shownLang);
  }, [lang]);
  const chooseLanguage = useCallback((next: Lang) => {
    setLang(next);
    setChosen(true);
    saveStored(KEYS.lang, next);
    notifyStoredKey(KEYS.lang);
  }, []);

  // ---- settings the native side must know, pushed at every start ----
  useOverlaySettingsPush();
  useRecordSettings();
  const record = useRecordStatus();

  // ---- who is followed ----
  const [manual, updateManual] = useStoredSetting(KEYS.account, normaliseManual);
  const setManual = useCallback((player: PlayerRef | null) => updateManual(() => player), [updateManual]);
  const clientPlayer = useMemo(() => clientPlayerOf(client), [client]);
  const followed = clientPlayer ?? manual;
  const account: AccountState = useMemo(() => ({ clientPlayer, manual, followed, setManual }), [clientPlayer, manual, followed, setManual]);

  const updates = useUpdates(lang);
  const playerData = usePlayerData(followed, lang);
  const champions = useChampionList(lang);
  const group = phaseGroup(client);
  const runeImport = useRuneImport(group, champions, lang);
  useOverlayPlayerRecord(followed, playerData.data);

  // ---- navigation ----
  const [nav, dispatch] = useReducer(navReducer, NAV_START);
  const view = currentView(nav);
  const navigate = useCallback((to: ViewId) => dispatch({ type: "navigate", view: to }), []);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [openChampion, setOpenChampion] = useState<OpenChampion | null>(null);
  const [otherPlayer, setOtherPlayer] = useState<PlayerRef | null>(null);
  const [reviewMatch, setReviewMatch] = useState<string | null>(null);
  const [expandedMatch, setExpandedMatch] = useState<string | null>(null);
  const [section, setSection] = useState<SettingsSection>("general");
  const [bannerHidden, setBannerHidden] = useState(false);

  const chooseTab = useCallback((to: ViewId) => {
    if (to === "profile") setOtherPlayer(null);
    if (to === "champions") setOpenChampion(null);
    navigate(to);
  }, [navigate]);
  const openSection = useCallback((s: SettingsSection) => {
    setSection(s);
    navigate("settings");
  }, [navigate]);
  const openPlayer = useCallback((riotId: string, region?: string | null) => {
    setOtherPlayer({ riotId, region: regionForOpen(region, followed, client) });
    setExpandedMatch(null);
    navigate("profile");
  }, [followed, client, navigate]);
  const openChampionById = useCallback((id: string) => {
    setOpenChampion({ id, role: null });
    navigate("champions");
  }, [navigate]);

  // ---- the welcome screen's state (it steps aside for champion select and games) ----
  const [introEnabled, updateIntro] = useStoredSetting(KEYS.intro, normaliseIntro);
  const setIntroEnabled = useCallback((on: boolean) => updateIntro(() => on), [updateIntro]);
  const [introShown, setIntroShown] = useState(introEnabled);
  const [introDismissed, setIntroDismissed] = useState(false);

  // ---- following the phase, and waiting for the review of a finished game ----
  const lastGroup = useRef<PhaseGroup>("idle");
  const gameStart = useRef<{ at: number; known: Set<string> } | null>(null);
  const [awaiting, setAwaiting] = useState<{ at: number; known: Set<string> } | null>(null);
  const dataRef = useRef(playerData);
  dataRef.current = playerData;
  useEffect(() => {
    if (!known) return;
    const step = phaseStep(lastGroup.current, group, gameStart.current?.at ?? null);
    lastGroup.current = group;
    if (step.gameStarted) {
      gameStart.current = { at: Date.now(), known: new Set(matchesOf(dataRef.current.data).map((m) => m.id)) };
    }
    if (step.awaitReviewOf !== null && gameStart.current) setAwaiting(gameStart.current);
    if (step.welcomeAside) {
      // Only for this run: the stored setting still shows it at the next start.
      setIntroShown(false);
      setIntroDismissed(true);
    }
    if (step.toLive) navigate("live");
  }, [group, known, navigate]);

  useEffect(() => {
    if (!awaiting) return;
    return startReviewWait({
      gameStart: awaiting.at,
      known: awaiting.known,
      refresh: () => dataRef.current.refresh(true),
      found: (id) => {
        setReviewMatch(id);
        setAwaiting(null);
        navigate("review");
      },
      gaveUp: () => setAwaiting(null),
    });
  }, [awaiting, navigate]);

  // ---- another player opened from search ----
  const otherData = usePlayerData(otherPlayer, lang);
  useEffect(() => {
    const entry = otherPlayer ? recentSearchOf(otherPlayer, otherData.data) : null;
    if (entry) addRecentSearch(entry);
  }, [otherPlayer, otherData.data]);

  // ---- welcome screen ----
  const welcome = welcomeShows({ known, group, asked: introShown, hasFollowed: followed !== null, dismissed: introDismissed });
  // Once shown for want of a player, the screen stays until it is done: the
  // player it asked for (typed, or the League client's) is then greeted.
  useEffect(() => {
    if (welcome) setIntroShown(true);
  }, [welcome]);
  // At a hidden start (log-in) the screen is laid out at once, still, so that the window's first
  // showing shows it rather than a view it would cover; its steps wait for that showing.
  const seenOnce = useSeenOnce();
  const welcomeDone = useCallback(() => {
    setIntroShown(false);
    setIntroDismissed(true);
    navigate("home");
  }, [navigate]);

  // ---- Ctrl+K anywhere toggles the search palette ----
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "k") {
        e.preventDefault();
        setPaletteOpen((open) => !open);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // ---- the content area scrolls to its top on every change of what it shows ----
  const content = useRef<HTMLElement>(null);
  useEffect(() => {
    content.current?.scrollTo({ top: 0 });
  }, [view, otherPlayer, openChampion]);

  const profile = profileOf(playerData.data);
  const phase = textOf(phaseText(client.running, group), lang);
  const defaultRegion = regionCode(client.account?.region) ?? "euw";

  function profileView(player: PlayerRef, data: PlayerDataState) {
    return (
      <ProfileView
        player={player}
        data={data}
        champions={champions}
        expandedMatch={expandedMatch}
        setExpandedMatch={setExpandedMatch}
        openReview={(id) => {
          setReviewMatch(id);
          navigate("review");
        }}
      />
    );
  }

  const shown = contentOf(view, followed !== null, otherPlayer !== null);

  function body() {
    switch (shown) {
      case "champions":
        return <ChampionsView champions={champions} open={openChampion} setOpen={setOpenChampion} />;
      case "matchups":
        return <MatchupsView data={playerData} champions={champions} />;
      case "clips":
        return <ClipsView champions={champions} inGame={group === "game"} openSettings={() => openSection("record")} />;
      case "settings":
        return (
          <SettingsFrame
            section={section}
            setSection={setSection}
            lang={lang}
            chooseLanguage={chooseLanguage}
            client={client}
            account={account}
            playerData={playerData}
            champions={champions}
            introEnabled={introEnabled}
            setIntroEnabled={setIntroEnabled}
            replayIntro={() => setIntroShown(true)}
            updates={updates}
            openClips={() => navigate("clips")}
          />
        );
    }
    if (!followed || shown === "account-choice") return <AccountChoice client={client} choose={setManual} />;
    if (shown === "other-profile" && otherPlayer) {
      return (
        <>
          <div className="mx-auto flex max-w-6xl items-center justify-between gap-3 px-6 pt-4 text-sm" data-other-profile>
            <span className="text-muted-foreground">{fill(textOf(T.otherProfile, lang), otherPlayer.riotId)}</span>
            <Button variant="outline" onClick={() => setOtherPlayer(null)}>{textOf(T.backToMine, lang)}</Button>
          </div>
          {profileView(otherPlayer, otherData)}
        </>
      );
    }
    switch (shown) {
      case "home":
        return (
          <HomeView
            player={followed}
            data={playerData}
            champions={champions}
            openReview={(id) => {
              setOtherPlayer(null);
              setExpandedMatch(id);
              navigate("profile");
            }}
            openTab={chooseTab}
          />
        );
      case "profile":
        return profileView(followed, playerData);
      case "live":
        return (
          <LiveView
            stage={group}
            player={followed}
            profile={playerData.data ? (playerData.data.profile ?? null) : null}
            champions={champions}
            awaitingReview={awaiting !== null}
            matches={matchesOf(playerData.data)}
            runeImport={runeImport}
            openOverlays={() => openSection("overlays")}
          />
        );
      default:
        return <ReviewView player={followed} data={playerData} champions={champions} reviewMatch={reviewMatch} setReviewMatch={setReviewMatch} />;
    }
  }

  return (
    <LangProvider lang={lang}>
      <div className="flex h-full flex-col">
        <TitleBar
          lang={lang}
          current={view}
          canBack={canGoBack(nav)}
          canForward={canGoForward(nav)}
          back={() => dispatch({ type: "back" })}
          forward={() => dispatch({ type: "forward" })}
          choose={chooseTab}
          hasPlayer={followed !== null}
          dots={{ live: group === "select" || group === "game" || awaiting !== null, clips: record.state === "recording" }}
          updateButton={updates.installable !== null ? <UpdateButton updates={updates} show={() => setBannerHidden(false)} /> : null}
          paletteOpen={paletteOpen}
          togglePalette={() => setPaletteOpen((open) => !open)}
          settingsDot={updates.available}
          settingsDotStill={bannerHidden}
          chip={followed ? { player: followed, icon: profile?.icon ?? null, rankLabel: profile?.rankLabel || null, running: client.running, phase } : null}
        />
        <UpdateBanner updates={updates} hidden={bannerHidden} hide={() => setBannerHidden(true)} details={() => openSection("updates")} />
        <main ref={content} className="app-backdrop relative flex-1 overflow-y-auto" data-view={view} data-content={known ? shown : "loading"}>
          {known ? (
            body()
          ) : (
            <div className="grid h-full place-items-center" role="status" aria-label={textOf(T.loading, lang)}>
              <Spinner className="size-8" />
            </div>
          )}
        </main>
        <SearchPalette open={paletteOpen} close={() => setPaletteOpen(false)} champions={champions} openPlayer={openPlayer} openChampion={openChampionById} />
        {welcome && (
          <WelcomeScreen
            seen={seenOnce}
            player={followed}
            data={playerData}
            champions={champions}
            defaultRegion={defaultRegion}
            canForget={!clientPlayer && manual !== null}
            choose={setManual}
            forget={() => setManual(null)}
            done={welcomeDone}
          />
        )}
      </div>
    </LangProvider>
  );
}
