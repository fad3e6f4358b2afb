// The game overlay: draws the widgets over the game window, which shows
// through, follows the native side's overlay state and tells it which
// rectangles take the mouse.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useChampionList } from "../shared/site";
import { useLastSiteReach } from "../shared/site-reach";
import { modeOfGame } from "../shared/champion-build";
import { useGameMode, useChampionBuild } from "../shared/use-champion-build";
import { useAbilityIcons, useItemNames } from "../shared/static-data";
import { liveSnapshot } from "../shared/lanes";
import { loadingInputs } from "../shared/loading/game-players";
import { useLanes } from "../shared/use-lanes";
import { lanePairs } from "../shared/live/scouting";
import type { PacePoint } from "../shared/live/pace";
import {
  useForms, useGameLookup, useLineup, useLiveDraft, useLiveGame, useLiveSkills, useStoredScouting,
} from "../shared/live/hooks";
import { isObject, type Loose } from "../shared/match-list";
import {
  onOverlayState, onOverlayTab, overlayState, setOverlayGrab, setOverlayPlaying, setOverlayTabOpen, type OverlayState,
} from "../shared/native";
import { isMovableWidget, isWidgetVisible, scoreboardToggles, widgetStyle } from "../shared/overlay-geometry";
import { GAME_WIDGETS, type WidgetId } from "../shared/overlay-settings";
import { useInstructionText } from "../shared/review/instructions";
import { followStoredKey, KEYS, readStored, type PlayerRef } from "../shared/storage";
import { textOf, useLang } from "../shared/texts";
import { useHudSettings, useOverlaySettings } from "../shared/use-overlay-settings";
import {
  gameInputs, gameStarted, hoveredWidget, isLive, loadingPhase, myTeamOf, overlayContext, tabsDrawn,
} from "./overlay-logic";
import { PlacementMode } from "./placement/PlacementMode";
import { changeScale, DRAGGABLE_ATTR, setEnabled, usePlacementDrag } from "./placement/use-placement-drag";
import { WidgetHandle } from "./placement/WidgetHandle";
import { DRAWN_PARTS_ATTR, useHotRects } from "./use-hot-rects";
import { useSentState } from "./use-sent-state";
import { useWindowSize } from "./use-window-size";
import { defaultInputs, readWidgetInputs, type Team, type WidgetExtras, type WidgetInputs } from "./widgets/inputs";
import { W } from "./widgets/texts";
import { WidgetView } from "./widgets/WidgetView";

export const LIVE_POLL_MS = 1_500;
/** How long the page waits for the players sheet's scouting before asking the site itself. */
export const OWN_LOOKUP_AFTER_MS = 12_000;

const HIDDEN: OverlayState = {
  visible: false,
  tab: false,
  key: false,
  preview: false,
  panel: false,
  sheet: false,
  edit: false,
  over: -1,
  mode: "",
};

interface OverlayPlayer extends PlayerRef {
  rank: string | null;
}

function readOverlayPlayer(): OverlayPlayer | null {
  const raw = readStored(KEYS.overlayPlayer);
  if (!isObject(raw) || typeof raw.riotId !== "string" || typeof raw.region !== "string") return null;
  return { riotId: raw.riotId, region: raw.region, rank: typeof raw.rank === "string" ? raw.rank : null };
}

interface PreviewRequest {
  context: unknown;
  inputs: WidgetInputs;
  myTeam: Team;
}

function readPreview(): PreviewRequest | null {
  const raw = readStored(KEYS.overlayPreview);
  if (!isObject(raw)) return null;
  return { context: raw.context, inputs: readWidgetInputs(raw.inputs), myTeam: raw.myTeam === "CHAOS" ? "CHAOS" : "ORDER" };
}

/** A number that grows each time the overlay starts showing the game again. */
function useLivePeriod(live: boolean): number {
  const ref = useRef({ live: false, period: 0 });
  if (ref.current.live !== live) ref.current = { live, period: ref.current.period + (live ? 1 : 0) };
  return ref.current.period;
}

/** True from `delayMs` after `on` turned true, until it turns false. */
function useAfter(on: boolean, delayMs: number): boolean {
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    setPassed(false);
    if (!on) return;
    const timer = setTimeout(() => setPassed(true), delayMs);
    return () => clearTimeout(timer);
  }, [on, delayMs]);
  return on && passed;
}

