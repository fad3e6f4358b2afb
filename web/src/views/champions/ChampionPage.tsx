import { Fragment, useMemo, useState, type ReactNode } from "react";
import { ArrowLeft } from "lucide-react";
import { cn } from "../../shared/cn";
import { Button, Card } from "../../shared/components/layout";
import { Art, ChampionIcon, ItemIcon, Picture } from "../../shared/components/Picture";
import { summonerSpellIds } from "../../shared/game-data";
import { spellImage, splashImage } from "../../shared/images";
import { useSiteRequest, type ChampionList, type Query } from "../../shared/site";
import { fill, textOf, useLang, type TextPair } from "../../shared/texts";
import type { OpenChampion } from "../../main/view-props";
import { RuneDisplay } from "../detail/RuneDisplay";
import { SkillGrid } from "../detail/SkillGrid";
import { roleLabel } from "../player/labels";
import { requestStage } from "../request-stage";
import { LoadingLine } from "../StatusLine";
import { countText, rateText, shareText } from "./rates";
import { readChampionPage, shownRole, sideLists, type ChampionEntry, type ChampionPage as PageData, type SlotOption } from "./tier-data";
import { TierBadge } from "./TierBadge";
import { T } from "./texts";

const SLOT_OPTIONS = 3;
const SPELL_KEYS = new Map(Object.entries(summonerSpellIds).map(([key, id]) => [id, key]));

/** The role goes out only when one is chosen; the key order is the cache key's. */
export function championQuery(open: OpenChampion, rank: string): Query {
  const query: Query = { id: open.id };
  if (open.role) query.role = open.role;
  query.rang = rank;
  return query;
}

interface ChampionPageProps {
  champions: ChampionList;
  open: OpenChampion;
  setOpen: (open: OpenChampion | null) => void;
  rank: string;
}

export function ChampionPage({ champions, open, setOpen, rank }: ChampionPageProps) {
  const lang = useLang();
  const query = useMemo(() => championQuery(open, rank), [open.id, open.role, rank]);
  const stage = requestStage(useSiteRequest("/api/app/champion", query, lang));
  const page = useMemo(() => (stage.kind === "ok" ? readChampionPage(stage.answer) : null), [stage.kind === "ok" ? stage.answer : null]);
  const role = shownRole(open.role, page);
  const name = champions.name(open.id);

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-5 p-6" data-page="champion-page" data-champion={open.id} data-role={role ?? ""}>
      <div>
        <Button onClick={() => setOpen(null)}>
          <ArrowLeft className="size-4" />
          {textOf(T.back, lang)}
        </Button>
      </div>

      <section className="panel relative overflow-hidden">
        <Art src={splashImage(open.id)} className="absolute inset-0 size-full object-cover object-[50%_25%] opacity-30" />
        <div className="absolute inset-0 bg-gradient-to-r from-surface via-surface/85 to-surface/30" />
        <div className="relative flex flex-wrap items-center gap-5 p-5">
          <ChampionIcon id={open.id} name={name} className="size-16" />
          <div>
            <h2 className="text-2xl">{name}</h2>
            {page && page.roles.length > 0 && (
              <div className="mt-2 flex gap-1.5">
                {page.roles.map((r) => (
                  <button
                    key={r}
                    type="button"
                    aria-pressed={r === role}
                    onClick={() => setOpen({ id: open.id, role: r })}
                    className={cn(
                      "rounded-md border px-2.5 py-1 text-xs",
                      r === role ? "border-primary/60 bg-primary/15 text-primary" : "border-border text-muted-foreground hover:bg-surface-2",
                    )}
                  >
                    {roleLabel(r, lang)}
                  </button>
                ))}
              </div>
            )}
          </div>
          {page?.row && (
            <dl className="ml-auto flex flex-wrap gap-6 text-sm" data-standing>
              <Figure label={textOf(T.colTier, lang)}>
                <span className="flex items-center gap-2">
                  <TierBadge tier={page.row.tier} />
                  <span className="num text-muted-foreground">{fill(textOf(T.standing, lang), page.position, page.total)}</span>
                </span>
              </Figure>
              <Figure label={textOf(T.colWin, lang)}>{rateText(page.row.win, lang)}</Figure>
              <Figure label={textOf(T.colPick, lang)}>{rateText(page.row.pick, lang)}</Figure>
              <Figure label={textOf(T.colBan, lang)}>{rateText(page.row.ban, lang)}</Figure>
              <Figure label={textOf(T.colGames, lang)}>{countText(page.row.games, lang)}</Figure>
            </dl>
          )}
        </div>
      </section>

      {stage.kind === "loading" ? (
        <LoadingLine text={textOf(T.loadingPage, lang)} />
      ) : !page ? (
        // A refused answer and a request that failed every try end alike.
        <p className="py-12 text-center text-sm font-semibold" data-page-unavailable>
          {textOf(T.pageUnavailable, lang)}
        </p>
      ) : (
        <div className="grid gap-5 lg:grid-cols-[minmax(0,1fr)_19rem]">
          <BuildPanel key={`${open.id}|${role}`} page={page} />
          <SideLists page={page} champions={champions} openEntry={(id) => setOpen({ id, role: open.role })} />
        </div>
      )}
    </div>
  );
}

