// The players sheet: ten players lane by lane, the duels between them, the
// enemies to watch, my build and the two teams side by side. Drawn at its
// design size (1,600 × 812); the window or the widget scales it.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { cn } from "../cn";
import { ChampionIcon, ItemIcon } from "../components/Picture";
import { Logo } from "../components/Logo";
import { PositionIcon } from "../components/PositionIcon";
import { Spinner } from "../components/layout";
import { MODE_LABELS, borrowedNotice, type ChampionBuild } from "../champion-build";
import type { Position } from "../game-data";
import type { Side } from "../lanes";
import type { LanePair, ScoutPlayer } from "../live/scouting";
import type { Loose } from "../match-list";
import type { ChampionList } from "../site";
import { fill, formatNumber, textOf, useLang, type Lang } from "../texts";
import type { LaneCard } from "../use-lanes";
import { roleLabel } from "../../views/player/labels";
import { buildPlayerCard, formOf, SHEET_HEIGHT, SHEET_WIDTH, threatScore, type PlayerCardModel, type PlayerForm, type Threat } from "./card-model";
import { PlayerCard, positionOrNull, SHEET_COLOURS, type Align } from "./PlayerCard";
import { T } from "./texts";

const CLOCK_MS = 60_000;

export interface PlayersSheetProps {
  rows: readonly LanePair[];
  /** Stored forms of the game, by lower-case Riot ID. */
  forms: Loose;
  formsLoading: boolean;
  champions: ChampionList;
  estimate: number | null;
  build: ChampionBuild | null;
  /** What to say when the build request ended without a build. */
  buildFailure?: string | null;
  myChampion: string | null;
  myRole: string | null;
  opacity: number;
  actions?: ReactNode;
  cardState?: (side: Side, position: Position, champion: string | null) => LaneCard;
  hint?: string;
  canSwitch?: boolean;
}

interface Slot {
  player: ScoutPlayer | null;
  form: PlayerForm | null;
  model: PlayerCardModel | null;
  championId: string | null;
}

const percent = (lang: Lang, v: number) => `${formatNumber(lang, Math.round(v))}${lang === "fr" ? " %" : "%"}`;

interface Watched {
  player: ScoutPlayer;
  threat: Threat;
  championId: string | null;
}

