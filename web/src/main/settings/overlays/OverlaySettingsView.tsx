// The "Overlays" settings section: the plan with example widgets, the selected
// widget's settings, the settings of all overlays, the overlay key and the
// 8-second trial on the screen.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { GripVertical } from "lucide-react";
import { cn } from "../../../shared/cn";
import { Button, Card, SectionHeader } from "../../../shared/components/layout";
import { matchesOf, profileOf, sortMatches } from "../../../shared/match-list";
import { inDesktop, overlayPreview, setOverlayPanel } from "../../../shared/native";
import { defaultOverlaySettings, FIXED_WIDGETS, GAME_WIDGETS, LIMITS, type OverlaySettings, type Visibility, type WidgetId } from "../../../shared/overlay-settings";
import { useInstructionText } from "../../../shared/review/instructions";
import { useMastery, type ChampionList, type PlayerDataState } from "../../../shared/site";
import { useAbilityIcons, useItemNames } from "../../../shared/static-data";
import { KEYS, saveStored, type PlayerRef } from "../../../shared/storage";
import { fill, formatNumber, textOf, useLang, type TextPair } from "../../../shared/texts";
import { useChampionBuild } from "../../../shared/use-champion-build";
import { useHudSettings, useOverlaySettings } from "../../../shared/use-overlay-settings";
import { defaultInputs, type WidgetExtras, type WidgetInputs } from "../../../overlay/widgets/inputs";
import { WIDGET_NAMES } from "../../../overlay/widgets/texts";
import type { SettingsSectionProps } from "../../view-props";
import { Row, Segmented, Slider, Switch } from "../controls";
import { exampleGameInputs, exampleLoadingPlayers } from "./examples";
import { HotkeyCapture } from "./HotkeyCapture";
import { OverlayPreview } from "./OverlayPreview";
import { contextWidgets, moveLine, putBackInPlace, selectionIn, type OverlayContext } from "./settings-logic";
import { LONG_PACE_LABELS, T, WIDGET_HINTS } from "./texts";

export const TRIAL_SECONDS = 8;
export const PANEL_DELAY_MS = 500;

/** The settings frame's section. */
export function OverlaysSection({ account, playerData, champions }: SettingsSectionProps) {
  return <OverlaySettingsView player={account.followed} playerData={playerData} champions={champions} />;
}

export interface OverlaySettingsViewProps {
  player: PlayerRef | null;
  playerData: PlayerDataState;
  champions: ChampionList;
}

const percent = (v: number, lang: "fr" | "en") => `${formatNumber(lang, Math.round(v * 100))}${lang === "fr" ? " %" : "%"}`;