function Figure({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <dt className="text-xs text-muted-foreground">{label}</dt>
      <dd className="num font-semibold">{children}</dd>
    </div>
  );
}

function BuildPanel({ page }: { page: PageData }) {
  const lang = useLang();
  const [index, setIndex] = useState(0);
  const variant = page.variants[index] ?? page.variants[0];
  const slots: ReadonlyArray<readonly [number, SlotOption[]]> = [
    [4, page.slots.fourth],
    [5, page.slots.fifth],
    [6, page.slots.sixth],
  ];

  return (
    <Card title={textOf(T.build, lang)} tone="mint">
      {page.variants.length > 1 && (
        <div className="mb-4 flex flex-wrap gap-1.5" data-variants>
          {page.variants.map((v, i) => (
            <button
              key={i}
              type="button"
              aria-pressed={i === index}
              onClick={() => setIndex(i)}
              className={cn(
                "rounded-md border px-2.5 py-1 text-xs",
                i === index ? "border-primary/60 bg-primary/15 text-primary" : "border-border text-muted-foreground hover:bg-surface-2",
              )}
            >
              {i === 0 ? textOf(T.mostPlayed, lang) : fill(textOf(T.variant, lang), i + 1)} {rateText(v.share, lang)}
            </button>
          ))}
        </div>
      )}
      {!variant ? (
        <p className="text-sm text-muted-foreground" data-no-build>
          {textOf(T.noBuild, lang)}
        </p>
      ) : (
        <div className="flex flex-col gap-4">
          <p className="num text-sm text-muted-foreground">
            {fill(textOf(T.variantFigures, lang), countText(variant.games, lang), shareText(variant.win, lang))}
          </p>
          {page.spells && (
            <Section title={T.spells}>
              <span className="flex items-center gap-2">
                {page.spells.value.map((id, i) => {
                  const key = SPELL_KEYS.get(id);
                  return key ? (
                    <Picture key={i} src={spellImage(key)} alt="" className="size-7 rounded" />
                  ) : (
                    <span key={i} className="size-7 rounded bg-surface-2" />
                  );
                })}
                <span className="num text-xs text-muted-foreground">
                  {fill(textOf(T.figures, lang), shareText(page.spells.win, lang), countText(page.spells.games, lang))}
                </span>
              </span>
            </Section>
          )}
          {page.starts && (
            <Section title={T.start}>
              <span className="flex items-center gap-2">
                {page.starts.value.map((item, i) => (
                  <ItemIcon key={i} item={item} className="size-7" />
                ))}
                <span className="num text-xs text-muted-foreground">
                  {fill(textOf(T.figures, lang), shareText(page.starts.win, lang), countText(page.starts.games, lang))}
                </span>
              </span>
            </Section>
          )}
          <Section title={T.core}>
            <span className="flex flex-wrap items-center gap-1.5" data-core>
              {variant.items.map((item, i) => (
                <Fragment key={i}>
                  {i > 0 && <span className="text-muted-foreground">›</span>}
                  <ItemIcon item={item} className="size-8" />
                </Fragment>
              ))}
              {variant.boots > 0 && (
                <>
                  <span className="text-muted-foreground">+</span>
                  <ItemIcon item={variant.boots} className="size-8" />
                </>
              )}
            </span>
          </Section>
          {slots.map(([n, options]) =>
            options.length === 0 ? null : (
              <Section key={n} title={{ fr: fill(T.nthItem.fr, n), en: fill(T.nthItem.en, n) }}>
                <span className="flex gap-3">
                  {options.slice(0, SLOT_OPTIONS).map((o, i) => (
                    <span key={i} className="flex items-center gap-1.5">
                      <ItemIcon item={o.id} className="size-7" />
                      <span className="num text-xs text-muted-foreground">{rateText(o.win, lang)}</span>
                    </span>
                  ))}
                </span>
              </Section>
            ),
          )}
          <Section title={T.skillOrder}>
            <SkillGrid order={variant.skillOrder} length={variant.skillOrder.length} />
          </Section>
          <Section title={T.runes}>
            <RuneDisplay
              runes={{
                primaryStyle: variant.runePage.primary,
                subStyle: variant.runePage.secondary,
                primaryIds: variant.runePage.primaryIds,
                secondaryIds: variant.runePage.secondaryIds,
                shards: variant.runePage.shards,
              }}
            />
          </Section>
        </div>
      )}
    </Card>
  );
}