export function PlayersSheet(props: PlayersSheetProps) {
  const { rows, forms, formsLoading, champions, estimate, build, buildFailure, myChampion, myRole, opacity, actions, cardState, hint, canSwitch = true } = props;
  const lang = useLang();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, []);

  const slots = useMemo(() => {
    const slot = (player: ScoutPlayer | null, role: string | null): Slot => {
      if (!player) return { player: null, form: null, model: null, championId: null };
      const championId = champions.byKey(player.championKey)?.id ?? null;
      const form = player.riotId ? formOf(forms, player.riotId) : null;
      const model = buildPlayerCard({
        player, recent: form?.games ?? [], champion: championId, role, masteryRead: !player.pending, now,
      });
      return { player, form, model, championId };
    };
    return rows.map((r) => ({ ally: slot(r.ally, r.role), enemy: slot(r.enemy, r.role) }));
  }, [rows, forms, champions, now]);

  const watched = useMemo(() => {
    const list: Watched[] = [];
    for (const { enemy } of slots) {
      const p = enemy.player;
      if (!p || p.bot || !p.riotId) continue;
      const intelScore = typeof p.intel?.score === "number" ? p.intel.score : null;
      const threat = threatScore({ recent: enemy.form?.games ?? [], intelScore, solo: p.solo, masteryPoints: p.mastery?.points, now });
      list.push({ player: p, threat, championId: enemy.championId });
    }
    return list.sort((a, b) => b.threat.score - a.threat.score).slice(0, 2);
  }, [slots, now]);

  const watchRank = (p: ScoutPlayer | null): 0 | 1 | null => {
    const i = watched.findIndex((w) => w.player === p);
    return i === 0 || i === 1 ? i : null;
  };

  const matesOf = (side: "ally" | "enemy", me: Slot): string[] => {
    if (me.form?.group == null) return [];
    return slots
      .map((s) => s[side])
      .filter((s) => s !== me && s.player?.riotId && s.form?.group === me.form?.group)
      .map((s) => (s.player!.riotId as string).split("#")[0]);
  };

  const align = (i: number): Align => (i === 0 ? "left" : i === rows.length - 1 ? "right" : "centre");

  const card = (side: "ally" | "enemy", i: number) => {
    const s = slots[i][side];
    const role = rows[i].role;
    const state = cardState && role ? cardState(side, role, s.championId) : undefined;
    return (
      <PlayerCard
        key={`${side}-${i}`}
        player={s.player}
        model={s.model}
        form={s.form}
        formsLoading={formsLoading}
        champion={s.player ? champions.byKey(s.player.championKey) : null}
        championName={champions.name}
        ally={side === "ally"}
        watched={side === "enemy" ? watchRank(s.player) : null}
        mates={matesOf(side, s)}
        align={align(i)}
        now={now}
        state={state}
      />
    );
  };

  return (
    <div
      data-players-sheet
      className="relative flex flex-col overflow-hidden rounded-xl border border-border text-foreground"
      style={{
        ...SHEET_COLOURS,
        width: SHEET_WIDTH,
        height: SHEET_HEIGHT,
        background: `color-mix(in srgb, var(--background) ${Math.round(Math.max(opacity, 0.94) * 100)}%, transparent)`,
      }}
    >
      <div className="h-0.5 shrink-0 bg-gradient-to-r from-primary to-ice" />
      <header className="flex h-12 shrink-0 items-center gap-3 border-b border-border px-4">
        <Logo className="size-6" />
        <span className="text-sm font-semibold">{textOf(T.title, lang)}</span>
        {estimate !== null && (
          <span className="text-xs text-muted-foreground">
            {textOf(T.draft, lang)} <span className={cn("num font-semibold", estimate >= 50 ? "text-win" : "text-ice")}>{percent(lang, estimate)}</span>
          </span>
        )}
        {formsLoading && (
          <span className="flex items-center gap-1 text-xs text-muted-foreground">
            <Spinner className="size-3" />
            {textOf(T.formsLoading, lang)}
          </span>
        )}
        <span className="ml-auto flex items-center gap-3 text-[11px] text-muted-foreground">
          <KeyHint keys={textOf(T.ctrlX, lang)} text={textOf(T.showHide, lang)} />
          <KeyHint keys={textOf(T.ctrlShiftX, lang)} text={textOf(canSwitch ? T.switchScreen : T.secondScreen, lang)} />
          <KeyHint keys={textOf(T.ctrlShiftP, lang)} text={textOf(T.placement, lang)} />
        </span>
        {actions}
      </header>
      <div className="flex min-h-0 flex-1 gap-3 p-3">
        <div className="flex min-w-0 flex-1 flex-col">
          {rows.length === 0 ? (
            <div className="grid flex-1 place-items-center text-sm text-muted-foreground">{textOf(T.noRows, lang)}</div>
          ) : (
            <div className="grid flex-1 gap-2" style={{ gridTemplateColumns: `repeat(${rows.length}, minmax(0, 1fr))`, gridTemplateRows: "1fr auto 1fr" }}>
              {rows.map((_, i) => card("ally", i))}
              {rows.map((r, i) => (
                <div key={`lane-${i}`} className="flex items-center justify-center gap-2 text-xs text-muted-foreground">
                  {r.role && <PositionIcon position={r.role} className="size-4" />}
                  <span>{r.role ? roleLabel(r.role, lang) : ""}</span>
                  <span
                    data-duel-chip
                    title={textOf(T.duelTitle, lang)}
                    className={cn("num rounded-full bg-surface-2 px-2 py-0.5 font-semibold", r.win === null ? "" : r.win >= 50 ? "text-win" : "text-ice")}
                  >
                    {r.win === null ? "–" : percent(lang, r.win)}
                  </span>
                </div>
              ))}
              {rows.map((_, i) => card("enemy", i))}
            </div>
          )}
          <p data-sheet-hint className="mt-2 text-[11px] leading-snug text-muted-foreground">{hint ?? textOf(T.defaultHint, lang)}</p>
        </div>
        <SheetSidePanel
          watched={watched}
          formsLoading={formsLoading}
          champions={champions}
          build={build}
          buildFailure={buildFailure}
          myChampion={myChampion}
          myRole={myRole}
          estimate={estimate}
          slots={slots}
          lang={lang}
        />
      </div>
    </div>
  );
}

function KeyHint({ keys, text }: { keys: string; text: string }) {
  return (
    <span className="flex items-center gap-1">
      <kbd className="rounded border border-border bg-surface-2 px-1 font-sans text-[10px] text-foreground">{keys}</kbd>
      {text}
    </span>
  );
}

