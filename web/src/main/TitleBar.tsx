import type { ComponentType } from "react";
import {
  BookOpen, ChevronLeft, ChevronRight, Clapperboard, House, Minus, Radio, Search, Settings, Sparkles, Square, Swords, User, X,
} from "lucide-react";
import { Logo } from "../shared/components/Logo";
import { ProfileIcon } from "../shared/components/Picture";
import { cn } from "../shared/cn";
import { inDesktop, useTrayShown, windowAction, type WindowAction } from "../shared/native";
import type { PlayerRef } from "../shared/storage";
import { textOf, translateRank, type Lang, type TextPair } from "../shared/texts";
import type { ViewId } from "./nav";
import { SEARCH_KEYS, T, VIEW_LABELS } from "./texts";

/** The attribute by which the shell lets the user drag the frameless window. */
export const DRAG_REGION = { "data-halvo-drag-region": "" };

type Icon = ComponentType<{ className?: string }>;

export interface NavEntry {
  view: Exclude<ViewId, "settings">;
  Icon: Icon;
  needsPlayer: boolean;
}

/** The navigation bar, in its order. */
export const NAV_ENTRIES: readonly NavEntry[] = [
  { view: "home", Icon: House, needsPlayer: true },
  { view: "profile", Icon: User, needsPlayer: true },
  { view: "live", Icon: Radio, needsPlayer: true },
  { view: "review", Icon: Sparkles, needsPlayer: true },
  { view: "champions", Icon: BookOpen, needsPlayer: false },
  { view: "matchups", Icon: Swords, needsPlayer: false },
  { view: "clips", Icon: Clapperboard, needsPlayer: false },
];

const WINDOW_BUTTONS: ReadonlyArray<{ action: WindowAction; label: TextPair; Icon: Icon }> = [
  { action: "minimise", label: T.minimise, Icon: Minus },
  { action: "toggleMaximise", label: T.maximise, Icon: Square },
  { action: "hide", label: T.closeToTray, Icon: X },
];

export interface AccountChip {
  player: PlayerRef;
  icon: number | null;
  rankLabel: string | null;
  running: boolean;
  phase: string;
}

interface TitleBarProps {
  lang: Lang;
  current: ViewId;
  canBack: boolean;
  canForward: boolean;
  back: () => void;
  forward: () => void;
  choose: (view: ViewId) => void;
  hasPlayer: boolean;
  dots: Partial<Record<ViewId, boolean>>;
  updateButton: React.ReactNode;
  paletteOpen: boolean;
  togglePalette: () => void;
  settingsDot: boolean;
  /** The offer was put off ("Plus tard"): the dot stays without pulsing. */
  settingsDotStill?: boolean;
  chip: AccountChip | null;
}

const iconButton = "grid size-8 place-items-center rounded-md text-muted-foreground hover:bg-surface-2 hover:text-foreground disabled:opacity-35 disabled:hover:bg-transparent";

// Pulses a few times to catch the eye, then rests.
function Dot({ className, still }: { className?: string; still?: boolean }) {
  return <span aria-hidden="true" className={cn("size-1.5 rounded-full bg-primary", !still && "pulse-briefly", className)} />;
}