function Section({ title, children }: { title: TextPair; children: ReactNode }) {
  const lang = useLang();
  return (
    <section>
      <h4 className="mb-1.5 text-xs text-muted-foreground">{textOf(title, lang)}</h4>
      {children}
    </section>
  );
}

function SideLists({ page, champions, openEntry }: { page: PageData; champions: ChampionList; openEntry: (id: string) => void }) {
  const lists = sideLists(page);
  return (
    <div className="flex flex-col gap-5">
      <SideList title={T.strongAgainst} entries={lists.strong} champions={champions} openEntry={openEntry} kind="strong" />
      <SideList title={T.weakAgainst} entries={lists.weak} champions={champions} openEntry={openEntry} kind="weak" />
      {page.synergy.length > 0 && <SideList title={T.bestWith} entries={lists.synergy} champions={champions} openEntry={openEntry} kind="synergy" />}
    </div>
  );
}

function SideList({
  title,
  entries,
  champions,
  openEntry,
  kind,
}: {
  title: TextPair;
  entries: ChampionEntry[];
  champions: ChampionList;
  openEntry: (id: string) => void;
  kind: string;
}) {
  const lang = useLang();
  return (
    <Card title={textOf(title, lang)} tone={kind === "weak" ? "pink" : kind === "strong" ? "blue" : "gold"}>
      {entries.length === 0 ? (
        <p className="text-sm text-muted-foreground">{textOf(T.notEnoughGames, lang)}</p>
      ) : (
        <ul className="flex flex-col gap-1" data-side-list={kind}>
          {entries.map((e) => (
            <li key={e.id}>
              <button type="button" onClick={() => openEntry(e.id)} className="flex w-full items-center gap-2.5 rounded-md px-1.5 py-1 text-left hover:bg-surface-2">
                <ChampionIcon id={e.id} name={champions.name(e.id)} className="size-7" />
                <span className="min-w-0 flex-1 truncate text-sm">{champions.name(e.id)}</span>
                <span className="num text-sm">{rateText(e.win, lang)}</span>
                <span className="num w-16 whitespace-nowrap text-right text-xs text-muted-foreground">{fill(textOf(T.games, lang), countText(e.games, lang))}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}
