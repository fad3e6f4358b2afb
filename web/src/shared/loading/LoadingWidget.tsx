// The loading-screen analysis: one card over each of the ten cards the game
// draws while it loads, the lane duels between the rows and, when there is
// room, a summary of each team beside them.
import { cn } from "../cn";
import { Art, RankEmblem } from "../components/Picture";
import type { DamageKind } from "../live/advice";
import type { ScoutPlayer } from "../live/scouting";
import type { Loose } from "../match-list";
import { loadingImage, spellImage } from "../images";
import { summonerSpellIds } from "../game-data";
import type { ChampionList, ChampionRecord } from "../site";
import { fill, formatNumber, textOf, translateRank, useLang, type Lang } from "../texts";
import { buildPlayerCard, formOf, groupColour, type PlayerForm } from "../sheet/card-model";
import { positionOrNull } from "../sheet/PlayerCard";
import { roleLabel } from "../../views/player/labels";
import { CANVAS_HEIGHT, columnDuel, damageKindOf, damageVerdict, firstFiveMine, littlePlayed, loadingGeometry, type LoadingDuel } from "./loading-model";
import { T } from "./texts";

export interface LoadingInputs {
  players: ReadonlyArray<ScoutPlayer | null>;
  loadingDuels: { lanes: unknown[]; estimate: number | null; failure?: string } | null;
  example: boolean;
}

export interface LoadingWidgetProps {
  inputs: LoadingInputs;
  extras: { forms: { players: Loose; loading: boolean } };
  champions: ChampionList;
  width: number;
  height: number;
  opacity: number;
}

// The community mirror's damage kinds are out of the page's reach: its address
// is not among those the page's content policy lets it connect to, so asking
// only logs a refusal per champion. The champions' own ratings decide.
const NO_MIRROR: ReadonlyMap<number, DamageKind> = new Map();

const percentText = (lang: Lang, v: number, digits = 0) => `${formatNumber(lang, v, digits)}${lang === "fr" ? " %" : "%"}`;
const rateColour = (rate: number) => (rate >= 50 ? "text-win" : "text-ice");

export function LoadingWidget({ inputs, extras, champions, width, height, opacity }: LoadingWidgetProps) {
  const lang = useLang();
  const slots = inputs.players;
  const mirror = NO_MIRROR;
  const kind = (p: ScoutPlayer | null) => (p ? damageKindOf(p.championKey, mirror, champions.byKey(p.championKey)) : null);
  const { scale, canvasWidth, layout, summaries } = loadingGeometry(width, height);
  const mineFirst = firstFiveMine(slots);
  const forms = extras.forms;
  const championId = (key: number) => champions.byKey(key)?.id ?? null;
  const duelsAwaited = !inputs.loadingDuels && !inputs.example;
  const rowPlayers = (row: 0 | 1) => Array.from({ length: 5 }, (_, i) => slots[row * 5 + i] ?? null);

  return (
    <div
      data-loading-widget
      className="absolute inset-0 overflow-hidden"
      style={{ background: `color-mix(in srgb, #06090b ${Math.round(Math.max(0.8, opacity) * 100)}%, transparent)` }}
    >
      <div className="absolute left-0 top-0 origin-top-left" style={{ width: canvasWidth, height: CANVAS_HEIGHT, transform: `scale(${scale})` }}>
        {[0, 1].map((row) =>
          layout.cards.map((left, i) => {
            const slot = row * 5 + i;
            const player = slots[slot] ?? null;
            const ally = (row === 0) === mineFirst;
            const span = layout.rows[row];
            return (
              <div key={slot} className="absolute" style={{ left, top: span.top, width: layout.cardWidth, height: span.bottom - span.top }}>
                <LoadingCard
                  player={player}
                  champions={champions}
                  form={player?.riotId ? formOf(forms.players, player.riotId) : null}
                  formsLoading={forms.loading}
                  ally={ally}
                  damage={kind(player)}
                />
              </div>
            );
          }),
        )}
        {layout.cards.map((left, i) => {
          const hasBoth = !!(slots[i] && slots[i + 5] && championId(slots[i]!.championKey) && championId(slots[i + 5]!.championKey));
          const duel = columnDuel(slots, i, championId, inputs.loadingDuels?.lanes);
          if (!hasBoth) return null;
          return (
            <div key={`duel-${i}`} className="absolute flex justify-center" style={{ left, width: layout.cardWidth, top: layout.divider - 15, height: 30 }}>
              <DuelChip duel={duel} loading={duelsAwaited} />
            </div>
          );
        })}
        {inputs.loadingDuels?.failure && (
          <div className="absolute flex justify-center" style={{ left: layout.cards[0], width: layout.cards[layout.cards.length - 1] + layout.cardWidth - layout.cards[0], top: layout.divider - 15, height: 30 }}>
            <span data-loading-duels-failed className="inline-flex h-[30px] items-center rounded-full border border-white/15 bg-black/80 px-3 text-sm text-white/70">
              {inputs.loadingDuels.failure}
            </span>
          </div>
        )}
        {summaries &&
          ([0, 1] as const).map((row) => {
            const span = layout.rows[row];
            const mine = (row === 0) === mineFirst;
            return (
              <div key={`summary-${row}`} className="absolute" style={{ left: layout.side.left, width: layout.side.width, top: span.top, height: span.bottom - span.top }}>
                <TeamSummary
                  label={textOf(mine ? T.myTeam : T.enemyTeam, lang)}
                  ally={mine}
                  players={rowPlayers(row)}
                  damageKind={kind}
                  forms={forms.players}
                  estimate={mine ? (inputs.loadingDuels?.estimate ?? null) : null}
                />
              </div>
            );
          })}
      </div>
    </div>
  );
}

