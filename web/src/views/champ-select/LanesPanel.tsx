import { cn } from "../../shared/cn";
import { Button } from "../../shared/components/layout";
import { ChampionIcon } from "../../shared/components/Picture";
import { PositionIcon } from "../../shared/components/PositionIcon";
import type { Position } from "../../shared/game-data";
import type { Side } from "../../shared/lanes";
import { isObject, objects, type Loose } from "../../shared/match-list";
import { POSITIONS } from "../../shared/scores";
import type { SiteAnswer } from "../../shared/site";
import { fill, formatNumber, formatSigned, useLang, type TextPair } from "../../shared/texts";
import type { LaneCard } from "../../shared/use-lanes";
import { rateText } from "../champions/rates";
import { roleLabel } from "../player/labels";
import { answerLane, slotOfLane, type AllySlot, type LaneMap } from "./draft-view";
import { C } from "./texts";

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const GAP_SHOWN = 2;

interface LanesPanelProps {
  allies: readonly AllySlot[];
  shown: LaneMap;
  answer: SiteAnswer | null;
  bans: { mine: string[]; theirs: string[] };
  recent: ReadonlySet<string>;
  name: (id: string) => string;
  card: (side: Side, position: Position, champion: string | null) => LaneCard;
  corrected: boolean;
  reset: () => void;
}

function ChampionInfo({ info, lang }: { info: Loose; lang: "fr" | "en" }) {
  const t = (p: TextPair) => (lang === "fr" ? p.fr : p.en);
  const win = num(info.win);
  const offRole = info.offRole === true;
  return (
    <span className="flex flex-wrap gap-x-2 text-[11px] text-muted-foreground">
      {win !== null && <span className="num">{rateText(win, lang)}</span>}
      {typeof info.tier === "string" && info.tier !== "" && <span>{fill(t(C.tier), info.tier)}</span>}
      {offRole && (
        <span className="text-warning" title={t(C.offRoleTitle)} data-off-role>
          {t(C.offRole)}
          {typeof info.mainRole === "string" && ` (${roleLabel(info.mainRole, lang)})`}
        </span>
      )}
      {!offRole && win === null && <span data-off-tier>{t(C.offTierList)}</span>}
    </span>
  );
}

