import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Castle, FolderOpen, Handshake, Skull, Star, Swords, Trash2, Film } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button, Card } from "../../shared/components/layout";
import { ChampionIcon } from "../../shared/components/Picture";
import { fileAddress, recordReveal, type EventMark, type LibraryItem } from "../../shared/native";
import type { ChampionList } from "../../shared/site";
import { fill, localeTag, textOf, useLang, type Lang } from "../../shared/texts";
import { ClipPlayer } from "./ClipPlayer";
import { useStoredRecordSettings } from "./use-library";
import {
  clipAtMoment,
  clipStartGameTime,
  entryEvents,
  entryTitle,
  EVENT_KINDS,
  eventKindLabel,
  formatBytes,
  formatDuration,
  gameEvents,
  plural,
  timelineLength,
  type EventKind,
  type RecordedGame,
} from "./library";
import { MODE_LABELS, T } from "./texts";

export const KIND_ICONS: Readonly<Record<EventKind, { icon: ReactNode; colour: string }>> = {
  kill: { icon: <Swords className="size-3.5" />, colour: "text-primary" },
  death: { icon: <Skull className="size-3.5" />, colour: "text-loss" },
  assist: { icon: <Handshake className="size-3.5" />, colour: "text-win" },
  objective: { icon: <Castle className="size-3.5" />, colour: "text-warning" },
  manual: { icon: <Star className="size-3.5" />, colour: "text-foreground" },
};

const isKind = (k: string): k is EventKind => (EVENT_KINDS as readonly string[]).includes(k);

/** The champion of a recording (named as the game names it) in the champion list. */
export function recordedChampion(name: string | null, champions: ChampionList): { id: string; name: string } | null {
  if (!name) return null;
  const letters = (s: string) => s.toLowerCase().replace(/[^a-z]/g, "");
  const wanted = letters(name);
  const found = champions.all.find((c) => letters(c.id) === wanted || letters(c.name) === wanted);
  return found ? { id: found.id, name: found.name } : { id: name, name };
}

