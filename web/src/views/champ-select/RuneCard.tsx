import { useState } from "react";
import { cn } from "../../shared/cn";
import { Button, Card } from "../../shared/components/layout";
import { Picture } from "../../shared/components/Picture";
import { borrowedNotice, MODE_LABELS, type ChampionBuild } from "../../shared/champion-build";
import { runeTrees, statShards, treeById, type RuneSelection, type RuneTree } from "../../shared/game-data";
import { runeImage, spellImage, statShardImage } from "../../shared/images";
import { useRuneIcons } from "../../shared/static-data";
import {
  pickPrimaryRune, pickPrimaryTree, pickSecondaryRune, pickSecondaryTree, pickShard, primaryNormalise, sameSelection,
  secondaryNormalise, selectionOfBuildPage, validateSelection,
} from "../../shared/rune-editor";
import { fill, formatNumber, translateRank, translateText, useLang, type TextPair } from "../../shared/texts";
import { useInGameSettings } from "../../shared/use-in-game-settings";
import { rateText } from "../champions/rates";
import type { RuneImport } from "../../main/view-props";
import type { RuneSource } from "./draft-view";
import { R } from "./texts";

function RuneButton({ src, name, chosen, large, onClick }: { src: string | null; name: string; chosen: boolean; large?: boolean; onClick: () => void }) {
  const look = cn("rounded-full", large ? "size-9" : "size-7", !chosen && "opacity-30 grayscale");
  // The data tables name runes in French; `data-rune` keeps that name, the player reads it in the page's language.
  const label = translateText(name, useLang());
  return (
    <button type="button" onClick={onClick} title={label} aria-pressed={chosen} data-rune={name} className="inline-flex rounded-full hover:ring-2 hover:ring-border-strong">
      {src ? <Picture src={src} alt={label} fallback={label.slice(0, 2)} className={look} />
        : <span className={cn(look, "inline-flex items-center justify-center bg-surface-3 text-[10px] font-semibold uppercase")}>{label.slice(0, 2)}</span>}
    </button>
  );
}

function TreeButtons({ current, other, onPick, label }: { current: number; other: number; onPick: (id: number) => void; label: string }) {
  const iconOf = useRuneIcons(useLang());
  return (
    <div className="flex gap-1" aria-label={label}>
      {runeTrees.filter((tree) => tree.id !== other).map((tree) => (
        <RuneButton key={tree.id} src={runeImage(iconOf(tree.id, tree.icon))} name={tree.name} chosen={tree.id === current} onClick={() => onPick(tree.id)} />
      ))}
    </div>
  );
}

function Editor({ page, change }: { page: RuneSelection; change: (next: RuneSelection) => void }) {
  const lang = useLang();
  const iconOf = useRuneIcons(lang);
  const primary = treeById(page.primaryStyle);
  const secondary = treeById(page.subStyle);
  if (!primary || !secondary) return null;
  const chosenPrimary = new Set(primaryNormalise(primary, page.primaryIds));
  const chosenSecondary = new Set(secondaryNormalise(secondary, page.secondaryIds));
  const rows = (tree: RuneTree, from: number, chosen: Set<number>, pick: (id: number) => void) =>
    tree.slots.slice(from).map((slot, r) => (
      <div key={r} className="flex gap-1.5">
        {slot.runes.map((rune) => (
          <RuneButton key={rune.id} src={runeImage(iconOf(rune.id, rune.icon))} name={rune.name} chosen={chosen.has(rune.id)} large={from === 0 && r === 0} onClick={() => pick(rune.id)} />
        ))}
      </div>
    ));
  return (
    <div className="space-y-3" data-rune-editor>
      <div className="grid grid-cols-2 gap-4">
        <div className="space-y-2" data-primary-tree={primary.id}>
          <TreeButtons current={primary.id} other={-1} onPick={(id) => change(pickPrimaryTree(page, id))} label={translateText(primary.name, lang)} />
          <p className="text-sm font-semibold">{translateText(primary.name, lang)}</p>
          {rows(primary, 0, chosenPrimary, (id) => change(pickPrimaryRune(page, id)))}
        </div>
        <div className="space-y-2" data-secondary-tree={secondary.id}>
          <TreeButtons current={secondary.id} other={primary.id} onPick={(id) => change(pickSecondaryTree(page, id))} label={translateText(secondary.name, lang)} />
          <p className="text-sm font-semibold">{translateText(secondary.name, lang)}</p>
          {rows(secondary, 1, chosenSecondary, (id) => change(pickSecondaryRune(page, id)))}
          <div className="space-y-1 pt-1">
            {statShards.map((options, row) => (
              <div key={row} className="flex gap-1.5">
                {options.map((shard) => (
                  <RuneButton key={shard.id} src={statShardImage(shard.icon)} name={shard.name} chosen={page.shards[row] === shard.id}
                    onClick={() => change(pickShard(page, row, shard.id))} />
                ))}
              </div>
            ))}
          </div>
        </div>
      </div>
      <p className="text-xs text-muted-foreground">{lang === "fr" ? R.editorLine.fr : R.editorLine.en}</p>
    </div>
  );
}

interface RuneCardProps {
  championKey: number;
  champion: string;
  championName: string;
  position: string | null;
  build: ChampionBuild | null;
  /** What to say when the build request ended without a build. */
  buildFailure: string | null;
  sources: RuneSource[];
  source: string;
  chooseSource: (id: string) => void;
  runeImport: RuneImport;
}

