import { cn } from "../../shared/cn";
import { Button, Card, EmptyState } from "../../shared/components/layout";
import { ChampionIcon, ItemIcon, Picture } from "../../shared/components/Picture";
import type { ChampionBuild } from "../../shared/champion-build";
import { keystoneNames, runeById, treeById } from "../../shared/game-data";
import { runeImage } from "../../shared/images";
import { useRuneIcons } from "../../shared/static-data";
import { isObject, numbers, objects, type Loose } from "../../shared/match-list";
import { SITE_UNREACHABLE, type SiteAnswer } from "../../shared/site";
import { fill, formatNumber, translateRank, translateText, useLang, type Lang, type TextPair } from "../../shared/texts";
import { rateText, shareText } from "../champions/rates";
import { pluralS } from "../player/format";
import { roleLabel } from "../player/labels";
import { C } from "./texts";

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const str = (v: unknown): string => (typeof v === "string" ? v : "");
const pick = (lang: Lang) => (p: TextPair) => (lang === "fr" ? p.fr : p.en);
export const VERSUS_MIN_GAMES = 10;

// ---- champion card -----------------------------------------------------------------

interface ChampionCardProps {
  champion: string;
  name: (id: string) => string;
  position: string | null;
  standing: SiteAnswer | null;
  main: SiteAnswer | null;
  /** Games the draft answer saw of my champion at this position, or null. */
  seenGames: number | null;
  /** The standing was asked and the site never answered. */
  siteAway: boolean;
}

function MatchupList({ title, list, name }: { title: string; list: Loose[]; name: (id: string) => string }) {
  const lang = useLang();
  if (list.length === 0) return null;
  return (
    <div>
      <p className="mb-1 text-xs text-muted-foreground">{title}</p>
      <div className="flex flex-wrap gap-2">
        {list.map((m) => (
          <span key={str(m.id)} className="flex items-center gap-1 text-xs">
            <ChampionIcon id={str(m.id)} name={name(str(m.id))} className="size-6" />
            <span className="num">{rateText(num(m.win) ?? 0, lang)}</span>
          </span>
        ))}
      </div>
    </div>
  );
}

export function ChampionCard({ champion, name, position, standing, main, seenGames, siteAway }: ChampionCardProps) {
  const lang = useLang();
  const t = pick(lang);
  const row = standing && isObject(standing.row) ? standing.row : null;
  let sentence: string;
  if (!position) sentence = t(C.noLanes);
  else if (row) {
    sentence = fill(t(C.standing), str(row.tier), shareText(num(row.win) ?? 0, lang), num(standing?.position) ?? 0, num(standing?.total) ?? 0, roleLabel(position, lang));
  } else if (main && isObject(main.row)) {
    const seen = seenGames !== null ? fill(t(C.gamesSeen), formatNumber(lang, seenGames)) : "";
    sentence = fill(t(C.mainPosition), roleLabel(position, lang), seen, roleLabel(str(main.role), lang), str(main.row.tier), shareText(num(main.row.win) ?? 0, lang));
  } else sentence = t(siteAway ? SITE_UNREACHABLE : C.notEnough);
  const versus = objects(standing?.versus);
  return (
    <Card title={name(champion)}>
      <div className="space-y-3" data-champion-card>
        <p className="text-sm" data-standing>{sentence}</p>
        {versus.length > 0 && (
          <div>
            <p className="mb-1 text-xs text-muted-foreground">{t(C.versus)}</p>
            {versus.map((v) => {
              const games = num(v.games) ?? 0;
              const win = num(v.win) ?? 0;
              const usual = num(v.usual);
              return (
                <p key={str(v.opponent)} className="flex items-center gap-2 text-xs" data-versus={str(v.opponent)}>
                  <ChampionIcon id={str(v.opponent)} name={name(str(v.opponent))} className="size-6" />
                  {games < VERSUS_MIN_GAMES ? (
                    <span className="text-muted-foreground">{fill(t(C.tooFew), games, pluralS(games, lang))}</span>
                  ) : (
                    <>
                      <span className={cn("num font-semibold", usual !== null && (win - usual >= 0 ? "text-win-fg" : "text-loss-fg"))}>{rateText(win, lang)}</span>
                      <span className="num text-muted-foreground">{fill(t(C.versusGames), formatNumber(lang, games), formatNumber(lang, num(v.margin) ?? 0, 2))}</span>
                    </>
                  )}
                </p>
              );
            })}
          </div>
        )}
        <MatchupList title={t(C.strong)} list={objects(standing?.strong)} name={name} />
        <MatchupList title={t(C.weak)} list={objects(standing?.weak)} name={name} />
      </div>
    </Card>
  );
}

export function PickChampion() {
  const t = pick(useLang());
  return (
    <section className="panel p-4" data-pick-champion>
      <EmptyState title={t(C.pickChampion)} text={t(C.pickChampionText)} className="py-6" />
    </section>
  );
}

// ---- counter picks while my pick is open ----------------------------------------------

export function CounterCard({ draft, name, played }: { draft: SiteAnswer; name: (id: string) => string; played: (id: string) => number }) {
  const lang = useLang();
  const t = pick(lang);
  const enemy = str(draft.laneEnemy);
  return (
    <Card title={fill(t(C.counterTitle), name(enemy))}>
      <div className="space-y-1" data-counters>
        {objects(draft.counters).map((c) => {
          const id = str(c.champion);
          const mine = played(id);
          return (
            <p key={id} className="flex items-center gap-2 text-xs">
              <ChampionIcon id={id} name={name(id)} className="size-6" />
              <span className="font-semibold">{name(id)}</span>
              <span className="num text-muted-foreground">
                {fill(t(C.games), num(c.games) ?? 0)}
                {mine > 0 && fill(t(C.youPlayed), mine)}
              </span>
              <span className="num ml-auto text-win-fg">+{num(c.gap) ?? 0}</span>
            </p>
          );
        })}
      </div>
    </Card>
  );
}