interface SidePanelProps {
  watched: Watched[];
  formsLoading: boolean;
  champions: ChampionList;
  build: ChampionBuild | null;
  buildFailure?: string | null;
  myChampion: string | null;
  myRole: string | null;
  estimate: number | null;
  slots: Array<{ ally: Slot; enemy: Slot }>;
  lang: Lang;
}

function threatLine(t: Threat, p: ScoutPlayer, lang: Lang): string {
  const parts: string[] = [];
  const intelScore = typeof p.intel?.score === "number" ? p.intel.score : null;
  if (t.index !== null) parts.push(fill(textOf(T.recentIndex, lang), t.index));
  else if (intelScore !== null) parts.push(fill(textOf(T.index, lang), formatNumber(lang, intelScore)));
  const rec = (r: { wins: number; losses: number }) => fill(textOf(T.weekRecord, lang), r.wins, r.losses);
  if (t.week) parts.push(textOf(T.sevenDays, lang) + textOf(T.colon, lang) + rec(t.week));
  if (t.today && t.week && (t.today.wins !== t.week.wins || t.today.losses !== t.week.losses)) {
    parts.push(textOf(T.day, lang) + textOf(T.colon, lang) + rec(t.today));
  }
  if (t.streak !== null && t.streakWin) parts.push(fill(textOf(T.streak, lang), t.streak));
  const points = p.mastery?.points ?? 0;
  if (points >= 300_000) parts.push(textOf(T.champSpecialist, lang));
  else if (points >= 100_000) parts.push(textOf(T.champRegular, lang));
  const games = p.solo ? p.solo.wins + p.solo.losses : 0;
  if (p.solo && games >= 30) parts.push(fill(textOf(T.season, lang), percent(lang, (p.solo.wins / games) * 100)));
  return parts.join(" · ");
}

function SheetSidePanel({ watched, formsLoading, champions, build, buildFailure, myChampion, myRole, estimate, slots, lang }: SidePanelProps) {
  const [tab, setTab] = useState<"build" | "teams">("build");
  const waitingForm = formsLoading && !watched.some((w) => w.threat.recentBased);
  return (
    <aside data-side-panel className="flex w-[300px] shrink-0 flex-col gap-3 overflow-hidden text-xs">
      {watched.length > 0 && (
        <section className="rounded-lg border border-border bg-surface p-2">
          <h3 className="mb-1 font-semibold">{textOf(T.watched, lang)}</h3>
          {waitingForm ? (
            <p className="text-muted-foreground">{textOf(T.readingOpponents, lang)}</p>
          ) : (
            watched.map((w, i) => {
              const name = w.championId ? champions.name(w.championId) : textOf(T.opponent, lang);
              return (
                <div key={w.player.riotId ?? i} className="flex items-start gap-2 py-1">
                  <ChampionIcon id={w.championId} name={name} className={cn("size-8", i === 0 && "ring-2 ring-[#f9a8d4]")} />
                  <div className="min-w-0">
                    <div className="truncate font-semibold">
                      {name} <span className="font-normal text-muted-foreground">{(w.player.riotId ?? "").split("#")[0]}</span>
                    </div>
                    <div className="text-[10px] text-[#f9a8d4]">{textOf(i === 0 ? T.biggest : T.alsoWatch, lang)}</div>
                    <div className="text-[10px] text-muted-foreground">{threatLine(w.threat, w.player, lang)}</div>
                  </div>
                </div>
              );
            })
          )}
        </section>
      )}
      <section className="flex min-h-0 flex-1 flex-col rounded-lg border border-border bg-surface p-2">
        <div className="mb-2 flex gap-1">
          {(["build", "teams"] as const).map((t) => (
            <button
              key={t}
              type="button"
              onClick={() => setTab(t)}
              className={cn("rounded px-2 py-1 font-semibold", tab === t ? "bg-surface-3 text-foreground" : "text-muted-foreground hover:bg-surface-2")}
            >
              {textOf(t === "build" ? T.yourBuild : T.teams, lang)}
            </button>
          ))}
        </div>
        {tab === "build" ? (
          <BuildTab build={build} buildFailure={buildFailure ?? null} myChampion={myChampion} myRole={myRole} champions={champions} lang={lang} />
        ) : (
          <TeamsTab slots={slots} estimate={estimate} lang={lang} />
        )}
      </section>
    </aside>
  );
}

