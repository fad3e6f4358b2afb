// One player of the players sheet: name, recent games, champion and rank, four
// rings, the tags with their tips, and the latest games on hover.
import { useState, type CSSProperties, type ReactNode } from "react";
import { AlertTriangle, Users } from "lucide-react";
import { cn } from "../cn";
import { ChampionIcon, ItemIcon, ProfileIcon, RankEmblem } from "../components/Picture";
import { PositionIcon } from "../components/PositionIcon";
import { ScoreRing } from "../components/ScoreRing";
import { isPosition } from "../lanes";
import type { LaneCard } from "../use-lanes";
import type { ChampionRecord } from "../site";
import { AXES, axisLabel } from "../scores";
import { fill, formatNumber, textOf, translateRank, translateText, useLang, type Lang } from "../texts";
import type { ScoutPlayer } from "../live/scouting";
import { relativeTime } from "../../views/player/format";
import { roleLabel } from "../../views/player/labels";
import { CARD, groupColour, type PlayerCardModel, type PlayerForm, type WinLoss } from "./card-model";
import { queueLabel, T, TAG_TEXTS } from "./texts";

export type Align = "left" | "centre" | "right";

export interface PlayerCardProps {
  player: ScoutPlayer | null;
  model: PlayerCardModel | null;
  form: PlayerForm | null;
  formsLoading: boolean;
  champion: ChampionRecord | null;
  championName: (id: string) => string;
  ally: boolean;
  /** 0 for the most dangerous enemy, 1 for the second. */
  watched: 0 | 1 | null;
  mates: string[];
  align: Align;
  now: number;
  state?: LaneCard;
}

const percent = (lang: Lang, v: number) => `${formatNumber(lang, v)}${lang === "fr" ? " %" : "%"}`;
const winColour = (rate: number) => (rate >= 50 ? "text-win" : "text-ice");
const gameName = (riotId: string) => riotId.split("#")[0];

function Tip({ tip, side, children, onHover }: { tip: string; side: "left" | "right"; children: ReactNode; onHover?: (on: boolean) => void }) {
  const [open, setOpen] = useState(false);
  const set = (on: boolean) => {
    setOpen(on);
    onHover?.(on);
  };
  return (
    <span className="relative inline-flex" onPointerEnter={() => set(true)} onPointerLeave={() => set(false)}>
      {children}
      {open && (
        <span
          role="tooltip"
          className={cn(
            "absolute top-full z-30 mt-1 w-64 rounded-md border border-border bg-popover p-2 text-[11px] font-normal leading-snug text-popover-foreground shadow-lg",
            side === "right" ? "left-0" : "right-0",
          )}
        >
          {tip}
        </span>
      )}
    </span>
  );
}

function RecordRing({ label, record, lang }: { label: string; record: WinLoss | null; lang: Lang }) {
  const games = record ? record.wins + record.losses : 0;
  const rate = record && games > 0 ? (record.wins / games) * 100 : null;
  const colour = rate === null ? "text-muted-foreground" : winColour(rate);
  const share = rate === null ? 0 : Math.max(3, rate);
  return (
    <div className="flex flex-col items-center gap-0.5 text-center">
      <span className={cn("relative grid size-11 place-items-center", colour)} data-record-ring>
        <svg viewBox="0 0 36 36" className="absolute inset-0 size-full -rotate-90" aria-hidden="true">
          <circle cx="18" cy="18" r="16" fill="none" stroke="var(--surface-3)" strokeWidth="3" />
          {rate !== null && (
            <circle cx="18" cy="18" r="16" fill="none" stroke="currentColor" strokeWidth="3" pathLength={100} strokeDasharray={`${share} 100`} />
          )}
        </svg>
        {/* "100 %" must stay inside the ring's hole, also with the small screen's larger text. */}
        <span className="num relative text-[10px] font-semibold tracking-tight" data-ring-text>{rate === null ? "–" : percent(lang, Math.round(rate))}</span>
      </span>
      <span className="text-[10px] font-semibold uppercase text-muted-foreground">{label}</span>
      <span className="num text-[10px] text-muted-foreground" data-record-line>{record ? fill(textOf(T.record, lang), record.wins, record.losses) : textOf(T.none, lang)}</span>
    </div>
  );
}