function dayKey(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

function dayLabel(ms: number, lang: Lang, now: number): string {
  if (dayKey(ms) === dayKey(now)) return textOf(T.today, lang);
  const yesterday = new Date(now);
  yesterday.setDate(yesterday.getDate() - 1);
  if (dayKey(ms) === dayKey(yesterday.getTime())) return textOf(T.yesterday, lang);
  return new Intl.DateTimeFormat(localeTag(lang), { weekday: "long", day: "numeric", month: "long" }).format(ms);
}

interface Day {
  key: string;
  startedAt: number;
  games: RecordedGame[];
}

/** Days in the order of their newest game; a day's games from the earliest. */
function groupDays(games: readonly RecordedGame[]): Day[] {
  const days = new Map<string, Day>();
  for (const rg of games) {
    const key = dayKey(rg.startedAt);
    const day = days.get(key) ?? { key, startedAt: rg.startedAt, games: [] };
    day.startedAt = Math.max(day.startedAt, rg.startedAt);
    day.games.push(rg);
    days.set(key, day);
  }
  const list = [...days.values()].sort((a, b) => b.startedAt - a.startedAt);
  for (const day of list) day.games.sort((a, b) => a.startedAt - b.startedAt);
  return list;
}

function timeOfDay(ms: number, lang: Lang): string {
  return new Intl.DateTimeFormat(localeTag(lang), { hour: "2-digit", minute: "2-digit" }).format(ms);
}

interface Choice {
  id: string;
  moment: number | null;
  seek: number | null;
}

function firstMoment(entry: LibraryItem): number | null {
  return entryEvents(entry)[0]?.gameTime ?? entry.gameTime;
}

export function LibraryView({
  games,
  champions,
  onFavorite,
  onDelete,
}: {
  games: RecordedGame[];
  champions: ChampionList;
  onFavorite: (entry: LibraryItem) => void;
  onDelete: (entry: LibraryItem) => void;
}) {
  const lang = useLang();
  const settings = useStoredRecordSettings();
  const [session, setSession] = useState<string | null>(null);
  const [choice, setChoice] = useState<Choice | null>(null);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());

  const selected = games.find((g) => g.session === session) ?? games[0] ?? null;
  const entries = selected ? [...selected.clips, ...(selected.full ? [selected.full] : [])] : [];
  let current: LibraryItem | null = null;
  let chosen = false;
  if (selected) {
    const own = choice ? entries.find((e) => e.id === choice.id) : undefined;
    if (own) {
      current = own;
      chosen = true;
    } else if (choice && choice.moment !== null) {
      current = clipAtMoment(selected, choice.moment);
    }
    current ??= selected.clips[0] ?? selected.full ?? null;
  }

  const choose = (entry: LibraryItem, seek: number | null) => setChoice({ id: entry.id, moment: firstMoment(entry), seek });
  const chooseGame = (rg: RecordedGame) => {
    setSession(rg.session);
    setChoice(null);
  };

  const days = useMemo(() => groupDays(games), [games]);
  const now = Date.now();

  return (
    <div className="grid grid-cols-[16rem_1fr] gap-4" data-library>
      <nav className="space-y-4">
        {days.map((day) => (
          <div key={day.key}>
            <p className="mb-1 text-xs font-semibold uppercase text-muted-foreground">{dayLabel(day.startedAt, lang, now)}</p>
            <div className="space-y-1">
              {day.games.map((rg, i) => (
                <GameButton key={rg.session} rg={rg} index={i + 1} active={rg === selected} champions={champions} onClick={() => chooseGame(rg)} />
              ))}
            </div>
          </div>
        ))}
      </nav>
      {selected && (
        <div className="min-w-0 space-y-4">
          <Card
            title={current ? entryTitle(current, lang) : textOf(T.noVideoYet, lang)}
            action={
              current && (
                <div className="flex gap-1">
                  <Button
                    title={textOf(current.favorite ? T.unfavorite : T.favorite, lang)}
                    onClick={() => onFavorite(current)}
                    className={current.favorite ? "text-warning" : undefined}
                  >
                    <Star className={cn("size-4", current.favorite && "fill-current")} />
                  </Button>
                  <Button onClick={() => recordReveal(current.id)}>
                    <FolderOpen className="size-4" />
                    {textOf(T.showFile, lang)}
                  </Button>
                  <Button onClick={() => onDelete(current)}>
                    <Trash2 className="size-4" />
                    {textOf(T.remove, lang)}
                  </Button>
                  {selected.full && (
                    <Button variant="outline" onClick={() => choose(selected.full as LibraryItem, null)}>
                      <Film className="size-4" />
                      {textOf(T.fullGame, lang)}
                    </Button>
                  )}
                </div>
              )
            }
          >
            {current?.damaged ? (
              <p className="py-10 text-center text-sm text-muted-foreground" data-damaged>
                {textOf(T.damaged, lang)}
              </p>
            ) : current ? (
              <ClipPlayer entry={current} seek={chosen ? (choice?.seek ?? null) : null} autoPlay={chosen} />
            ) : (
              <p className="py-10 text-center text-sm text-muted-foreground" data-no-video>
                {textOf(selected.game?.live ? T.liveNoVideo : T.noVideo, lang)}
              </p>
            )}
          </Card>
          <Highlights
            rg={selected}
            current={current}
            hidden={hidden}
            setHidden={setHidden}
            timing={settings}
            play={(entry, seek) => choose(entry, seek)}
          />
        </div>
      )}
    </div>
  );
}