// ---- builds --------------------------------------------------------------------------

function Items({ ids }: { ids: number[] }) {
  return (
    <span className="flex gap-1">
      {ids.map((id, i) => <ItemIcon key={`${id}-${i}`} item={id} className="size-7" />)}
    </span>
  );
}

function OtpRunes({ keystone, sub }: { keystone: unknown; sub: unknown }) {
  const known = typeof keystone === "string" && Object.hasOwn(keystoneNames, keystone) ? keystoneNames[keystone] : null;
  const rune = typeof keystone === "number" ? runeById(keystone) : null;
  const ks = known ?? rune;
  const tree = treeById(typeof sub === "number" ? sub : isObject(sub) ? num(sub.id) : null);
  const lang = useLang();
  const iconOf = useRuneIcons(lang);
  // The data tables name runes in French: the player reads them in the page's language.
  const icon = (src: string | null, french: string, label = translateText(french, lang)) =>
    src ? <Picture src={src} alt={label} fallback={label.slice(0, 2)} className="size-5 rounded-full" />
      : <span title={label} className="inline-flex size-5 items-center justify-center rounded-full bg-surface-3 text-[9px]">{label.slice(0, 2)}</span>;
  return (
    <span className="flex gap-0.5">
      {ks && icon(runeImage(iconOf(rune ? rune.id : String(keystone), ks.icon)), ks.name)}
      {tree && icon(runeImage(iconOf(tree.id, tree.icon)), tree.name)}
    </span>
  );
}

interface BuildsCardProps {
  build: ChampionBuild | null;
  builds: SiteAnswer | null;
  source: string;
  chooseSource: (id: string) => void;
  /** The builds were asked and the site never answered. */
  siteAway: boolean;
}

export function BuildsCard({ build, builds, source, chooseSource, siteAway }: BuildsCardProps) {
  const lang = useLang();
  const t = pick(lang);
  const ok = builds?.status === "ok" ? builds : null;
  const popular = objects(ok?.popular);
  const entries = popular.length > 0
    ? popular.map((p) => ({ games: num(p.games) ?? 0, win: num(p.win) ?? 0, items: numbers(p.items) }))
    : build ? [{ games: build.games, win: 0, items: build.order }] : [];
  const otps = objects(ok?.otp);
  return (
    <Card title={t(C.builds)}>
      <div className="space-y-3 text-xs" data-builds>
        {build && build.starts.length > 0 && (
          <p className="flex items-center gap-2"><span className="w-16 text-muted-foreground">{t(C.starts)}</span><Items ids={build.starts} /></p>
        )}
        {build && build.priority.length > 0 && (
          <p className="flex items-center gap-2" data-priority>
            <span className="w-16 text-muted-foreground">{t(C.skills)}</span>
            <span className="font-semibold">{build.priority.join(" › ")}</span>
          </p>
        )}
        {entries.length > 0 && (
          <div>
            <p className="mb-1 text-muted-foreground">{t(C.popular)}</p>
            {entries.map((e, i) => (
              <p key={i} className="flex items-center gap-2 py-0.5" data-popular={i}>
                <span className="w-20">{i === 0 ? t(C.mostPlayed) : fill(t(C.variant), i + 1)}</span>
                <Items ids={e.items} />
                {e.win > 0 && <span className="num ml-auto text-muted-foreground">{rateText(e.win, lang)} · {formatNumber(lang, e.games)}</span>}
              </p>
            ))}
          </div>
        )}
        {otps.length > 0 && (
          <div>
            <p className="mb-1 text-muted-foreground">{t(C.otpBuilds)}</p>
            {otps.map((o, i) => {
              const id = `otp-${i}`;
              return (
                <div key={id} className="flex flex-wrap items-center gap-2 border-b border-border py-1 last:border-b-0" data-otp={i}>
                  <OtpRunes keystone={o.keystone} sub={o.sub} />
                  <span className="font-semibold">{str(o.name)}<span className="text-muted-foreground">#{str(o.tag)}</span></span>
                  <span>{translateRank(str(o.tier), lang)}</span>
                  <span className="num">{num(o.lp) ?? 0} LP</span>
                  <span>{str(o.region).toUpperCase()}</span>
                  <span className="num text-muted-foreground">{formatNumber(lang, num(o.games) ?? 0)} · {rateText(num(o.win) ?? 0, lang)}</span>
                  <Items ids={numbers(o.items).slice(0, 6)} />
                  {isObject(o.page) && (
                    <Button variant={source === id ? "primary" : "outline"} className="ml-auto px-2 py-0.5 text-xs" onClick={() => chooseSource(id)}>
                      {source === id ? t(C.runesTaken) : t(C.theirRunes)}
                    </Button>
                  )}
                </div>
              );
            })}
          </div>
        )}
        {ok?.fallback === true && <p className="text-muted-foreground">{t(C.buildFallback)}</p>}
        {siteAway && !build && entries.length === 0 && <p className="text-muted-foreground" data-builds-away>{t(SITE_UNREACHABLE)}</p>}
      </div>
    </Card>
  );
}