const SPELL_KEYS: ReadonlyMap<number, string> = new Map(Object.entries(summonerSpellIds).map(([k, id]) => [id, k]));

function spellKey(v: unknown): string | null {
  if (typeof v === "string" && v !== "") return v;
  if (typeof v === "number") return SPELL_KEYS.get(v) ?? null;
  return null;
}

export interface LoadingCardProps {
  player: ScoutPlayer | null;
  champions: ChampionList;
  form: PlayerForm | null;
  formsLoading: boolean;
  ally: boolean;
  damage: DamageKind | null;
}

function Cell({ label, value, sub, className }: { label: string; value: string; sub: string; className?: string }) {
  return (
    <div className="rounded-md bg-black/45 px-2 py-1.5">
      <div className="text-[11px] font-semibold uppercase tracking-wide text-white/60">{label}</div>
      <div className={cn("num text-lg font-bold leading-tight", className)}>{value}</div>
      <div className="truncate text-[11px] text-white/60">{sub}</div>
    </div>
  );
}

function Chip({ children, className, style }: { children: string; className?: string; style?: React.CSSProperties }) {
  return (
    <span className={cn("inline-flex h-[19px] items-center rounded px-1.5 text-[11px] font-semibold", className)} style={style}>
      {children}
    </span>
  );
}

