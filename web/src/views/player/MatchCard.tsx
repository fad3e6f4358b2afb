import type { CSSProperties } from "react";
import { cn } from "../../shared/cn";
import { ChampionIcon, ItemIcon } from "../../shared/components/Picture";
import { ScoreRing } from "../../shared/components/ScoreRing";
import { kpPercent, type MatchSummary } from "../../shared/match-list";
import type { ChampionList } from "../../shared/site";
import { fill, textOf, translateText, useLang } from "../../shared/texts";
import { clock, fixed, relativeTime } from "./format";
import { PlacementBadge } from "./PlacementBadge";
import { T } from "./texts";

const ENTRANCE_STEP_MS = 35;
const ENTRANCE_LAST = 12;
const ITEM_SLOTS = 6;

/** Cards come in one after another, the thirteenth and later together. */
export function entranceDelay(index: number): CSSProperties {
  return { animationDelay: `${Math.min(Math.max(0, index), ENTRANCE_LAST) * ENTRANCE_STEP_MS}ms` };
}

interface MatchCardProps {
  match: MatchSummary;
  champions: ChampionList;
  onOpen: () => void;
  active?: boolean;
  compact?: boolean;
  index?: number;
}

export function MatchCard({ match, champions, onOpen, active = false, compact = false, index = 0 }: MatchCardProps) {
  const lang = useLang();
  const name = match.champ ? champions.name(match.champ) : "";
  const result = textOf(match.win ? T.victory : T.defeat, lang);
  const when = relativeTime(match.endedAt, Date.now(), lang);
  const kda = (
    <span className="num">
      {match.k} / <span className="text-loss">{match.d}</span> / {match.a}
    </span>
  );

  if (compact) {
    return (
      <button
        type="button"
        onClick={onOpen}
        data-match-card={match.id}
        data-active={active || undefined}
        className={cn(
          "row-in flex w-full items-center gap-3 rounded-lg border px-3 py-2 text-left transition-colors",
          active ? "border-primary/60 bg-primary/10" : "border-border bg-surface hover:bg-surface-2",
        )}
        style={entranceDelay(index)}
      >
        <ChampionIcon id={match.champ} name={name} className="size-9 shrink-0" />
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-semibold">{name}</span>
          {/* Wraps between its parts rather than cut: the time tells the games of one champion apart. */}
          <span className="block text-xs text-muted-foreground">
            <span className="whitespace-nowrap"><span className={match.win ? "text-win" : "text-loss"}>{result}</span> · {kda}</span>
            {when && <> · <span className="whitespace-nowrap">{when}</span></>}
          </span>
        </span>
        <ScoreRing score={match.performanceScore} />
      </button>
    );
  }

  const csPerMin = match.cs / Math.max(1, match.duration / 60);
  const items = Array.from({ length: ITEM_SLOTS }, (_, i) => match.items[i] ?? 0);
  return (
    <button
      type="button"
      onClick={onOpen}
      data-match-card={match.id}
      data-active={active || undefined}
      className={cn(
        "row-in @container flex w-full items-center gap-3 rounded-xl border border-l-4 px-4 py-3 text-left transition-colors",
        match.win ? "border-l-win bg-gradient-to-r from-win-soft to-transparent" : "border-l-loss bg-gradient-to-r from-loss-soft to-transparent",
        active ? "border-primary/60 ring-1 ring-primary/40" : "border-border hover:bg-surface-2",
      )}
      style={entranceDelay(index)}
    >
      <span className="relative shrink-0">
        <ChampionIcon id={match.champ} name={name} className="size-12 shrink-0" />
        <span className="num absolute -right-1 -bottom-1 rounded bg-background px-1 text-[10px] leading-4">{match.level}</span>
      </span>
      <span className="w-44 min-w-0 shrink">
        <span className="block truncate text-sm font-semibold">{translateText(match.mode, lang)}</span>
        <span className="block truncate text-xs text-muted-foreground">
          <span className={match.win ? "text-win" : "text-loss"}>{result}</span> · <span className="num">{clock(match.duration)}</span>
          {when && ` · ${when}`}
        </span>
      </span>
      <span className="w-40 shrink-0">
        <span className="block text-sm font-semibold">{kda}</span>
        <span className="num block whitespace-nowrap text-xs text-muted-foreground">
          {fill(textOf(T.csKp, lang), fixed(lang, csPerMin, 1), Math.round(kpPercent(match.kp)))}
        </span>
      </span>
      <span className="flex-1" />
      <span className="hidden shrink-0 items-center gap-1 @min-[49rem]:flex">
        {items.map((item, i) => (
          <ItemIcon key={i} item={item} className="size-6" />
        ))}
      </span>
      <span className="hidden w-14 shrink-0 items-center gap-1.5 text-xs text-muted-foreground @min-[49rem]:flex">
        {match.opponent && (
          <>
            {textOf(T.versus, lang)}
            <ChampionIcon id={match.opponent} name={champions.name(match.opponent)} className="size-6" />
          </>
        )}
      </span>
      <PlacementBadge place={match.place} />
      <ScoreRing score={match.performanceScore} />
    </button>
  );
}
