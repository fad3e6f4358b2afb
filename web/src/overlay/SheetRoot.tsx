// The players sheet window: follows `sheet-state`, polls the live game and the
// scouting while a game is on, lets the player drag a card onto its right lane
// and draws the sheet scaled to the window.
import { useMemo, useState } from "react";
import { RotateCcw, RefreshCw, X } from "lucide-react";
import { ChampionIcon } from "../shared/components/Picture";
import { Button } from "../shared/components/layout";
import { liveSnapshot } from "../shared/lanes";
import { useForms, useInGamePhase, useLiveGame, useScouting } from "../shared/live/hooks";
import { lanePairs } from "../shared/live/scouting";
import { isObject } from "../shared/match-list";
import { onSheetState, setOverlaySheet, sheetState, type SheetState } from "../shared/native";
import { SHEET_HEIGHT, SHEET_WIDTH, sheetScale } from "../shared/sheet/card-model";
import { textFloor } from "../shared/overlay-geometry";
import { SHEET_COLOURS } from "../shared/sheet/PlayerCard";
import { PlayersSheet } from "../shared/sheet/PlayersSheet";
import { T as S } from "../shared/sheet/texts";
import { useChampionList } from "../shared/site";
import { followStoredKey, KEYS, readStored, type PlayerRef } from "../shared/storage";
import { textOf, useLang } from "../shared/texts";
import { modeOfGame } from "../shared/champion-build";
import { useChampionBuildState, useGameMode } from "../shared/use-champion-build";
import { useLaneDrag, useLanes } from "../shared/use-lanes";
import { useSentState } from "./use-sent-state";
import { useWindowSize } from "./use-window-size";

const SHEET_HIDDEN: SheetState = { visible: false, game: false, other: false };

export const SHOWN_POLL_MS = 2_000;
export const HIDDEN_POLL_MS = 5_000;

function readSheetPlayer(): PlayerRef | null {
  const raw = readStored(KEYS.overlayPlayer);
  return isObject(raw) && typeof raw.riotId === "string" && typeof raw.region === "string" ? { riotId: raw.riotId, region: raw.region } : null;
}

/** The players sheet, opened over the game or on the other screen. */
export function SheetPage() {
  const lang = useLang();
  const [state] = useSentState<SheetState>(SHEET_HIDDEN, onSheetState, sheetState);
  const phase = useInGamePhase();
  const inGame = phase || state.game || state.visible;
  const [refresh, setRefresh] = useState(0);
  const player = followStoredKey(KEYS.overlayPlayer, readSheetPlayer);
  const champions = useChampionList(lang);

  const live = useLiveGame(state.game || state.visible, state.visible ? SHOWN_POLL_MS : HIDDEN_POLL_MS, refresh);
  const snapshot = useMemo(() => (live.raw ? liveSnapshot(live.raw) : null), [live.raw]);
  const lanes = useLanes(snapshot, lang, true);
  const scouting = useScouting(player, inGame, lang, refresh);
  const forms = useForms(scouting.game?.gameId);

  const draft = lanes.draft;
  const rows = useMemo(
    () => (lanes.view ? lanePairs(lanes.view.lanes, scouting.game?.players ?? [], champions, draft?.lanes) : []),
    [lanes.view, scouting.game, champions, draft],
  );
  const estimate = typeof draft?.estimate === "number" && Number.isFinite(draft.estimate) ? draft.estimate : null;
  const myChampion = inGame ? (lanes.view?.me?.champion ?? null) : null;
  const myRole = lanes.view?.myRole ?? null;
  const queueMode = useGameMode(inGame, snapshot?.mode ?? "");
  const scoutedQueue = typeof scouting.game?.queueId === "number" ? scouting.game.queueId : scouting.lineup?.queueId;
  const mode = typeof scoutedQueue === "number" ? modeOfGame(scoutedQueue, snapshot?.mode ?? "") : queueMode;
  const { build, failure: buildFailure } = useChampionBuildState(myChampion, myRole, mode);

  const { drag, card } = useLaneDrag(lanes.move);
  const { width, height } = useWindowSize();
  const scale = sheetScale(width, height);

  const refreshAll = () => {
    setRefresh((n) => n + 1);
    lanes.refresh();
  };

  const hint = lanes.movable ? textOf(lanes.deduced ? S.deducedHint : S.movableHint, lang) : undefined;

  if (!state.visible && !inGame) return <div data-sheet-visible={state.visible} data-sheet-empty />;

  const actions = (
    <span className="flex items-center gap-1">
      {lanes.corrected && (
        <Button onClick={lanes.reset}>
          <RotateCcw className="size-3.5" />
          {textOf(S.originalPositions, lang)}
        </Button>
      )}
      <Button onClick={refreshAll}>
        <RefreshCw className="size-3.5" />
        {textOf(S.refresh, lang)}
      </Button>
      <Button onClick={() => setOverlaySheet(false)} title={textOf(S.closeTitle, lang)}>
        <X className="size-3.5" />
        {textOf(S.close, lang)}
      </Button>
    </span>
  );

  return (
    <div data-sheet-visible={state.visible} className="fixed inset-0 overflow-hidden bg-background text-foreground" style={SHEET_COLOURS}>
      <div className="absolute left-1/2 top-0" style={{ width: SHEET_WIDTH, height: SHEET_HEIGHT, transform: `translateX(-50%) scale(${scale})`, transformOrigin: "top center", ["--text-floor" as string]: textFloor(scale) }}>
        <PlayersSheet
          rows={rows}
          forms={forms.players}
          formsLoading={forms.loading}
          champions={champions}
          estimate={estimate}
          build={build}
          buildFailure={buildFailure}
          myChampion={myChampion}
          myRole={myRole}
          opacity={1}
          actions={actions}
          cardState={lanes.movable ? card : undefined}
          hint={hint}
          canSwitch={state.other}
        />
      </div>
      {drag && (
        <div className="pointer-events-none fixed z-50" style={{ left: drag.x - 20, top: drag.y - 20 }}>
          <ChampionIcon id={drag.champion} name={champions.name(drag.champion)} className="size-10 shadow-lg" />
        </div>
      )}
    </div>
  );
}