function GameButton({ rg, index, active, champions, onClick }: { rg: RecordedGame; index: number; active: boolean; champions: ChampionList; onClick: () => void }) {
  const lang = useLang();
  const champion = recordedChampion(rg.champion, champions);
  const mode = Object.hasOwn(MODE_LABELS, rg.mode) ? textOf(MODE_LABELS[rg.mode], lang) : null;
  const line = [champion?.name ?? textOf(T.recordingName, lang), mode, timeOfDay(rg.startedAt, lang)].filter(Boolean).join(" · ");
  const kda = rg.game?.kda;
  const clips = fill(textOf(T.clipCount, lang), rg.clips.length, plural(rg.clips.length, lang));
  return (
    <button
      type="button"
      onClick={onClick}
      data-game={rg.session}
      aria-pressed={active}
      className={cn("flex w-full items-center gap-2 rounded-lg border p-2 text-left", active ? "border-primary bg-surface-2" : "border-border hover:bg-surface-2")}
    >
      <ChampionIcon id={champion?.id} name={champion?.name} className="size-9 shrink-0" />
      <span className="min-w-0">
        <span className="flex items-center gap-2 text-sm font-semibold">
          {fill(textOf(T.game, lang), index)}
          {rg.game?.live && <span className="animate-pulse rounded bg-loss px-1.5 text-[10px] uppercase text-white">{textOf(T.live, lang)}</span>}
        </span>
        {/* Wraps rather than cuts: the start time at its end tells the games of a day apart. */}
        <span className="block text-xs text-muted-foreground">{line}</span>
        <span className="block truncate text-xs text-muted-foreground">
          {kda ? `${kda[0]} / ${kda[1]} / ${kda[2]} · ` : ""}
          {clips}
          {rg.full ? textOf(T.fullMark, lang) : ""}
        </span>
      </span>
    </button>
  );
}

const MARKER_PX = 28;
const FIRST_WIDTH = 900;

interface Marker {
  time: number;
  events: EventMark[];
}

function markersOf(events: readonly EventMark[], joinWithin: number): Marker[] {
  const out: Marker[] = [];
  for (const e of events) {
    const last = out[out.length - 1];
    if (last && e.gameTime - last.time < joinWithin) last.events.push(e);
    else out.push({ time: e.gameTime, events: [e] });
  }
  return out;
}