export function LoadingCard({ player, champions, form, formsLoading, ally, damage }: LoadingCardProps) {
  const lang = useLang();
  if (!player) return <div data-loading-card="empty" className="size-full rounded-xl bg-[#0b1014] opacity-50" />;
  const champion: ChampionRecord | null = champions.byKey(player.championKey);
  const mastery = player.mastery;
  const model =
    form && champion
      ? buildPlayerCard({ player, recent: form.games, champion: champion.id, role: player.role, masteryRead: !!mastery, now: Date.now() })
      : null;
  const intel = player.intel;
  const solo = player.solo;
  const soloGames = solo ? solo.wins + solo.losses : 0;
  const name = player.bot ? textOf(T.bot, lang) : player.riotId ? player.riotId.split("#")[0] : textOf(T.hidden, lang);
  const role = positionOrNull(player.role);
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

  // On this champion: the recent games first, else the analysis.
  let champValue = "–";
  let champSub = textOf(T.noGameRead, lang);
  let champClass = "";
  if (model?.onChampion) {
    const rate = (model.onChampion.wins / model.onChampion.games) * 100;
    champValue = percentText(lang, Math.round(rate));
    champSub = fill(textOf(T.gamesIn7d, lang), model.onChampion.games);
    champClass = rateColour(rate);
  } else if (num(intel?.champGames)) {
    const games = num(intel?.champGames) as number;
    const rate = ((num(intel?.champWins) ?? 0) / games) * 100;
    champValue = percentText(lang, Math.round(rate));
    champSub = fill(textOf(T.ratedGames, lang), games);
    champClass = rateColour(rate);
  }
  const score = model?.index ? { value: model.index.value, games: model.index.games } : num(intel?.score) !== null ? { value: num(intel?.score) as number, games: num(intel?.games) ?? 0 } : null;
  const little = littlePlayed({ bot: player.bot, mastery });
  const week = model?.week ?? null;
  const avg = model?.kda;

  return (
    <div
      data-loading-card={player.riotId ?? (player.bot ? "bot" : "hidden")}
      className={cn(
        "relative flex size-full flex-col overflow-hidden rounded-xl border bg-[#0b1014] text-white",
        player.isMe ? "border-primary shadow-[0_0_18px_var(--color-primary)]" : "border-white/10",
      )}
    >
      {champion && <Art src={loadingImage(champion.id)} className="absolute inset-0 size-full object-cover opacity-80" />}
      <div className="absolute inset-0 bg-gradient-to-b from-black/70 via-black/30 to-black/90" />
      <div className={cn("absolute inset-x-0 top-0 h-[3px]", ally ? "bg-primary" : "bg-ice")} />
      <div className="relative flex h-12 items-center gap-2 px-2 pt-1">
        {solo ? (
          <>
            <RankEmblem rank={solo.rankLabel} className="size-9" />
            <div className="min-w-0 flex-1 leading-tight">
              <div className="truncate text-sm font-bold">
                {translateRank(solo.rankLabel, lang)} {solo.lp !== null ? `${solo.lp} LP` : ""}
              </div>
              <div className="num text-[11px]">
                <span className={soloGames > 0 ? rateColour((solo.wins / soloGames) * 100) : ""}>
                  {soloGames > 0 ? percentText(lang, Math.round((solo.wins / soloGames) * 100)) : "–"}
                </span>
                {soloGames > 0 && ` · ${solo.wins}${textOf(T.w, lang)} ${solo.losses}${textOf(T.l, lang)}`}
              </div>
            </div>
          </>
        ) : (
          // A player the site has not scouted (named by the game alone) has no rank known, not none.
          <div className="flex-1 text-sm font-semibold text-white/70">{player.bot ? textOf(T.bot, lang) : player.pending ? "" : textOf(T.unranked, lang)}</div>
        )}
        <div className="flex flex-col gap-0.5">
          {player.spells.slice(0, 2).map((s, i) => {
            const key = spellKey(s);
            const empty = <span key={i} className="size-[18px]" />;
            return key ? <Art key={i} src={spellImage(key)} className="size-[18px] rounded-sm" placeholder={empty} /> : empty;
          })}
        </div>
      </div>
      <div className="relative mt-auto flex flex-col gap-1.5 p-2">
        <div>
          <div data-loading-name className="truncate text-base font-bold">{name}</div>
          <div className="truncate text-xs font-semibold uppercase tracking-wider text-white/70">{champion?.name ?? ""}</div>
        </div>
        <div className="flex flex-wrap gap-1">
          {role &&
            (model?.mainRole && model.mainRole !== role ? (
              <Chip className="bg-warning/25 text-warning">{textOf(T.offRole, lang)}</Chip>
            ) : model?.mainRole ? (
              <Chip className="bg-primary/25 text-primary">{textOf(T.mainRole, lang)}</Chip>
            ) : (
              <Chip className="bg-white/10">{roleLabel(role, lang)}</Chip>
            ))}
          {form?.group != null && (
            <Chip className="bg-white/10" style={{ color: groupColour(form.group) }}>
              {fill(textOf(T.group, lang), form.group)}
            </Chip>
          )}
          {damage && (
            <Chip className={cn("bg-white/10", damage === "physical" ? "text-warning" : damage === "magic" ? "text-win" : "")}>
              {textOf(damage === "physical" ? T.physical : damage === "magic" ? T.magic : T.mixed, lang)}
            </Chip>
          )}
        </div>
        <div className="grid grid-cols-2 gap-1">
          <Cell label={textOf(T.onThisChampion, lang)} value={champValue} sub={champSub} className={champClass} />
          <Cell
            label={textOf(T.halvoScore, lang)}
            value={score ? formatNumber(lang, score.value) : "–"}
            sub={score ? fill(textOf(T.ratedGames, lang), score.games) : ""}
            className="text-primary"
          />
          <Cell
            label={textOf(T.mastery, lang)}
            value={mastery ? `M${mastery.level ?? 0} · ${formatNumber(lang, mastery.points / 1000)} k` : "–"}
            sub={little ? textOf(T.littlePlayed, lang) : ""}
            className={little ? "text-warning" : ""}
          />
          <Cell
            label={textOf(T.last7Days, lang)}
            value={week ? `${week.wins}${textOf(T.w, lang)} ${week.losses}${textOf(T.l, lang)}` : formsLoading && player.riotId && !player.bot && !form ? "…" : "–"}
            sub={avg ? fill("KDA {}", formatNumber(lang, (avg.kills + avg.assists) / Math.max(1, avg.deaths), 1)) : ""}
            className={week ? (week.wins >= week.losses ? "text-win" : "text-ice") : ""}
          />
        </div>
      </div>
    </div>
  );
}