export function RuneCard(p: RuneCardProps) {
  const lang = useLang();
  const t = (pair: TextPair) => (lang === "fr" ? pair.fr : pair.en);
  const [settings, updateSettings] = useInGameSettings();
  const [edit, setEdit] = useState<{ source: string; page: RuneSelection } | null>(null);

  const buildPage = p.build ? validateSelection(selectionOfBuildPage(p.build.runes)) : null;
  // A mode's own build has its own page: the pages measured on the Rift are not offered then; a
  // specialist's page chosen by the player still is.
  const modePage = p.build?.mode ? buildPage : null;
  const sources = modePage ? p.sources.filter((s) => s.kind !== "page") : p.sources;
  const selected = sources.find((s) => s.id === p.source) ?? null;
  const sourcePage = selected ? validateSelection(selected.page) : null;
  const base = (modePage && !sourcePage) || (p.source === "page-0" && p.build?.borrowed.includes("runes")) || !sourcePage ? buildPage : sourcePage;
  const ownEdit = edit && edit.source === p.source ? edit.page : null;
  const edited = !!ownEdit && !sameSelection(ownEdit, base);
  const shown = ownEdit ?? base;
  // Without the mode's own build, the Rift's spells (Smite…) may not exist in the mode: none are shown or set.
  const shownSpells = p.build?.modeMissing ? null : (p.build?.spells ?? null);
  const working = p.runeImport.status?.kind === "working";
  const status = p.runeImport.status && p.runeImport.status.champion === p.champion && !working ? p.runeImport.status : null;

  if (!p.build) {
    return (
      <section className="panel p-4" data-rune-card={p.buildFailure ? "failed" : "reading"}>
        <p className="text-sm text-muted-foreground">{p.buildFailure ?? t(R.readingBuild)}</p>
      </section>
    );
  }
  const build = p.build;
  let notice: string | null = null;
  if (!edited) {
    if (build.mode) notice = fill(t(R.modeBuild), MODE_LABELS[build.mode]);
    else if (build.modeMissing) notice = fill(t(R.modeMissing), MODE_LABELS[build.modeMissing]);
    else notice = borrowedNotice(build.borrowed, lang);
  }

  const sourceLabel = (s: RuneSource) => (s.kind === "page" ? (s.index === 0 ? t(R.mostPlayedPage) : fill(t(R.page), s.index + 1)) : s.name);
  const sourceDetail = (s: RuneSource) =>
    s.kind === "page" ? fill(t(R.pageDetail), rateText(s.win, lang), formatNumber(lang, s.games)) : `${s.otp ? t(R.otp) : t(R.specialist)} · ${translateRank(s.tier, lang)}`;

  return (
    <Card
      title={fill(edited ? t(R.yours) : t(R.best), p.championName)}
      action={edited ? <Button variant="outline" onClick={() => setEdit(null)}>{t(R.original)}</Button> : undefined}
      tone="mint"
    >
      <div className="space-y-3" data-rune-card={edited ? "edited" : "best"}>
        {sources.length >= 2 && (
          <div className="flex flex-wrap gap-1.5" data-sources>
            {sources.map((s) => (
              <button key={s.id} type="button" data-source={s.id} aria-pressed={s.id === p.source}
                onClick={() => {
                  setEdit(null);
                  p.chooseSource(s.id);
                }}
                className={cn("rounded-lg border px-2 py-1 text-left text-xs", s.id === p.source ? "border-primary bg-surface-2" : "border-border hover:bg-surface-2")}>
                <span className="block font-semibold">{sourceLabel(s)}</span>
                <span className="num block text-muted-foreground">{sourceDetail(s)}</span>
              </button>
            ))}
          </div>
        )}
        {selected?.specialist && <p className="text-xs text-muted-foreground">{t(R.specialistNote)}</p>}
        {shown && <Editor page={shown} change={(next) => setEdit({ source: p.source, page: next })} />}
        {shownSpells && (
          <p className="flex gap-1" data-build-spells>
            {shownSpells.map((key) => <Picture key={key} src={spellImage(key)} alt={key} fallback={key.replace("Summoner", "").slice(0, 2)} className="size-7 rounded-md" />)}
          </p>
        )}
        {notice && <p className="text-xs text-warning" data-build-notice>{notice}</p>}
        <Button variant="primary" disabled={working || !p.championKey || !shown}
          onClick={() => shown && p.runeImport.run({ championKey: p.championKey, role: p.position, runes: true, spells: settings.autoSpells, page: shown, spellKeys: shownSpells })}>
          {t(R.use)}
        </Button>
        {status && (
          <p role="status" data-import-status={status.kind} className={cn("text-sm", status.kind === "error" ? "text-loss-fg" : "text-win-fg")}>{status.text}</p>
        )}
        <p className="text-xs text-muted-foreground">{t(R.importNote)}</p>
        <div className="flex flex-wrap gap-4 text-xs">
          <label className="flex items-center gap-1.5">
            <input type="checkbox" checked={settings.autoRunes} onChange={(e) => updateSettings((s) => ({ ...s, autoRunes: e.target.checked }))} />
            {t(R.autoImport)}
          </label>
          <label className="flex items-center gap-1.5">
            <input type="checkbox" checked={settings.autoSpells} onChange={(e) => updateSettings((s) => ({ ...s, autoSpells: e.target.checked }))} />
            {t(R.alsoSpells)}
          </label>
        </div>
      </div>
    </Card>
  );
}

