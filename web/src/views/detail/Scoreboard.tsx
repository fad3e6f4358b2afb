import { cn } from "../../shared/cn";
import { ChampionIcon, ItemIcon, Picture } from "../../shared/components/Picture";
import { ScoreRing } from "../../shared/components/ScoreRing";
import { keystoneNames } from "../../shared/game-data";
import { runeImage, spellImage } from "../../shared/images";
import type { ChampionList } from "../../shared/site";
import { fill, textOf, translateText, useLang } from "../../shared/texts";
import { fixed } from "../player/format";
import { PlacementBadge } from "../player/PlacementBadge";
import { isBlueSide, type DetailPlayer, type MatchDetail } from "./detail-data";
import { formatAmount, kdaRatio, perMinute } from "./numbers";
import { T } from "./texts";

const ITEM_SLOTS = 6;

export function Scoreboard({ detail, duration, champions }: { detail: MatchDetail; duration: number; champions: ChampionList }) {
  const lang = useLang();
  const topDamage = Math.max(1, ...detail.teams.flatMap((t) => t.players.map((p) => p.dmg)));
  return (
    <div className="flex flex-col gap-4" data-tab-body="scores">
      {detail.teams.map((team, t) => (
        <div key={t} className="flex flex-col gap-1">
          <p className="flex flex-wrap items-baseline gap-2 text-sm">
            <span className={cn("font-semibold", team.win ? "text-win" : "text-loss")}>{textOf(team.win ? T.victory : T.defeat, lang)}</span>
            <span className="text-muted-foreground">{textOf(isBlueSide(team.side) ? T.blueSide : T.redSide, lang)}</span>
            <span className="num text-muted-foreground">
              {team.kills} {textOf(T.kills, lang)} · {formatAmount(team.gold, lang)} {textOf(T.gold, lang)}
            </span>
          </p>
          {team.players.map((p, i) => (
            <PlayerRow key={i} player={p} barColour={t === 0 ? "bg-win" : "bg-ice"} topDamage={topDamage} duration={duration} champions={champions} />
          ))}
        </div>
      ))}
    </div>
  );
}

function PlayerRow({
  player: p,
  barColour,
  topDamage,
  duration,
  champions,
}: {
  player: DetailPlayer;
  barColour: string;
  topDamage: number;
  duration: number;
  champions: ChampionList;
}) {
  const lang = useLang();
  const keystone = Object.hasOwn(keystoneNames, p.keystone) ? keystoneNames[p.keystone] : null;
  const name = p.champ ? champions.name(p.champ) : "";
  const items = Array.from({ length: ITEM_SLOTS }, (_, i) => p.items[i] ?? 0);
  return (
    <div
      className={cn(
        "grid grid-cols-[auto_auto_minmax(8rem,1fr)_6.5rem_7rem_3.5rem_5rem_2.5rem_auto_auto_auto] items-center gap-3 rounded-lg px-2 py-1.5 text-sm",
        p.isMe ? "bg-primary/10 ring-1 ring-primary/30" : "bg-surface-2/40",
      )}
      data-scoreboard-row={p.isMe ? "me" : undefined}
    >
      <span className="relative shrink-0">
        <ChampionIcon id={p.champ} name={name} className="size-9 shrink-0" />
        <span className="num absolute -right-1 -bottom-1 rounded bg-background px-1 text-[10px] leading-4">{p.level}</span>
      </span>
      <span className="flex flex-col gap-0.5">
        {[0, 1].map((i) =>
          p.spells[i] ? (
            <Picture key={i} src={spellImage(p.spells[i])} alt="" className="size-4 rounded" />
          ) : (
            <span key={i} className="size-4 rounded bg-surface-2" />
          ),
        )}
      </span>
      <span className="min-w-0">
        <span className="block truncate font-semibold">
          {p.name}
          {p.tag && <span className="font-normal text-muted-foreground">#{p.tag}</span>}
        </span>
        <span className="flex items-center gap-1 text-xs text-muted-foreground">
          {keystone && (keystone.icon ? (
            <Picture src={runeImage(keystone.icon) ?? ""} alt={translateText(keystone.name, lang)} fallback="" className="size-4" />
          ) : (
            <span title={translateText(keystone.name, lang)} className="size-4 rounded-full bg-surface-3" />
          ))}
          {name}
        </span>
      </span>
      <span>
        <span className="num block">
          {p.k}/<span className="text-ice">{p.d}</span>/{p.a}
        </span>
        <span className="num block text-xs text-muted-foreground">{fill(textOf(T.kdaRatio, lang), fixed(lang, kdaRatio(p.k, p.d, p.a), 2))}</span>
      </span>
      <span>
        <span className="num block">{formatAmount(p.dmg, lang)}</span>
        <span className="block h-1 overflow-hidden rounded-full bg-surface-3">
          <span className={cn("block h-full rounded-full", barColour)} style={{ width: `${(p.dmg / topDamage) * 100}%` }} />
        </span>
      </span>
      <span className="num">{formatAmount(p.gold, lang)}</span>
      <span>
        <span className="num block">{p.cs}</span>
        <span className="num block text-xs text-muted-foreground">{fill(textOf(T.perMin, lang), fixed(lang, perMinute(p.cs, duration), 1))}</span>
      </span>
      <span className="num" title={textOf(T.visionScore, lang)}>
        {p.vision}
      </span>
      <span className="flex gap-0.5">
        {items.map((item, i) => (
          <ItemIcon key={i} item={item} className="size-6" />
        ))}
      </span>
      <PlacementBadge place={p.indexRank > 0 ? { game: p.indexRank, team: 0 } : null} compact />
      <ScoreRing score={p.performanceScore} />
    </div>
  );
}
