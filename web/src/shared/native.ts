// One typed operation per command and event of the desktop program, the faces
// of the shell's own services, and what each does outside the desktop program
// (a plain browser during development), where every view must still render.
import { useEffect, useState } from "react";
import { inDesktop, invoke, listen, NOT_IN_APP, type Unlisten } from "./transport";
import { KEYS, readStored } from "./storage";
import type { RecordSettings } from "./record-settings";
import type { Lang } from "./texts";

export { inDesktop, currentWindowLabel, fileAddress } from "./transport";

// ---- records -----------------------------------------------------------------

export interface Account {
  gameName: string;
  tagLine: string;
  region: string | null;
  locale: string | null;
  icon: number | null;
  level: number | null;
}

export interface ClientState {
  running: boolean;
  phase: string | null;
  account: Account | null;
}

export const CLIENT_CLOSED: ClientState = { running: false, phase: null, account: null };

export interface TeamMember {
  cellId: number | null;
  championId: number | null;
  championPickIntent: number | null;
  assignedPosition: string | null;
}

export interface ChampSelectDraft {
  localPlayerCellId: number | null;
  myTeam: TeamMember[];
  theirTeam: TeamMember[];
  bans: { mine: number[]; theirs: number[] };
  phase: string | null;
  mySpells: [number, number] | null;
  myPickLocked: boolean;
}

export interface LineupPlayer {
  championId: number | null;
  position: string | null;
}

export interface GameLineup {
  teamOne: LineupPlayer[];
  teamTwo: LineupPlayer[];
  queueId: number | null;
}

export type Ability = "Q" | "W" | "E" | "R";

export interface LiveSkills {
  level: number | null;
  abilities: Record<Ability, number | null>;
}

/** The game's all-game-data document; views read the members they need. */
export type LiveGame = Record<string, unknown>;

export interface HudSettings {
  globalScale?: number;
  minimapScale?: number;
  flipMinimap?: number;
  tabToggles?: 0 | 1;
}

export interface RunePage {
  name: string;
  primaryStyleId: number;
  subStyleId: number;
  selectedPerkIds: number[];
}

export type RecordState = "idle" | "recording" | "saving";
export type RecordNote = "" | "saved" | "error" | "no-game";

export interface RecordStatus {
  state: RecordState;
  startedAt: number | null;
  manual: boolean;
  note: RecordNote;
  clips: number;
  keptFull: boolean;
  detail: string;
  engine: string;
}

export const INITIAL_RECORD_STATUS: RecordStatus = {
  state: "idle",
  startedAt: null,
  manual: false,
  note: "",
  clips: 0,
  keptFull: false,
  detail: "",
  engine: "",
};

export interface EventMark {
  kind: string;
  gameTime: number;
}

export interface LibraryItem {
  id: string;
  path: string;
  bytes: number;
  kind: "clip" | "full";
  session: string;
  champion: string | null;
  mode: string;
  startedAt: number;
  seconds: number | null;
  kinds: string[];
  gameTime: number | null;
  favorite: boolean;
  events: EventMark[];
  startGameTime: number | null;
  /** The file cannot be read (torn by an interrupted recording): kept, never played. */
  damaged?: boolean;
}

export interface LibraryGame {
  session: string;
  champion: string | null;
  mode: string;
  startedAt: number;
  kda: [number, number, number] | null;
  gameLength: number | null;
  events: EventMark[];
  live: boolean;
}

export interface RecordLibrary {
  folder: string;
  usedBytes: number;
  items: LibraryItem[];
  games: LibraryGame[];
}

export interface AppPaths {
  data: string | null;
  logs: string | null;
}

export type OverlayMode = "game" | "loading" | "";

export interface OverlayState {
  visible: boolean;
  tab: boolean;
  key: boolean;
  preview: boolean;
  panel: boolean;
  sheet: boolean;
  edit: boolean;
  over: number;
  mode: OverlayMode;
}

export interface SheetState {
  visible: boolean;
  game: boolean;
  other: boolean;
}

/** [left, top, width, height] in device pixels of the overlay window. */
export type HotRect = [number, number, number, number];

// ---- how each kind of wrapper sends ------------------------------------------

/** Informs the native side; result and failure are of no interest to the page. */
function quiet(cmd: string, args: object = {}): void {
  if (!inDesktop) return;
  invoke(cmd, args).catch(() => {});
}

// The page never waits on these either; the distinction with `quiet` is only
// which views call them.
const desktopOnly = quiet;

function trialDraft(): unknown {
  return inDesktop ? null : readStored(KEYS.trialDraft);
}

// ---- League client and game --------------------------------------------------

export function clientState(): Promise<ClientState> {
  if (!inDesktop) {
    return Promise.resolve(
      trialDraft() !== null ? { running: true, phase: "ChampSelect", account: null } : CLIENT_CLOSED,
    );
  }
  return invoke<ClientState>("client_state");
}

export function champSelect(): Promise<ChampSelectDraft> {
  const trial = trialDraft();
  if (trial !== null) return Promise.resolve(trial as ChampSelectDraft);
  return invoke<ChampSelectDraft>("champ_select");
}