/** Widgets that draw a few marks in a box the game shows through (see DRAWN_SELECTOR). */
const DRAWN_IN_PARTS: ReadonlySet<WidgetId> = new Set<WidgetId>(["minimap", "gold"]);
const drawnInParts = (id: WidgetId) => (DRAWN_IN_PARTS.has(id) ? { [DRAWN_PARTS_ATTR]: "" } : {});

export function OverlayRoot() {
  const lang = useLang();
  const [state, setState] = useSentState<OverlayState>(HIDDEN, onOverlayState, overlayState);
  useEffect(() => onOverlayTab((open) => setState((s) => (s.tab === open ? s : { ...s, tab: open }))), [setState]);
  const [settings, update] = useOverlaySettings();
  const hud = useHudSettings();
  const { width, height } = useWindowSize();
  const champions = useChampionList(lang);
  const player = followStoredKey(KEYS.overlayPlayer, readOverlayPlayer);
  const preview = followStoredKey(KEYS.overlayPreview, readPreview);
  const instruction = useInstructionText(player, lang);

  // ---- live data, loading phase, context ----
  const live = isLive(state);
  const period = useLivePeriod(live);
  const { raw, failed } = useLiveGame(live, LIVE_POLL_MS, period);
  const reached = useRef({ period: -1, reached: false });
  if (reached.current.period !== period) reached.current = { period, reached: false };
  if (live && raw && !failed && gameStarted(raw)) reached.current.reached = true;
  const loading = loadingPhase(live, raw, failed, reached.current.reached);
  const context = overlayContext(state.preview, preview?.context, loading);
  const realData = live && !loading && raw !== null;
  useEffect(() => {
    if (realData) setOverlayPlaying(true);
  }, [realData]);

  // ---- the ten players, for the loading and scouting widgets ----
  const wantPlayers = live && (settings.widgets.loading.enabled || settings.widgets.scout.enabled);
  const stored = useStoredScouting(wantPlayers ? player : null);
  const askSite = useAfter(wantPlayers && !stored, OWN_LOOKUP_AFTER_MS);
  const own = useGameLookup(player, askSite, lang);
  const lineup = useLineup(wantPlayers);
  const loadingGame = stored ?? own.game;
  const forms = useForms(loadingGame?.gameId ?? null);
  const myLoadingRole = loadingGame?.players.find((p) => p.isMe)?.role ?? null;
  const duels = useLiveDraft(loadingGame, champions, myLoadingRole, wantPlayers && loading && settings.widgets.loading.enabled);
  // Told by this window's own requests (its lookup of the game, among others).
  const siteAway = useLastSiteReach() === "unreachable";

  // ---- the game context's inputs ----
  const snapshot = useMemo(() => (raw && !state.preview ? liveSnapshot(raw) : null), [raw, state.preview]);
  const lanes = useLanes(snapshot, lang, state.panel);
  const history = useRef<PacePoint[]>([]);
  const liveMode = snapshot?.mode ?? "";
  const gameMode = useGameMode(live, liveMode);
  const skillsOn = realData && context === "game" && settings.enabled && settings.widgets.skill.enabled;
  const skills = useLiveSkills(skillsOn);

  const inputs = useMemo((): WidgetInputs | null => {
    if (state.preview) return preview ? { ...preview.inputs, goal: instruction } : null;
    if (context === "loading") {
      return { ...defaultInputs(), ...loadingInputs({ scouted: loadingGame, lineup, duels, siteAway, doc: raw, champions, lang }) };
    }
    if (!raw || !lanes.view) return null;
    const draft = lanes.draft;
    const scoutPlayers = stored?.players ?? own.game?.players ?? [];
    const estimate = draft && typeof draft.estimate === "number" ? draft.estimate : null;
    const made = gameInputs({
      raw: raw as Loose,
      snapshot: lanes.view,
      history: history.current,
      rank: player?.rank,
      goal: instruction,
      scout: lanePairs(lanes.view.lanes, scoutPlayers, champions, draft?.lanes),
      scoutEstimate: estimate,
    });
    history.current = made.history;
    if (skills) {
      const abilities = isObject(skills.abilities) ? skills.abilities : null;
      return { ...made, abilities: abilities ?? made.abilities, level: typeof skills.level === "number" ? skills.level : made.level };
    }
    return made;
  }, [state.preview, preview, instruction, context, loadingGame, lineup, duels, siteAway, lang, raw, lanes, stored, own.game, player, champions, skills]);

  const myTeam: Team = state.preview ? (preview?.myTeam ?? "ORDER") : myTeamOf(raw);
  const champion = inputs?.champion ?? null;
  const build = useChampionBuild(champion, inputs?.role ?? null, state.preview ? null : (gameMode ?? modeOfGame(null, liveMode)));
  const spells = useAbilityIcons(context === "game" && settings.widgets.skill.enabled ? champion : null);
  const itemName = useItemNames(lang);
  const toggles = scoreboardToggles(settings, hud);
  const onResync = context === "game" && !state.preview && toggles ? () => setOverlayTabOpen(false) : undefined;
  const extras: WidgetExtras = { build, spells, itemName, hud, myTeam, editing: state.edit, forms, onResync };

  // ---- hovering, dragging and the rectangles ----
  const container = useRef<HTMLDivElement>(null);
  const [grabbed, setGrabbed] = useState<WidgetId | null>(null);
  const onGrab = useCallback((on: boolean) => {
    setOverlayGrab(on);
    if (!on) setGrabbed(null);
  }, []);
  const { handlers, placed } = usePlacementDrag({ container, settings, hud, onChange: update, onSelect: setGrabbed, onGrab });
  // The Tab value whose widgets the native side shows whole: a swap draws both sets until it shows
  // the new one too. Out of sight nothing is shown, and nothing is swapped.
  const [shownTab, setShownTab] = useState(false);
  if (!state.visible && shownTab !== state.tab) setShownTab(state.tab);
  const wantedTab = state.tab;
  const { measure, watched } = useHotRects(() => setShownTab(wantedTab));
  const hovered = hoveredWidget(grabbed, state.over, watched.current);
  useEffect(() => measure(), [hovered, measure]);
  const onShown = useCallback(() => measure(), [measure]);

  if (!state.visible || !inputs) return <div className="h-full w-full" data-overlay-mode={state.mode} />;
  if (state.edit && context === "game") {
    return (
      <div className="relative h-full w-full" data-overlay-mode={state.mode}>
        <PlacementMode settings={settings} update={update} hud={hud} inputs={inputs} extras={{ ...extras, editing: true }} champions={champions} width={width} height={height} />
      </div>
    );
  }

  const candidates: WidgetId[] = context === "loading" ? ["loading"] : [...GAME_WIDGETS];
  const drawn = candidates.filter((id) => {
    if (!settings.enabled || !settings.widgets[id].enabled) return false;
    if (state.preview) return (id === "scout") === state.panel;
    if (context === "loading") return true;
    return tabsDrawn(shownTab, state.tab).some((tab) => isWidgetVisible(settings, id, tab, state.key, state.panel));
  });
  const movable = (id: WidgetId) => context === "game" && !state.preview && isMovableWidget(id) && settings.widgets[id].auto !== true;

  return (
    <div ref={container} className="relative h-full w-full" data-overlay-mode={state.mode} data-context={context}>
      {state.preview && (
        <div className="absolute left-1/2 -translate-x-1/2 -translate-y-1/2 rounded-full bg-black/80 px-4 py-1.5 text-sm font-semibold" style={{ top: "11%" }} data-preview-banner>
          {textOf(W.previewBanner, lang)}
          {inputs.example && textOf(W.exampleValues, lang)}
        </div>
      )}
      {drawn.map((id) => {
        const view = <WidgetView id={id} settings={settings} inputs={inputs} extras={extras} champions={champions} width={width} height={height} />;
        if (!movable(id)) {
          return (
            <div key={id} style={widgetStyle(id, settings, hud, width, height)} data-widget={id} {...drawnInParts(id)}>
              {view}
            </div>
          );
        }
        const shown = placed(id, width, height);
        return (
          <div key={id} style={widgetStyle(id, shown, hud, width, height)} data-widget={id} {...drawnInParts(id)} {...{ [DRAGGABLE_ATTR]: id }}>
            <WidgetHandle
              id={id}
              hovered={hovered === id}
              drag={handlers(id)}
              onScale={(delta) => update((s) => changeScale(s, id, delta, hud, width, height))}
              onHide={() => update((s) => setEnabled(s, id, false))}
              onShown={onShown}
            >
              <WidgetView id={id} settings={shown} inputs={inputs} extras={extras} champions={champions} width={width} height={height} />
            </WidgetHandle>
          </div>
        );
      })}
    </div>
  );
}