function BuildTab({ build, buildFailure, myChampion, myRole, champions, lang }: {
  build: ChampionBuild | null; buildFailure: string | null; myChampion: string | null; myRole: string | null; champions: ChampionList; lang: Lang;
}) {
  if (!myChampion) return <p className="text-muted-foreground">{textOf(T.unknownChampion, lang)}</p>;
  if (!build) return <p className="text-muted-foreground" data-build={buildFailure ? "failed" : "reading"}>{buildFailure ?? textOf(T.buildLoading, lang)}</p>;
  const role = positionOrNull(myRole);
  const borrowed = borrowedNotice(build.borrowed, lang);
  const label = (text: string) => <div className="mt-2 text-[10px] font-semibold uppercase text-muted-foreground">{text}</div>;
  return (
    <div className="min-h-0 overflow-hidden">
      <div className="flex items-center gap-2">
        <ChampionIcon id={myChampion} name={champions.name(myChampion)} className="size-8" />
        <span className="font-semibold">
          {[champions.name(myChampion), role ? roleLabel(role, lang) : null, fill(textOf(T.buildGames, lang), formatNumber(lang, build.games))]
            .filter(Boolean)
            .join(" · ")}
        </span>
      </div>
      {build.mode && <p className="mt-1 text-[10px] text-muted-foreground">{fill(textOf(T.modeBuild, lang), MODE_LABELS[build.mode])}</p>}
      {build.modeMissing && <p className="mt-1 text-[10px] text-muted-foreground">{fill(textOf(T.noModeBuild, lang), MODE_LABELS[build.modeMissing])}</p>}
      {borrowed && <p className="mt-1 text-[10px] text-muted-foreground">{borrowed}</p>}
      {label(textOf(T.start, lang))}
      <div className="flex gap-1">
        {build.starts.map((item, i) => (
          <ItemIcon key={i} item={item} className="size-7" />
        ))}
      </div>
      {label(textOf(T.itemsInOrder, lang))}
      <div className="flex gap-1">
        {build.order.slice(0, 6).map((item, i) => (
          <ItemIcon key={i} item={item} className="size-7" />
        ))}
      </div>
      {build.skills.length >= 3 && (
        <>
          {label(textOf(T.levels13, lang))}
          <div className="flex gap-1 font-semibold">
            {build.skills.slice(0, 3).map((s, i) => (
              <span key={i} className="grid size-6 place-items-center rounded bg-surface-2">
                {s}
              </span>
            ))}
          </div>
        </>
      )}
      {build.priority.length > 0 && (
        <>
          {label(textOf(T.skillPriority, lang))}
          <div className="font-semibold">{build.priority.join(" › ")}</div>
        </>
      )}
    </div>
  );
}

function TeamsTab({ slots, estimate, lang }: { slots: Array<{ ally: Slot; enemy: Slot }>; estimate: number | null; lang: Lang }) {
  const team = (side: "ally" | "enemy") => {
    const cards = slots.map((s) => s[side]).filter((s) => s.player);
    const indices = cards.map((s) => s.model?.index?.value).filter((v): v is number => typeof v === "number");
    const wins = cards.reduce((n, s) => n + (s.model?.week?.wins ?? 0), 0);
    const games = cards.reduce((n, s) => n + (s.model?.week ? s.model.week.wins + s.model.week.losses : 0), 0);
    const grouped = cards.filter((s) => s.form?.group != null).length;
    return (
      <div key={side} className="mt-2">
        <div className={cn("font-semibold", side === "ally" ? "text-primary" : "text-ice")}>{textOf(side === "ally" ? T.myTeam : T.enemyTeam, lang)}</div>
        <div className="grid grid-cols-3 gap-1 text-center">
          <Figure label={textOf(T.meanIndex, lang)} value={indices.length ? formatNumber(lang, Math.round(indices.reduce((a, b) => a + b, 0) / indices.length)) : "–"} />
          <Figure label={textOf(T.weekWins, lang)} value={games ? `${wins}/${games}` : "–"} />
          <Figure label={textOf(T.inGroup, lang)} value={String(grouped)} />
        </div>
      </div>
    );
  };
  return (
    <div>
      {estimate !== null && (
        <div className="flex justify-between">
          <span>{textOf(T.draftEstimate, lang)}</span>
          <span className={cn("num font-semibold", estimate >= 50 ? "text-win" : "text-ice")}>{percent(lang, estimate)}</span>
        </div>
      )}
      {team("ally")}
      {team("enemy")}
      <p className="mt-3 text-[10px] leading-snug text-muted-foreground">{textOf(T.teamsNote, lang)}</p>
    </div>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded bg-surface-2 p-1">
      <div className="num font-semibold">{value}</div>
      <div className="text-[10px] text-muted-foreground">{label}</div>
    </div>
  );
}