export function liveGame(): Promise<LiveGame> {
  return invoke<LiveGame>("live_game");
}

export function liveSkills(): Promise<LiveSkills> {
  return invoke<LiveSkills>("live_skills");
}

export function importRunes(page: RunePage): Promise<string> {
  return invoke<string>("import_runes", { page });
}

export function setSpells(spell1: number, spell2: number): Promise<null> {
  return invoke<null>("set_spells", { spell1, spell2 });
}

export function gameLineup(): Promise<GameLineup> {
  return invoke<GameLineup>("game_lineup");
}

/** The League client's own champion list: [{ id, key, name }] with names in the client's language. */
export function championSummary(): Promise<unknown> {
  return invoke<unknown>("champion_summary");
}

export function setOpenWithLeague(value: boolean): void {
  desktopOnly("set_open_with_league", { value });
}

export function setTrayLang(lang: Lang): void {
  desktopOnly("set_tray_lang", { lang });
}

/** Whether a tray host shows the program's icon: closing the main window then hides it there, else quits. */
export function trayShown(): Promise<boolean> {
  if (!inDesktop) return Promise.resolve(false);
  return invoke<boolean | null>("tray_shown").then((shown) => shown === true);
}

/**
 * Whether closing the main window hides it to the tray icon, asked again each
 * time the window gets the focus: a tray host may come or go meanwhile.
 */
export function useTrayShown(): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let live = true;
    const ask = () => void trayShown().then((s) => live && setShown(s), () => {});
    ask();
    window.addEventListener("focus", ask);
    return () => {
      live = false;
      window.removeEventListener("focus", ask);
    };
  }, []);
  return shown;
}

// ---- overlay -------------------------------------------------------------------

export function hudSettings(): Promise<HudSettings | null> {
  if (!inDesktop) return Promise.resolve(null);
  return invoke<HudSettings | null>("hud_settings");
}

export function setOverlayEnabled(value: boolean): void {
  desktopOnly("set_overlay_enabled", { value });
}

/** Shows the overlay for a while; 0 or null ends a running preview. */
export function overlayPreview(seconds: number | null, context: "game" | "loading"): void {
  // The native side takes a whole, non-negative number of seconds.
  const whole = seconds !== null && Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  desktopOnly("overlay_preview", { seconds: whole, context });
}

/** What the native side last sent the overlay window (`overlay-state`); null before it sent any. */
export function overlayState(): Promise<OverlayState | null> {
  if (!inDesktop) return Promise.resolve(null);
  return invoke<OverlayState | null>("overlay_state");
}

/** What the native side last sent the sheet window (`sheet-state`); null before it sent any. */
export function sheetState(): Promise<SheetState | null> {
  if (!inDesktop) return Promise.resolve(null);
  return invoke<SheetState | null>("sheet_state");
}

export function setOverlayHotkey(vk: number): void {
  desktopOnly("set_overlay_hotkey", { vk });
}

/**
 * Resolves once the native side holds them, with the count of the page's reports so far, which
 * `overlay-rects-set` tells back once the window follows them (see onOverlayRectsSet); null when
 * it gives none, or could not be told.
 */
export function setOverlayHotRects(rects: HotRect[], watch: HotRect[], drawn: HotRect[]): Promise<number | null> {
  if (!inDesktop) return Promise.resolve(null);
  return invoke("set_overlay_hot_rects", { rects, watch, drawn }).then(
    (told) => (typeof told === "number" ? told : null),
    () => null,
  );
}

export function setOverlayGrab(value: boolean): void {
  quiet("set_overlay_grab", { value });
}

export function setOverlayInCaptures(value: boolean): void {
  quiet("set_overlay_in_captures", { value });
}

export function setOverlayScreenCheck(value: boolean): void {
  quiet("set_overlay_screen_check", { value });
}

export function setOverlayTabToggles(value: boolean): void {
  quiet("set_overlay_tab_toggles", { value });
}

export function setOverlayPlaying(value: boolean): void {
  quiet("set_overlay_playing", { value });
}

export function setOverlayTabOpen(value: boolean): void {
  quiet("set_overlay_tab_open", { value });
}

export function setOverlaySheet(value: boolean): void {
  quiet("set_overlay_sheet", { value });
}

export function setOverlayEdit(value: boolean): void {
  quiet("set_overlay_edit", { value });
}

export function setOverlayPanel(value: boolean): void {
  quiet("set_overlay_panel", { value });
}

// ---- recording -------------------------------------------------------------------

export function recordSettings(settings: RecordSettings): void {
  quiet("record_settings", { settings });
}

export function recordStatus(): Promise<RecordStatus> {
  if (!inDesktop) return Promise.resolve({ ...INITIAL_RECORD_STATUS });
  return invoke<RecordStatus>("record_status");
}

export function recordToggle(): void {
  quiet("record_toggle");
}

export function recordLibrary(): Promise<RecordLibrary> {
  return invoke<RecordLibrary>("record_library");
}