export function OverlaySettingsView({ player, playerData, champions }: OverlaySettingsViewProps) {
  const lang = useLang();
  const t = (pair: TextPair) => textOf(pair, lang);
  const [settings, update] = useOverlaySettings();
  const hud = useHudSettings();
  const [context, setContext] = useState<OverlayContext>("game");
  const [chosen, setChosen] = useState<WidgetId>("pace");
  const selected = selectionIn(context, chosen);
  const [trying, setTrying] = useState(false);
  const timers = useRef<Array<ReturnType<typeof setTimeout>>>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  // Example inputs.
  const profile = profileOf(playerData.data);
  const matches = useMemo(() => matchesOf(playerData.data), [playerData.data]);
  const lastMatch = useMemo(() => sortMatches(matches)[0] ?? null, [matches]);
  const mastery = useMastery(player, lang);
  const goal = useInstructionText(player, lang);
  const card = useMemo(
    () =>
      exampleLoadingPlayers({
        profile, riotId: player?.riotId ?? null, mastery, matches,
        championKey: (id) => champions.all.find((c) => c.id.toLowerCase() === id.toLowerCase())?.key ?? null,
      })[0] ?? null,
    [profile, player?.riotId, mastery, matches, champions],
  );
  const gameInputs: WidgetInputs = useMemo(
    () => exampleGameInputs({ match: lastMatch, profile, goal, card }),
    [lastMatch, profile, goal, card],
  );
  const loadingInputs: WidgetInputs = useMemo(() => ({ ...defaultInputs(), players: card ? [card] : [], example: true }), [card]);
  const inputs = context === "game" ? gameInputs : loadingInputs;
  const build = useChampionBuild(gameInputs.champion, gameInputs.role, null);
  const spells = useAbilityIcons(context === "game" ? gameInputs.champion : null);
  const itemName = useItemNames(lang);
  const extras: WidgetExtras = { build, spells, itemName, hud, myTeam: "ORDER", editing: false, forms: { players: {}, loading: false } };

  const set = (change: (s: OverlaySettings) => OverlaySettings) => update(change);
  const setWidget = (id: WidgetId, change: Partial<OverlaySettings["widgets"][WidgetId]>) =>
    set((s) => ({ ...s, widgets: { ...s.widgets, [id]: { ...s.widgets[id], ...change } } }));

  const tryOnScreen = () => {
    if (!inDesktop || trying) return;
    saveStored(KEYS.overlayPreview, { context, inputs: { ...inputs, goal: null }, myTeam: "ORDER" });
    overlayPreview(TRIAL_SECONDS, context);
    if (selected === "scout") timers.current.push(setTimeout(() => setOverlayPanel(true), PANEL_DELAY_MS));
    setTrying(true);
    timers.current.push(setTimeout(() => setTrying(false), TRIAL_SECONDS * 1000));
  };

  const chooseContext = (c: OverlayContext) => {
    setContext(c);
    setChosen(contextWidgets(c)[0]);
  };

  const count = (c: OverlayContext) => {
    const list = contextWidgets(c);
    return fill(t(T.enabledCount), list.filter((id) => settings.widgets[id].enabled).length, list.length);
  };

  return (
    <div className="space-y-4" data-section-body="overlays">
      <SectionHeader
        title={t(T.title)}
        subtitle={t(T.subtitle)}
        action={
          <div className="flex gap-2">
            <Button variant="outline" onClick={() => update(() => defaultOverlaySettings())}>
              {t(T.resetAll)}
            </Button>
            <Button variant="primary" disabled={!inDesktop || trying} onClick={tryOnScreen}>
              {t(trying ? T.onScreen : T.tryOnScreen)}
            </Button>
          </div>
        }
      />
      <Card>
        <Row label={t(T.master)} hint={t(settings.enabled ? T.masterOn : T.masterOff)}>
          <Switch on={settings.enabled} onChange={(on) => set((s) => ({ ...s, enabled: on }))} label={t(T.master)} />
        </Row>
      </Card>

      <div className="flex gap-2" role="tablist">
        {(["game", "loading"] as const).map((c) => (
          <button
            key={c}
            type="button"
            role="tab"
            aria-selected={context === c}
            onClick={() => chooseContext(c)}
            className={cn("rounded-lg border px-3 py-2 text-left", context === c ? "border-primary bg-primary/10" : "border-border bg-surface hover:bg-surface-2")}
          >
            <div className="text-sm font-semibold">{t(c === "game" ? T.inGame : T.loadingScreen)}</div>
            <div className="text-xs text-muted-foreground">{count(c)}</div>
          </button>
        ))}
      </div>

      <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_340px]">
        <div className="space-y-2">
          <OverlayPreview
            context={context}
            selected={selected}
            onSelect={setChosen}
            settings={settings}
            update={update}
            hud={hud}
            inputs={inputs}
            extras={extras}
            champions={champions}
          />
          <div className="flex flex-wrap gap-1.5">
            {contextWidgets(context).map((id) => (
              <button
                key={id}
                type="button"
                data-widget-chip={id}
                onClick={() => setChosen(id)}
                className={cn("flex items-center gap-1.5 rounded-full border px-2.5 py-1 text-xs", id === selected ? "border-primary" : "border-border")}
              >
                <span className={cn("size-2 rounded-full", settings.widgets[id].enabled ? "bg-primary" : "bg-muted-foreground/50")} />
                {t(WIDGET_NAMES[id])}
              </button>
            ))}
          </div>
          {inputs.example && <p className="text-xs text-muted-foreground">{t(context === "game" ? T.previewGame : T.previewLoading)}</p>}
        </div>
        <WidgetPanel id={selected} settings={settings} set={set} setWidget={setWidget} hud={hud} />
      </div>

      <AllOverlays settings={settings} set={set} hud={hud} />
      <p className="text-xs text-muted-foreground">{t(T.closing)}</p>
    </div>
  );
}