export interface TeamSummaryProps {
  label: string;
  ally: boolean;
  players: ReadonlyArray<ScoutPlayer | null>;
  damageKind: (p: ScoutPlayer | null) => DamageKind | null;
  forms: Loose;
  estimate: number | null;
}

export function TeamSummary({ label, ally, players, damageKind, forms, estimate }: TeamSummaryProps) {
  const lang = useLang();
  const scores = players.map((p) => p?.intel?.score).filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  const grouped = players.filter((p) => p?.riotId && formOf(forms, p.riotId)?.group != null).length;
  const line = [
    scores.length >= 3 ? fill(textOf(T.avgScore, lang), formatNumber(lang, Math.round(scores.reduce((a, b) => a + b, 0) / scores.length))) : null,
    grouped > 0 ? fill(textOf(T.inGroups, lang), grouped) : null,
  ].filter(Boolean);
  const mix = damageVerdict(players.map(damageKind));
  const plural = (n: number) => (n > 1 ? "s" : "");
  const counts = (
    [
      ["physical", T.physicalCount],
      ["magic", T.magicCount],
      ["mixed", T.mixedCount],
    ] as const
  )
    .filter(([k]) => mix.counts[k] > 0)
    .map(([k, text]) => fill(textOf(text, lang), mix.counts[k]) + (lang === "fr" ? plural(mix.counts[k]) : ""));
  return (
    <div data-team-summary className="flex h-full flex-col justify-center gap-2 rounded-xl bg-black/40 p-4 text-white">
      <div className={cn("text-lg font-bold", ally ? "text-primary" : "text-ice")}>{label}</div>
      {estimate !== null && (
        <div className="text-sm">
          {textOf(T.draft, lang)} <span className={cn("num font-bold", rateColour(estimate))}>{percentText(lang, estimate, 1)}</span>
        </div>
      )}
      {line.length > 0 && <div className="text-sm text-white/80">{line.join(" · ")}</div>}
      {mix.known > 0 && (
        <div className="flex flex-col gap-1 text-sm">
          <div>
            {textOf(T.damage, lang)}{" "}
            <span data-damage-verdict className="font-semibold">
              {textOf(mix.verdict === "physical" ? T.mostlyPhysical : mix.verdict === "magic" ? T.mostlyMagic : T.balanced, lang)}
            </span>
          </div>
          <div className="flex h-2 overflow-hidden rounded-full">
            <span className="bg-warning" style={{ width: `${mix.share * 100}%` }} />
            <span className="flex-1 bg-win" />
          </div>
          <div className="text-xs text-white/70">{counts.join(" · ")}</div>
        </div>
      )}
    </div>
  );
}

export function DuelChip({ duel, loading }: { duel: LoadingDuel | null; loading: boolean }) {
  const lang = useLang();
  let text: string | null = null;
  let colour = "text-white/70";
  if (duel) {
    if (duel.win === null) text = textOf(T.fewGames, lang);
    else {
      text = fill(textOf(T.yourDuel, lang), percentText(lang, duel.win, 1));
      colour = rateColour(duel.win);
    }
  } else if (loading) text = textOf(T.duelWaiting, lang);
  if (text === null) return null;
  return (
    <span data-loading-duel className={cn("num inline-flex h-[30px] items-center rounded-full border border-white/15 bg-black/80 px-3 text-sm font-semibold", colour)}>
      {text}
    </span>
  );
}