export function TitleBar(p: TitleBarProps) {
  const t = (pair: TextPair) => textOf(pair, p.lang);
  const tray = useTrayShown();
  return (
    <header {...DRAG_REGION} className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-3 max-[1180px]:gap-1.5" data-title-bar>
      <div {...DRAG_REGION} className="flex items-center gap-2 pr-1">
        <Logo className="size-6" />
        <span {...DRAG_REGION} className="font-display text-sm font-semibold tracking-wider">HALVO</span>
      </div>
      <div className="flex items-center">
        <button type="button" className={iconButton} onClick={p.back} disabled={!p.canBack} title={t(T.back)} aria-label={t(T.back)}>
          <ChevronLeft className="size-4" />
        </button>
        <button type="button" className={iconButton} onClick={p.forward} disabled={!p.canForward} title={t(T.forward)} aria-label={t(T.forward)}>
          <ChevronRight className="size-4" />
        </button>
      </div>
      <nav aria-label={t(T.navigation)} className="flex items-center gap-0.5 max-[1240px]:gap-0">
        {NAV_ENTRIES.map(({ view, Icon, needsPlayer }) => {
          const disabled = needsPlayer && !p.hasPlayer;
          const active = p.current === view;
          return (
            <button
              key={view}
              type="button"
              disabled={disabled}
              aria-current={active ? "page" : undefined}
              data-nav={view}
              onClick={() => p.choose(view)}
              className={cn(
                "relative flex h-8 items-center gap-1.5 whitespace-nowrap rounded-md px-2.5 text-sm font-medium text-muted-foreground hover:bg-surface-2 hover:text-foreground max-[1240px]:px-2 max-[1180px]:gap-1 max-[1180px]:px-1.5 max-[1180px]:text-[13px]",
                active && "text-foreground after:absolute after:inset-x-2 after:-bottom-2 after:h-0.5 after:rounded-full after:bg-primary",
                disabled && "pointer-events-none opacity-40",
              )}
            >
              {/* At the smallest widths the labels alone say where to go: the icons make room. */}
              <Icon className="size-4 max-[1100px]:hidden" />
              <span>{t(VIEW_LABELS[view])}</span>
              {p.dots[view] && <Dot className="absolute right-1 top-1" />}
            </button>
          );
        })}
      </nav>
      <div {...DRAG_REGION} className="h-full flex-1" />
      {p.updateButton}
      <button
        type="button"
        onClick={p.togglePalette}
        aria-expanded={p.paletteOpen}
        data-search-button
        className="flex h-8 items-center gap-2 rounded-md border border-border px-2.5 text-sm text-muted-foreground hover:bg-surface-2 hover:text-foreground"
      >
        <Search className="size-4" />
        <span className="max-[1300px]:hidden">{t(T.search)}</span>
        <kbd className="num rounded bg-surface-2 px-1.5 text-[10px] max-[1180px]:hidden">{SEARCH_KEYS}</kbd>
      </button>
      <button
        type="button"
        onClick={() => p.choose("settings")}
        title={t(T.settings)}
        aria-label={t(T.settings)}
        aria-current={p.current === "settings" ? "page" : undefined}
        className={cn(iconButton, "relative", p.current === "settings" && "bg-surface-2 text-primary")}
      >
        <Settings className="size-4" />
        {p.settingsDot && <Dot className="absolute right-1 top-1" still={p.settingsDotStill} />}
      </button>
      {p.chip && <Chip chip={p.chip} lang={p.lang} />}
      {inDesktop ? (
        <div className="flex items-center">
          {WINDOW_BUTTONS.map(({ action, label, Icon }) => {
            const text = t(action === "hide" && !tray ? T.closeQuits : label);
            return (
            <button key={action} type="button" title={text} aria-label={text} onClick={() => void windowAction(action)} className={cn(iconButton, "size-9")}>
              <Icon className="size-4" />
            </button>
            );
          })}
        </div>
      ) : (
        <div className="w-4" />
      )}
    </header>
  );
}

function Chip({ chip, lang }: { chip: AccountChip; lang: Lang }) {
  const name = chip.player.riotId.split("#")[0];
  const standing = chip.rankLabel ? translateRank(chip.rankLabel, lang) : chip.player.region.toUpperCase();
  // The chip gives way when the bar is full (a long name, an update ready, French labels at the
  // smallest width): its name shortens, down to the picture alone, and the window buttons stay.
  return (
    <div
      data-account-chip
      title={`${standing} · ${chip.phase}`}
      className="flex h-8 min-w-8 items-center gap-2 overflow-hidden rounded-full border border-border bg-surface py-0.5 pl-0.5 pr-3 text-sm"
    >
      <span className="relative shrink-0">
        {chip.icon !== null ? <ProfileIcon icon={chip.icon} className="size-7" /> : <span className="block size-7 rounded-full bg-surface-3" />}
        <span className={cn("absolute -bottom-0.5 -right-0.5 size-2.5 rounded-full border-2 border-surface", chip.running ? "bg-primary" : "bg-subtle")} />
      </span>
      <span className="min-w-0 max-w-32 truncate font-medium max-[1180px]:max-w-20">{name}</span>
    </div>
  );
}
