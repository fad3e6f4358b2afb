// The matchups view: how one champion fares against each lane opponent, from
// the champion's side or from the side of whoever wants to counter it.
import { useCallback, useMemo, useState } from "react";
import { Swords } from "lucide-react";
import { ChampionIcon } from "../../shared/components/Picture";
import { EmptyState, Spinner, ViewHeader } from "../../shared/components/layout";
import { championPool, matchesOf, profileOf } from "../../shared/match-list";
import { useSiteRequest } from "../../shared/site";
import { fill, formatNumber, textOf, useLang } from "../../shared/texts";
import { cn } from "../../shared/cn";
import type { MatchupsProps } from "../../main/view-props";
import { roleLabel } from "../player/labels";
import { ChampionPicker } from "./ChampionPicker";
import { CounterBoard } from "./CounterBoard";
import { boardQuery, levelLabel, levelOf, ownRecords, readBoard } from "./matchup-logic";
import { MATCHUP_TTL_MS, MatchupPanel } from "./MatchupPanel";
import { MineBoard } from "./MineBoard";
import { RankPicker } from "./RankPicker";
import { T } from "./texts";

type Mode = "mine" | "counter";

interface Selection {
  champion: string;
  role: string | null;
}

const POOL_BUTTONS = 6;

export function MatchupsView({ data, champions }: MatchupsProps) {
  const lang = useLang();
  const matches = useMemo(() => matchesOf(data.data), [data.data]);
  const pool = useMemo(() => championPool(matches), [matches]);
  const poolIds = useMemo(() => new Set(pool.map((p) => p.champion)), [pool]);
  const ownRank = profileOf(data.data)?.rank || null;

  const [mode, setMode] = useState<Mode>("mine");
  const [chosen, setChosen] = useState<Record<Mode, Selection | null>>({ mine: null, counter: null });
  const [rank, setRank] = useState<string | null>(null);
  const [filter, setFilter] = useState("");
  const [opened, setOpened] = useState<{ id: string; key: string } | null>(null);

  const first = pool[0];
  const shown: Selection | null = mode === "mine" ? (chosen.mine ?? (first ? { champion: first.champion, role: first.role } : null)) : chosen.counter;
  const level = levelOf(rank).id;
  // The opened matchup belongs to what is shown: any change of it closes the panel.
  const shownKey = `${mode}|${shown?.champion ?? ""}|${shown?.role ?? ""}|${level}`;
  const openedId = opened?.key === shownKey ? opened.id : null;
  const open = useCallback((id: string) => setOpened({ id, key: shownKey }), [shownKey]);
  const close = useCallback(() => setOpened(null), []);

  const request = useSiteRequest("/api/app/matchups", shown ? boardQuery(shown.champion, shown.role, rank) : null, lang, MATCHUP_TTL_MS);
  const board = readBoard(request.data);

  const pickChampion = (id: string) => {
    const role = mode === "mine" ? (pool.find((p) => p.champion === id)?.role ?? null) : (shown?.role ?? null);
    setChosen((c) => ({ ...c, [mode]: { champion: id, role } }));
  };
  const pickRole = (role: string) => {
    if (shown) setChosen((c) => ({ ...c, [mode]: { champion: shown.champion, role } }));
  };

  const subtitle = board
    ? fill(
        textOf(T.subtitle, lang),
        levelLabel(rank, lang),
        board.patches[board.patches.length - 1] ?? "",
        board.patches[0] ?? "",
        formatNumber(lang, board.games),
        champions.name(board.champion),
      )
    : textOf(T.subtitleNone, lang);

  function content() {
    if (!shown) {
      return mode === "mine" ? (
        <EmptyState icon={<Swords className="size-6" />} title={textOf(T.chooseTitle, lang)} text={textOf(T.chooseText, lang)} className="py-16" />
      ) : (
        <EmptyState icon={<Swords className="size-6" />} title={textOf(T.chooseCounterTitle, lang)} text={textOf(T.chooseCounterText, lang)} className="py-16" />
      );
    }
    if (!board) {
      return request.loading ? (
        <div className="flex items-center justify-center gap-2 py-16 text-sm text-muted-foreground" role="status">
          <Spinner className="size-5" />
          {textOf(T.reading, lang)}
        </div>
      ) : (
        <EmptyState title={textOf(T.unavailable, lang)} className="py-16" />
      );
    }
    if (board.rows.length === 0) {
      const text = level !== "all" && !board.levels ? textOf(T.levelsSince, lang) : fill(textOf(T.notEnoughAt, lang), champions.name(board.champion));
      return <EmptyState title={textOf(T.notEnough, lang)} text={text} className="py-16" />;
    }
    return mode === "mine" ? (
      <MineBoard board={board} filter={filter} records={ownRecords(matches, board.champion, board.role)} champions={champions} open={open} />
    ) : (
      <CounterBoard board={board} pool={poolIds} champions={champions} open={open} />
    );
  }

  let panel = null;
  if (openedId && board) {
    const [champion, opponent] = mode === "mine" ? [board.champion, openedId] : [openedId, board.champion];
    panel = (
      <MatchupPanel
        key={`${champion}|${opponent}|${board.role}`}
        champion={champion}
        opponent={opponent}
        role={board.role}
        record={ownRecords(matches, champion, board.role).get(opponent) ?? null}
        champions={champions}
        close={close}
      />
    );
  }

  const pill = (active: boolean) =>
    cn("rounded-full px-3 py-1 text-sm", active ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:bg-surface-2");

  return (
    <div className="mx-auto max-w-6xl px-6 py-6" data-matchups={mode}>
      <ViewHeader
        title={textOf(T.title, lang)}
        subtitle={subtitle}
        action={
          <div className="flex rounded-full border border-border p-0.5" role="tablist">
            {(["mine", "counter"] as const).map((m) => (
              <button key={m} type="button" role="tab" aria-selected={mode === m} onClick={() => setMode(m)} className={pill(mode === m)}>
                {textOf(m === "mine" ? T.modeMine : T.modeCounter, lang)}
              </button>
            ))}
          </div>
        }
      />
      <div className="mb-5 flex flex-wrap items-center gap-3">
        <ChampionPicker
          key={mode}
          value={shown?.champion ?? null}
          champions={champions}
          placeholder={textOf(mode === "mine" ? T.pickMine : T.pickCounter, lang)}
          choose={pickChampion}
        />
        {board && (
          <div className="flex gap-1" data-roles>
            {board.roles.slice(0, 3).map((r) => (
              <button key={r} type="button" aria-pressed={r === board.role} onClick={() => pickRole(r)} className={pill(r === board.role)}>
                {roleLabel(r, lang)}
              </button>
            ))}
          </div>
        )}
        <RankPicker rank={rank} own={ownRank} change={setRank} />
        {mode === "mine" && (
          <>
            <input
              value={filter}
              onChange={(e) => setFilter(e.target.value)}
              placeholder={textOf(T.findOpponent, lang)}
              aria-label={textOf(T.findOpponent, lang)}
              spellCheck={false}
              className="h-9 w-52 rounded-lg border border-border bg-surface px-3 text-sm outline-none focus:border-primary"
            />
            {pool.length > 0 && (
              <div className="flex items-center gap-1.5" data-pool>
                <span className="text-xs text-muted-foreground">{textOf(T.yourChampions, lang)}</span>
                {pool.slice(0, POOL_BUTTONS).map((p) => (
                  <button
                    key={p.champion}
                    type="button"
                    onClick={() => pickChampion(p.champion)}
                    title={champions.name(p.champion)}
                    aria-label={champions.name(p.champion)}
                    className={cn("rounded-md ring-2", shown?.champion === p.champion ? "ring-primary" : "ring-transparent hover:ring-border")}
                  >
                    <ChampionIcon id={p.champion} name={champions.name(p.champion)} className="size-8" />
                  </button>
                ))}
              </div>
            )}
          </>
        )}
      </div>
      {content()}
      {panel}
    </div>
  );
}