type Setter = (change: (s: OverlaySettings) => OverlaySettings) => void;

function Labelled({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <Row label={label} hint={hint} stacked>
      {children}
    </Row>
  );
}

function WidgetPanel({ id, settings, set, setWidget, hud }: {
  id: WidgetId;
  settings: OverlaySettings;
  set: Setter;
  setWidget: (id: WidgetId, change: Partial<OverlaySettings["widgets"][WidgetId]>) => void;
  hud: ReturnType<typeof useHudSettings>;
}) {
  const lang = useLang();
  const t = (pair: TextPair) => textOf(pair, lang);
  const w = settings.widgets[id];
  const fixed = FIXED_WIDGETS.includes(id);
  const game = GAME_WIDGETS.includes(id);
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const hudMinimap = typeof hud?.minimapScale === "number";

  return (
    <Card title={t(WIDGET_NAMES[id])}>
      <div data-widget-panel={id}>
        <Row label={null} hint={t(WIDGET_HINTS[id])}>
          <Switch on={w.enabled} onChange={(on) => setWidget(id, { enabled: on })} label={t(WIDGET_NAMES[id])} />
        </Row>
        {game && !fixed && (
          <Labelled label={t(T.whenShows)}>
            <Segmented<Visibility>
              value={w.visibility}
              onChange={(v) => setWidget(id, { visibility: v })}
              options={[
                { id: "always", label: t(T.always) },
                { id: "tab", label: t(T.withTab) },
                { id: "key", label: fill(t(T.onKey), settings.hotkey.label) },
              ]}
            />
          </Labelled>
        )}
        {!fixed && (
          <Labelled label={t(T.size)}>
            <Slider value={w.scale} min={LIMITS.scale[0]} max={LIMITS.scale[1]} step={0.05} label={t(T.size)} format={(v) => percent(v, lang)} onChange={(v) => setWidget(id, { scale: v })} />
          </Labelled>
        )}
        {id === "pace" && (
          <>
            <Labelled label={t(T.compareWith)} hint={t(T.compareHint)}>
              <Segmented
                value={settings.pace.compare}
                onChange={(v) => set((s) => ({ ...s, pace: { ...s.pace, compare: v } }))}
                options={[{ id: "rank", label: t(T.myRank) }, { id: "next", label: t(T.rankAbove) }]}
              />
            </Labelled>
            <Labelled label={t(T.indicator)} hint={t(T.indicatorHint)}>
              <Segmented
                value={settings.pace.indicator}
                onChange={(v) => set((s) => ({ ...s, pace: { ...s.pace, indicator: v } }))}
                options={[{ id: "trend", label: t(T.curve) }, { id: "arrow", label: t(T.arrow) }]}
              />
            </Labelled>
            <Row label={t(T.header)} hint={t(T.headerHint)}>
              <Switch on={settings.pace.header} onChange={(on) => set((s) => ({ ...s, pace: { ...s.pace, header: on } }))} label={t(T.header)} />
            </Row>
            <Labelled label={`${t(T.lines)} · ${t(T.dragToReorder)}`}>
              <ul className="space-y-1" data-pace-lines>
                {settings.pace.lines.map((line, i) => (
                  <li
                    key={line.id}
                    data-pace-line={line.id}
                    draggable
                    onDragStart={() => setDragFrom(i)}
                    onDragOver={(e) => e.preventDefault()}
                    onDrop={() => {
                      if (dragFrom !== null) set((s) => ({ ...s, pace: { ...s.pace, lines: moveLine(s.pace.lines, dragFrom, i) } }));
                      setDragFrom(null);
                    }}
                    className="flex items-center gap-2 rounded-md bg-surface-2 px-2 py-1"
                  >
                    <GripVertical className="size-4 cursor-grab text-muted-foreground" />
                    <span className={cn("flex-1 text-sm", !line.on && "text-muted-foreground")}>{t(LONG_PACE_LABELS[line.id])}</span>
                    <Switch
                      on={line.on}
                      label={t(LONG_PACE_LABELS[line.id])}
                      onChange={(on) => set((s) => ({ ...s, pace: { ...s.pace, lines: s.pace.lines.map((l) => (l.id === line.id ? { ...l, on } : l)) } }))}
                    />
                  </li>
                ))}
              </ul>
            </Labelled>
          </>
        )}
        {id === "objectives" && (
          <Labelled label={t(T.timers)}>
            <Segmented
              value={settings.objectives.mode}
              onChange={(v) => set((s) => ({ ...s, objectives: { mode: v } }))}
              options={[{ id: "soon", label: t(T.soon) }, { id: "all", label: t(T.all) }]}
            />
          </Labelled>
        )}
        {id === "skill" && (
          <Labelled label={t(T.colour)}>
            <Segmented
              value={settings.skill.color}
              onChange={(v) => set((s) => ({ ...s, skill: { color: v } }))}
              options={[{ id: "mint", label: t(T.mint) }, { id: "white", label: t(T.white) }, { id: "pink", label: t(T.pink) }]}
            />
          </Labelled>
        )}
        {id === "minimap" && (
          <>
            <Row
              label={t(T.followGame)}
              hint={
                hudMinimap
                  ? fill(t(T.minimapHud), Math.round(((hud?.minimapScale as number) / 3) * 100), t(hud?.flipMinimap === 1 ? T.left : T.right))
                  : t(T.noHud)
              }
            >
              <Switch
                on={settings.minimap.auto && hudMinimap}
                disabled={!hudMinimap}
                onChange={(on) => set((s) => ({ ...s, minimap: { ...s.minimap, auto: on } }))}
                label={t(T.followGame)}
              />
            </Row>
            {!(settings.minimap.auto && hudMinimap) && (
              <>
                <Labelled label={t(T.side)}>
                  <Segmented
                    value={settings.minimap.side}
                    onChange={(v) => set((s) => ({ ...s, minimap: { ...s.minimap, side: v } }))}
                    options={[{ id: "left", label: t(T.sideLeft) }, { id: "right", label: t(T.sideRight) }]}
                  />
                </Labelled>
                <Labelled label={t(T.minimapSize)}>
                  <Slider
                    value={settings.minimap.size}
                    min={LIMITS.minimapSize[0]}
                    max={LIMITS.minimapSize[1]}
                    step={0.005}
                    label={t(T.minimapSize)}
                    format={(v) => `${formatNumber(lang, Math.round(v * 1080))} px`}
                    onChange={(v) => set((s) => ({ ...s, minimap: { ...s.minimap, size: v } }))}
                  />
                </Labelled>
              </>
            )}
          </>
        )}
        {(id === "skill" || id === "gold") && (
          <Row label={t(T.snapHud)} hint={t(id === "skill" ? T.snapSkillHint : T.snapGoldHint)}>
            <Switch on={w.auto === true} onChange={(on) => setWidget(id, { auto: on })} label={t(T.snapHud)} />
          </Row>
        )}
        {id === "gold" && !w.auto && (
          <Labelled label={t(T.rowSpacing)}>
            <Slider
              value={settings.gold.rowGap}
              min={LIMITS.rowGap[0]}
              max={LIMITS.rowGap[1]}
              step={1}
              label={t(T.rowSpacing)}
              format={(v) => `${formatNumber(lang, v)} px`}
              onChange={(v) => set((s) => ({ ...s, gold: { rowGap: v } }))}
            />
          </Labelled>
        )}
        {!fixed && (
          <div className="pt-3">
            <Button variant="outline" onClick={() => set((s) => putBackInPlace(s, id))}>
              {t(T.putBack)}
            </Button>
          </div>
        )}
      </div>
    </Card>
  );
}