export function PlayerCard(props: PlayerCardProps) {
  const { player, model, form, formsLoading, champion, championName, ally, watched, mates, align, now, state } = props;
  const lang = useLang();
  const [hover, setHover] = useState(false);
  const [tipOpen, setTipOpen] = useState(false);
  const tipSide = align === "right" ? "left" : "right";

  if (!player) {
    return (
      <div
        data-lane={state?.lane}
        data-empty-card
        className={cn("h-full min-h-[200px] rounded-lg border-2 border-dashed border-border/60", state?.over && "border-primary bg-primary/10")}
      />
    );
  }

  const real = !!player.riotId && !player.bot;
  const champName = champion?.name ?? null;
  const champId = champion?.id ?? null;
  const mastery = player.mastery;
  const intel = player.intel;
  const intelScore = typeof intel?.score === "number" ? intel.score : null;
  const weak = intel && typeof intel.weakAxis === "object" && intel.weakAxis ? (intel.weakAxis as { id?: unknown; value?: unknown }) : null;
  const solo = player.solo;
  const profileIcon = typeof player.profileIcon === "number" ? player.profileIcon : null;
  const border = player.isMe ? "border-primary" : watched !== null ? "border-[#f9a8d4]" : "border-white/25";
  const group = form?.group ?? null;
  const games = model?.games ?? [];
  const roleText = (r: string) => roleLabel(r, lang);

  const name = player.bot ? textOf(T.bot, lang) : !player.riotId ? textOf(T.hidden, lang) : null;
  const [game, tag] = player.riotId ? [gameName(player.riotId), player.riotId.split("#")[1] ?? ""] : ["", ""];

  const tags: Array<{ key: string; label: string; tip: string; className: string }> = [];
  if (intelScore !== null) {
    tags.push({
      key: "score",
      label: fill(textOf(T.halvoScore, lang), formatNumber(lang, intelScore)),
      tip: fill(textOf(T.halvoScoreTip, lang), typeof intel?.games === "number" ? intel.games : 0),
      className: "text-primary",
    });
  }
  if (weak && typeof weak.id === "string") {
    const label = AXES.some((a) => a.id === weak.id) ? translateText(axisLabel(weak.id), lang) : weak.id;
    tags.push({
      key: "weak",
      label: `${textOf(T.weak, lang)} ${label}${typeof weak.value === "number" ? ` ${formatNumber(lang, weak.value)}` : ""}`,
      tip: textOf(T.weakTip, lang),
      className: "text-ice",
    });
  }
  const who = champName ?? textOf(T.thisChampion, lang);
  for (const t of model?.tags ?? []) {
    const texts = TAG_TEXTS[t.id];
    const label = t.count !== undefined ? fill(textOf(texts.label, lang), t.count) : fill(textOf(texts.label, lang), who);
    const tip =
      t.id === "specialist" ? fill(textOf(texts.tip, lang), who, CARD.specialistPoints / 1000)
      : t.id === "new-champion" ? fill(textOf(texts.tip, lang), CARD.newChampionPoints / 1000, who)
      : t.id === "win-streak" || t.id === "loss-streak" ? fill(textOf(texts.tip, lang), t.count ?? 0)
      : t.id === "damage" ? fill(textOf(texts.tip, lang), CARD.damageShare)
      : t.id === "towers" ? fill(textOf(texts.tip, lang), CARD.towersPerMinute)
      : t.id === "new-account" ? fill(textOf(texts.tip, lang), CARD.newAccountLevel)
      : textOf(texts.tip, lang);
    tags.push({ key: t.id, label, tip, className: t.tone === "good" ? "text-win" : t.tone === "warn" ? "text-ice" : "text-foreground" });
  }

  const offRole = model?.tags.some((t) => t.id === "off-role") ?? false;
  const soloGames = solo ? solo.wins + solo.losses : 0;
  const popupOpen = hover && !tipOpen && games.length > 0;

  return (
    <div
      data-lane={state?.lane}
      data-player-card={player.riotId ?? ""}
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
      {...state?.handlers}
      className={cn(
        "relative flex h-full flex-col gap-1.5 rounded-lg border bg-surface p-2 text-xs",
        border,
        state && "cursor-grab touch-none select-none",
        state?.over && "ring-2 ring-primary",
        state?.moving && "opacity-40",
      )}
    >
      <div className={cn("absolute inset-x-0 top-0 h-0.5 rounded-t-lg", ally ? "bg-primary" : "bg-ice")} />
      <div className="flex items-center gap-2">
        {profileIcon !== null ? <ProfileIcon icon={profileIcon} className="size-7" /> : <span className="size-7 rounded-full bg-surface-3" />}
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold">
            {name ?? (
              <>
                {game}
                <span className="text-[10px] text-muted-foreground">#{tag}</span>
              </>
            )}
          </div>
          {model?.level != null && <div className="text-[10px] text-muted-foreground">{fill(textOf(T.level, lang), model.level)}</div>}
        </div>
        {watched !== null && (
          <Tip tip={textOf(watched === 0 ? T.watchMain : T.watchSecond, lang)} side={tipSide} onHover={setTipOpen}>
            <span className="inline-flex items-center gap-0.5 text-[10px] font-semibold text-[#f9a8d4]">
              <AlertTriangle className="size-3.5" />
              {textOf(T.watch, lang)}
            </span>
          </Tip>
        )}
        {group !== null && (
          <Tip
            tip={mates.length > 0 ? fill(textOf(T.groupWith, lang), group, mates.join(", ")) : textOf(T.groupAlone, lang)}
            side={tipSide}
            onHover={setTipOpen}
          >
            <span className="inline-flex items-center gap-0.5 text-[11px] font-semibold" style={{ color: groupColour(group) }}>
              <Users className="size-3.5" />
              {group}
            </span>
          </Tip>
        )}
      </div>

      <div className="flex h-5 items-center gap-0.5">
        {real && !form && formsLoading ? (
          <span className="text-[10px] text-muted-foreground">{textOf(T.reading, lang)}</span>
        ) : games.length > 0 ? (
          games.slice(0, 8).map((g) => (
            <span key={g.id} className={cn("border-b-2", g.win ? "border-win" : "border-ice")}>
              <ChampionIcon id={g.champion} name={`${championName(g.champion)} · ${textOf(g.win ? T.win : T.loss, lang)}`} className="size-4" />
            </span>
          ))
        ) : real ? (
          <span className="text-[10px] text-muted-foreground">{textOf(T.noGameWeek, lang)}</span>
        ) : null}
      </div>

      <div className="flex items-start gap-2">
        <div className="flex flex-col items-center">
          <ChampionIcon id={champId} name={champName ?? undefined} className="size-9" />
          <span className="num text-[10px] text-muted-foreground">{mastery?.level ? `M${mastery.level}` : ""}</span>
        </div>
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold">{champName ?? ""}</div>
          <div className="num text-[10px] text-muted-foreground">
            {mastery ? fill(textOf(T.kPoints, lang), formatNumber(lang, mastery.points / 1000)) : "–"}
          </div>
        </div>
        <div className="flex flex-col items-end text-right">
          {solo ? (
            <>
              <span className="flex items-center gap-1">
                <RankEmblem rank={solo.rankLabel} className="size-5" />
                <span className="font-semibold">{translateRank(solo.rankLabel, lang)}</span>
                {solo.lp !== null && <span className="num text-muted-foreground">{solo.lp} LP</span>}
              </span>
              <span className="num text-[10px]">
                <span className={soloGames > 0 ? winColour((solo.wins / soloGames) * 100) : ""}>
                  {soloGames > 0 ? percent(lang, Math.round((solo.wins / soloGames) * 100)) : "–"}
                </span>{" "}
                {fill(textOf(T.games, lang), soloGames)}
              </span>
            </>
          ) : player.bot || !player.riotId ? null : player.pending ? (
            <span className="text-[10px] text-muted-foreground">{textOf(T.rankReading, lang)}</span>
          ) : (
            <span className="text-[10px] text-muted-foreground">{textOf(T.unranked, lang)}</span>
          )}
        </div>
      </div>
      <div className="min-h-4 text-[10px] text-muted-foreground">
        {model?.onChampion
          ? fill(textOf(T.onChampion, lang), model.onChampion.games, percent(lang, Math.round((model.onChampion.wins / model.onChampion.games) * 100))) +
            fill(textOf(T.kdaOne, lang), formatNumber(lang, model.onChampion.kda, 1))
          : form
            ? fill(textOf(T.notPlayedOn, lang), champName ?? textOf(T.thisChampion, lang))
            : ""}
      </div>

      <div className="grid grid-cols-4 gap-1">
        <RecordRing label={textOf(T.ring12h, lang)} record={model?.hours12 ?? null} lang={lang} />
        <div className="flex flex-col items-center gap-0.5 text-center">
          {model?.index ? <ScoreRing score={model.index.value} className="size-10" /> : <span className="grid size-10 place-items-center text-muted-foreground">–</span>}
          <span className="text-[10px] font-semibold uppercase text-muted-foreground">{textOf(T.ringIndex, lang)}</span>
          <span className="num text-[10px] text-muted-foreground">{model?.index ? fill(textOf(T.games, lang), model.index.games) : ""}</span>
        </div>
        <RecordRing label={textOf(T.ring7d, lang)} record={model?.week ?? null} lang={lang} />
        <div className="flex flex-col items-center gap-0.5 text-center">
          <span className={cn("grid size-10 place-items-center rounded-full border-2", offRole ? "border-ice" : "border-transparent")}>
            {model?.mainRole && isPosition(model.mainRole) ? <PositionIcon position={model.mainRole} className="size-5" /> : <span className="text-muted-foreground">?</span>}
          </span>
          <span className="text-[10px] font-semibold uppercase text-muted-foreground">{textOf(T.ringRole, lang)}</span>
          <span className="text-[10px] text-muted-foreground">{model?.mainRole ? roleText(model.mainRole) : textOf(T.mixed, lang)}</span>
        </div>
      </div>

      <div className="flex flex-wrap gap-1">
        {tags.map((t) => (
          <Tip key={t.key} tip={t.tip} side={tipSide} onHover={setTipOpen}>
            <span data-tag={t.key} className={cn("rounded bg-surface-2 px-1.5 py-0.5 text-[10px] font-semibold", t.className)}>
              {t.label}
            </span>
          </Tip>
        ))}
        {model?.kda && (
          <span className="num rounded bg-surface-2 px-1.5 py-0.5 text-[10px] text-muted-foreground">
            {fill(textOf(T.kda, lang), formatNumber(lang, model.kda.kills, 1), formatNumber(lang, model.kda.deaths, 1), formatNumber(lang, model.kda.assists, 1))}
          </span>
        )}
      </div>

      {popupOpen && (
        <div
          data-latest-games
          className={cn(
            "absolute z-20 w-80 rounded-lg border border-border bg-popover p-2 shadow-xl",
            ally ? "top-full mt-1" : "bottom-full mb-1",
            align === "left" ? "left-0" : align === "right" ? "right-0" : "left-1/2 -translate-x-1/2",
          )}
        >
          <div className="mb-1 text-[11px] font-semibold">{textOf(T.latest, lang)}</div>
          {games.slice(0, 6).map((g) => (
            <div key={g.id} className="flex items-center gap-1.5 py-0.5 text-[10px]">
              <span className={cn("h-6 w-1 rounded", g.win ? "bg-win" : "bg-ice")} />
              <ChampionIcon id={g.champion} name={championName(g.champion)} className="size-6" />
              <div className="w-24">
                <div className={cn("font-semibold", g.win ? "text-win" : "text-ice")}>{textOf(g.win ? T.victory : T.defeat, lang)}</div>
                <div className="truncate text-muted-foreground">
                  {textOf(queueLabel(g.queueId), lang)} · {relativeTime(g.endedAt, now, lang)}
                </div>
              </div>
              <span className="num w-14">{`${g.kills}/${g.deaths}/${g.assists}`}</span>
              <span className="num w-12 text-muted-foreground">{fill(textOf(T.cs, lang), g.cs)}</span>
              <span className="flex gap-px">
                {g.items.slice(0, 7).map((item, i) => (
                  <ItemIcon key={i} item={item} className="size-4" />
                ))}
              </span>
              {g.score !== null && (
                <span title={textOf(T.gameIndex, lang)} className="num ml-auto font-semibold text-primary">
                  {Math.round(g.score)}
                </span>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export const SHEET_COLOURS = {
  "--background": "#222a35",
  "--surface": "#2e3845",
  "--surface-2": "#3a4553",
  "--surface-3": "#485464",
  "--border": "#5d6a78",
  "--muted-foreground": "#cbd3db",
} as CSSProperties;

export const positionOrNull = (role: string | null | undefined) => (role && isPosition(role) ? role : null);