const clampPercent = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function Highlights({
  rg,
  current,
  hidden,
  setHidden,
  timing,
  play,
}: {
  rg: RecordedGame;
  current: LibraryItem | null;
  hidden: ReadonlySet<string>;
  setHidden: (next: ReadonlySet<string>) => void;
  timing: { before: number; hotkeySeconds: number };
  play: (entry: LibraryItem, seek: number | null) => void;
}) {
  const lang = useLang();
  const bar = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(FIRST_WIDTH);
  useEffect(() => {
    const el = bar.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const events = gameEvents(rg);
  const kinds = EVENT_KINDS.filter((k) => events.some((e) => e.kind === k));
  const shown = events.filter((e) => !hidden.has(e.kind));
  const length = timelineLength(rg);
  const joinWithin = (MARKER_PX / Math.max(200, width)) * length;
  const currentEvents = current ? entryEvents(current) : [];
  const pct = (t: number) => (t / length) * 100;

  const toggle = (kind: string) => {
    const next = new Set(hidden);
    if (next.has(kind)) next.delete(kind);
    else next.add(kind);
    setHidden(next);
  };

  const playAt = (time: number) => {
    const clip = clipAtMoment(rg, time);
    if (clip) play(clip, null);
    else if (rg.full && rg.full.startGameTime !== null) play(rg.full, Math.max(0, time - 5 - rg.full.startGameTime));
  };

  const spanStart = current && current.kind === "clip" ? clipStartGameTime(current, timing) : null;
  const strip = rg.clips.filter((c) => c.kinds.length === 0 || c.kinds.some((k) => !hidden.has(k)));

  return (
    <Card title={textOf(T.gameHighlights, lang)} action={
      <div className="flex gap-1">
        {kinds.map((k) => (
          <button
            key={k}
            type="button"
            data-kind-toggle={k}
            aria-pressed={!hidden.has(k)}
            title={fill(textOf(hidden.has(k) ? T.show : T.hide, lang), eventKindLabel(k, lang))}
            onClick={() => toggle(k)}
            className={cn("rounded-md border border-border p-1", KIND_ICONS[k].colour, hidden.has(k) && "opacity-40")}
          >
            {KIND_ICONS[k].icon}
          </button>
        ))}
      </div>
    }>
      <div ref={bar} className="relative" data-timeline>
        {shown.length === 0 ? (
          <p className="py-4 text-center text-sm text-muted-foreground">{textOf(T.noHighlight, lang)}</p>
        ) : (
          <div className="relative space-y-1">
            {spanStart !== null && current?.seconds != null && (
              <div
                className="absolute inset-y-0 rounded bg-primary/15"
                style={{ left: `${clampPercent(pct(spanStart), 0, 100)}%`, width: `${Math.max(0.6, pct(current.seconds))}%` }}
              />
            )}
            {kinds.filter((k) => shown.some((e) => e.kind === k)).map((kind) => (
              <div key={kind} className="relative h-7">
                {markersOf(shown.filter((e) => e.kind === kind), joinWithin).map((m) => {
                  const lit = m.events.some((e) => currentEvents.some((c) => c.kind === e.kind && Math.abs(c.gameTime - e.gameTime) <= 0.75));
                  return (
                    <button
                      key={m.time}
                      type="button"
                      data-marker={kind}
                      title={m.events.map((e) => `${eventKindLabel(e.kind, lang)} · ${formatDuration(e.gameTime)}`).join("\n")}
                      onClick={() => playAt(m.time)}
                      className={cn(
                        "absolute top-0.5 flex -translate-x-1/2 items-center gap-0.5 rounded-md border px-1 py-0.5 text-[10px]",
                        isKind(kind) && KIND_ICONS[kind].colour,
                        lit ? "border-primary bg-surface-3" : "border-border bg-surface-2",
                      )}
                      style={{ left: `${clampPercent(pct(m.time), 1.5, 98.5)}%` }}
                    >
                      {KIND_ICONS[kind].icon}
                      {m.events.length > 1 && <span className="num">{m.events.length}</span>}
                    </button>
                  );
                })}
              </div>
            ))}
          </div>
        )}
        <div className="relative mt-1 h-4 text-[10px] text-muted-foreground">
          {Array.from({ length: Math.floor(length / 300) + 1 }, (_, i) => i * 5).map((m) => (
            <span key={m} className="absolute -translate-x-1/2" style={{ left: `${clampPercent(pct(m * 60), 1, 98)}%` }}>
              {`${m}m`}
            </span>
          ))}
        </div>
      </div>
      {strip.length > 0 && (
        <div className="mt-3 flex gap-2 overflow-x-auto pb-1" data-strip>
          {strip.map((c) => (
            <button key={c.id} type="button" data-clip={c.id} onClick={() => play(c, null)} className={cn("w-40 shrink-0 rounded-lg border p-1 text-left", c === current ? "border-primary" : "border-border")}>
              <div className="relative">
                <video muted preload="metadata" src={`${fileAddress(c.path)}#t=1`} className="aspect-video w-full rounded bg-black" />
                <span className="num absolute bottom-1 right-1 rounded bg-black/70 px-1 text-[10px] text-white">{formatDuration(c.seconds ?? 0)}</span>
              </div>
              <p className="mt-1 truncate text-xs font-semibold">{entryTitle(c, lang)}</p>
              <p className="text-[10px] text-muted-foreground">
                {c.gameTime !== null ? fill(textOf(T.at, lang), formatDuration(c.gameTime)) : formatBytes(c.bytes, lang)}
              </p>
            </button>
          ))}
        </div>
      )}
    </Card>
  );
}