function AllOverlays({ settings, set, hud }: { settings: OverlaySettings; set: Setter; hud: ReturnType<typeof useHudSettings> }) {
  const lang = useLang();
  const t = (pair: TextPair) => textOf(pair, lang);
  const toggles = hud?.tabToggles;
  const scoreboardHint =
    typeof toggles === "number" ? fill(t(T.scoreboardFromGame), t(toggles === 1 ? T.togglePress : T.tabHeld)) : t(T.scoreboardGeneric);
  return (
    <Card title={t(T.allOverlays)}>
      <Labelled label={t(T.opacity)} hint={t(T.opacityHint)}>
        <Slider
          value={settings.opacity}
          min={LIMITS.opacity[0]}
          max={LIMITS.opacity[1]}
          step={0.02}
          label={t(T.opacity)}
          format={(v) => percent(v, lang)}
          onChange={(v) => set((s) => ({ ...s, opacity: v }))}
        />
      </Labelled>
      <Row label={t(T.magnet)} hint={t(T.magnetHint)}>
        <Switch on={settings.magnet} onChange={(on) => set((s) => ({ ...s, magnet: on }))} label={t(T.magnet)} />
      </Row>
      <Row label={t(T.yield)} hint={t(T.yieldHint)}>
        <Switch on={settings.yieldToScoreboard} onChange={(on) => set((s) => ({ ...s, yieldToScoreboard: on }))} label={t(T.yield)} />
      </Row>
      <Row label={t(T.scoreboardGold)} hint={t(T.screenCheckHint)}>
        <Switch on={settings.screenCheck} onChange={(on) => set((s) => ({ ...s, screenCheck: on }))} label={t(T.screenCheck)} />
      </Row>
      <Row label={t(T.screenshots)} hint={t(T.inCapturesHint)}>
        <Switch on={settings.inCaptures} onChange={(on) => set((s) => ({ ...s, inCaptures: on }))} label={t(T.inCaptures)} />
      </Row>
      <Labelled label={t(T.scoreboardOpens)} hint={scoreboardHint}>
        <Segmented
          value={settings.scoreboard}
          onChange={(v) => set((s) => ({ ...s, scoreboard: v }))}
          options={[{ id: "auto", label: t(T.likeGame) }, { id: "hold", label: t(T.hold) }, { id: "toggle", label: t(T.toggle) }]}
        />
      </Labelled>
      <Row label={t(T.overlayKey)} hint={t(T.overlayKeyHint)}>
        <HotkeyCapture hotkey={settings.hotkey} onChange={(hotkey) => set((s) => ({ ...s, hotkey }))} />
      </Row>
      {(
        [
          [T.moveHide, T.ctrlShiftP, T.moveHideHint],
          [T.playerSheet, T.ctrlX, T.playerSheetHint],
          [T.moveSheet, T.ctrlShiftX, T.moveSheetHint],
        ] as const
      ).map(([label, keys, hint]) => (
        <Row key={label.fr} label={t(label)} hint={t(hint)}>
          <kbd className="rounded border border-border bg-surface-2 px-2 py-1 font-sans text-xs">{t(keys)}</kbd>
        </Row>
      ))}
    </Card>
  );
}