export function recordDelete(id: string): Promise<null> {
  return invoke<null>("record_delete", { id });
}

export function recordFavorite(id: string, value: boolean): Promise<null> {
  return invoke<null>("record_favorite", { id, value });
}

/** Shows a recording in its folder, or the folder itself without an id. */
export function recordReveal(id: string | null = null): void {
  quiet("record_reveal", { id });
}

export function recordPickFolder(): Promise<string | null> {
  if (!inDesktop) return Promise.resolve(null);
  return invoke<string | null>("record_pick_folder");
}

// ---- application ---------------------------------------------------------------

export function logEvent(level: "warn" | "error", message: string): void {
  quiet("log_event", { level, message });
}

export function diagnostic(lang: Lang): Promise<string> {
  if (!inDesktop) return Promise.resolve("");
  return invoke<string>("diagnostic", { lang });
}

export function openLogs(): Promise<null> {
  if (!inDesktop) return Promise.resolve(null);
  return invoke<null>("open_logs");
}

export function copyText(text: string): Promise<null> {
  if (!inDesktop) return Promise.reject(NOT_IN_APP);
  return invoke<null>("copy_text", { text });
}

export function appPaths(): Promise<AppPaths> {
  if (!inDesktop) return Promise.resolve({ data: null, logs: null });
  return invoke<AppPaths>("app_paths");
}

/** The raw web-interface request; views use `siteGet`, which adds the fallback. */
export function halvoGet(path: string, query: Array<[string, string]>, lang: Lang): Promise<unknown> {
  return invoke("halvo_get", { path, query, lang });
}

// ---- events ----------------------------------------------------------------------

function subscribe<T>(event: string, handler: (payload: T) => void): Unlisten {
  return inDesktop ? listen<T>(event, handler) : () => {};
}

export const onClientState = (h: (s: ClientState) => void) => subscribe("client-state", h);
export const onOverlayState = (h: (s: OverlayState) => void) => subscribe("overlay-state", h);
export const onOverlayTab = (h: (open: boolean) => void) => subscribe("overlay-tab", h);
/** The count of rectangle reports (see setOverlayHotRects) whose regions the overlay window now has. */
export const onOverlayRectsSet = (h: (told: number) => void) => subscribe("overlay-rects-set", h);
export const onSheetState = (h: (s: SheetState) => void) => subscribe("sheet-state", h);
export const onRecordState = (h: (s: RecordStatus) => void) => subscribe("record-state", h);
export const onRecordLibrary = (h: () => void) => subscribe("record-library", () => h());

/** The record status, kept current by `record-state`. */
export function useRecordStatus(): RecordStatus {
  const [status, setStatus] = useState<RecordStatus>(INITIAL_RECORD_STATUS);
  useEffect(() => {
    let live = true;
    recordStatus().then(
      (s) => live && setStatus(s),
      () => {},
    );
    const stop = onRecordState((s) => setStatus(s));
    return () => {
      live = false;
      stop();
    };
  }, []);
  return status;
}

// ---- the shell's own services, each fetched on first use ------------------------

export type { WindowAction } from "./services/window";

export async function windowAction(action: import("./services/window").WindowAction): Promise<void> {
  if (!inDesktop) return;
  const { runWindowAction } = await import("./services/window");
  await runWindowAction(action).catch(() => {});
}

export async function appVersion(): Promise<string> {
  if (!inDesktop) return "dev";
  const { version } = await import("./services/app");
  return version();
}

export async function openExternal(url: string): Promise<void> {
  if (!inDesktop) {
    window.open(url, "_blank", "noopener,noreferrer");
    return;
  }
  const { openUrl } = await import("./services/opener");
  await openUrl(url);
}

export async function autostartEnabled(): Promise<boolean> {
  if (!inDesktop) return false;
  const { isEnabled } = await import("./services/autostart");
  return isEnabled();
}

export async function setAutostart(on: boolean): Promise<void> {
  if (!inDesktop) return;
  const { setEnabled } = await import("./services/autostart");
  await setEnabled(on);
}

export type { UpdateOffer, UpdateProgress } from "./services/updater";

/** Asks the updater for an installable package; null when there is none. */
export async function checkForUpdate(): Promise<import("./services/updater").UpdateOffer | null> {
  if (!inDesktop) return null;
  const { check } = await import("./services/updater");
  return check(UPDATE_CHECK_TIMEOUT_MS);
}

export const UPDATE_CHECK_TIMEOUT_MS = 30_000;

export async function notificationPermitted(): Promise<boolean> {
  if (!inDesktop) return false;
  const { isPermissionGranted } = await import("./services/notification");
  return isPermissionGranted();
}

export async function requestNotificationPermission(): Promise<"granted" | "denied" | "default"> {
  if (!inDesktop) return "denied";
  const { requestPermission } = await import("./services/notification");
  return requestPermission();
}

export async function sendNotification(title: string, body: string): Promise<void> {
  if (!inDesktop) return;
  const { notify } = await import("./services/notification");
  await notify(title, body);
}