export function LanesPanel(p: LanesPanelProps) {
  const lang = useLang();
  const t = (pair: TextPair) => (lang === "fr" ? pair.fr : pair.en);
  return (
    <section className="panel p-4" data-lanes>
      <header className="mb-3 flex items-center justify-between">
        <h3 className="text-sm">{t(C.lanes)}</h3>
        {p.corrected && <Button variant="outline" onClick={p.reset}>{t(C.originalLanes)}</Button>}
      </header>
      <div className="space-y-2">
        {POSITIONS.map((position) => {
          const lane = answerLane(p.answer, position);
          const allyChampion = p.shown.ally[position];
          const enemyChampion = p.shown.enemy[position];
          const slot = slotOfLane(p.allies, position, allyChampion);
          const allyCard = p.card("ally", position, allyChampion ?? null);
          const enemyCard = p.card("enemy", position, enemyChampion ?? null);
          const duel = num(lane.win);
          const allyInfo = lane.ally === allyChampion && isObject(lane.allyInfo) ? lane.allyInfo : null;
          const enemyInfo = lane.enemy === enemyChampion && isObject(lane.enemyInfo) ? lane.enemyInfo : null;
          const duo = allyInfo && isObject(allyInfo.duo) && !slot?.isMe ? allyInfo.duo : null;
          const gap = duo ? num(duo.gap) : null;
          return (
            <div key={position} className="grid grid-cols-[1fr_7rem_1fr] items-stretch gap-2" data-lane-row={position}>
              <div
                data-lane={allyCard.lane}
                data-champion={allyChampion ?? ""}
                data-me={slot?.isMe || undefined}
                data-dimmed={(slot && !slot.locked) || undefined}
                {...allyCard.handlers}
                className={cn(
                  "flex touch-none select-none items-center gap-2 rounded-lg border border-border bg-surface-2 p-2",
                  slot?.isMe && "border-primary",
                  slot && !slot.locked && "opacity-60",
                  allyCard.over && "ring-2 ring-primary",
                  allyCard.moving && "opacity-30",
                  allyChampion && "cursor-grab",
                )}
              >
                <ChampionIcon id={allyChampion ?? null} name={allyChampion ? p.name(allyChampion) : ""} className="size-9" />
                <span className="min-w-0">
                  <span className="block text-[11px] text-muted-foreground">
                    {slot ? (slot.isMe ? t(C.you) : fill(t(C.ally), slot.ally)) : ""}
                  </span>
                  {allyChampion && <span className="block truncate text-sm font-semibold">{p.name(allyChampion)}</span>}
                  {allyInfo && <ChampionInfo info={allyInfo} lang={lang} />}
                  {duo && (
                    <span className="num block text-[11px] text-muted-foreground" data-duo>
                      {t(C.duo)} {rateText(num(duo.win) ?? 0, lang)} · {formatNumber(lang, num(duo.games) ?? 0)}
                      {gap !== null && (
                        <span className={cn(Math.abs(gap) >= GAP_SHOWN && (gap > 0 ? "text-win-fg" : "text-loss-fg"))}>
                          {" "}{formatSigned(lang, gap, 1)}
                        </span>
                      )}
                    </span>
                  )}
                </span>
              </div>
              <div className="flex flex-col items-center justify-center rounded-lg bg-surface text-xs" data-duel>
                <PositionIcon position={position} />
                <span className="text-muted-foreground">{roleLabel(position, lang)}</span>
                <span className={cn("num font-semibold", duel !== null && (duel >= 50 ? "text-win-fg" : "text-loss-fg"))}>
                  {duel !== null ? rateText(duel, lang) : "–"}
                </span>
                {lane.wide === true && <span className="text-[10px] text-muted-foreground">{t(C.allPositions)}</span>}
              </div>
              <div
                data-lane={enemyCard.lane}
                data-champion={enemyChampion ?? ""}
                {...enemyCard.handlers}
                className={cn(
                  "flex touch-none select-none items-center gap-2 rounded-lg border border-border bg-surface-2 p-2",
                  enemyCard.over && "ring-2 ring-loss",
                  enemyCard.moving && "opacity-30",
                  enemyChampion && "cursor-grab",
                )}
              >
                <ChampionIcon id={enemyChampion ?? null} name={enemyChampion ? p.name(enemyChampion) : ""} className="size-9" />
                <span className="min-w-0">
                  {enemyChampion && <span className="block truncate text-sm font-semibold">{p.name(enemyChampion)}</span>}
                  {enemyInfo && <ChampionInfo info={enemyInfo} lang={lang} />}
                  {enemyInfo && objects(enemyInfo.counters).length > 0 && (
                    <span className="mt-1 flex items-center gap-1 text-[11px] text-muted-foreground" data-beat-it>
                      {t(C.beatIt)}
                      {objects(enemyInfo.counters).map((c) => (
                        typeof c.champion === "string" && (
                          <span key={c.champion} title={`${p.name(c.champion)} · ${rateText(num(c.win) ?? 0, lang)} · ${num(c.games) ?? 0}`}
                            className={cn("inline-flex rounded-md", p.recent.has(c.champion.toLowerCase()) && "ring-2 ring-primary")}>
                            <ChampionIcon id={c.champion} name={p.name(c.champion)} className="size-5" />
                          </span>
                        )
                      ))}
                    </span>
                  )}
                </span>
              </div>
            </div>
          );
        })}
      </div>
      <p className="mt-3 text-xs text-muted-foreground">{t(C.lanesExplained)}</p>
      {(p.bans.mine.length > 0 || p.bans.theirs.length > 0) && (
        <div className="mt-3 flex flex-wrap items-center gap-1.5" data-bans>
          <span className="text-xs text-muted-foreground">{t(C.banned)}</span>
          {[...p.bans.mine, ...p.bans.theirs].map((id, i) => (
            <ChampionIcon key={`${id}-${i}`} id={id} name={p.name(id)} className="size-6 opacity-50 grayscale" />
          ))}
        </div>
      )}
    </section>
  );
}
