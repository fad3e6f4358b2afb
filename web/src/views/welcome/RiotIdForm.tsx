// The welcome screen's Riot ID form: asks the site for the player before
// following it, so that a typo is caught and the profile opens at once.
import { useEffect, useRef, useState } from "react";
import { Button, Spinner } from "../../shared/components/layout";
import { siteGet, SITE_UNREACHABLE } from "../../shared/site";
import { KEYS, playerKey, saveStored, type PlayerRef } from "../../shared/storage";
import { isRiotId, REGIONS, textOf, useLang } from "../../shared/texts";
import { cn } from "../../shared/cn";
import { SiteAway } from "../../shared/components/SiteAway";
import { T } from "./texts";
import { cleanRiotId, startsTyping } from "./welcome-logic";

interface Props {
  defaultRegion: string;
  found: (player: PlayerRef) => void;
}

export function RiotIdForm({ defaultRegion, found }: Props) {
  const lang = useLang();
  const [text, setText] = useState("");
  const [region, setRegion] = useState(defaultRegion);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  // The box takes the focus with the first typed character rather than at
  // once: a blinking caret makes the engine draw the whole window again at
  // every blink, for as long as the form waits.
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (startsTyping(e, document.activeElement)) field.current?.focus();
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, []);

  const submit = async () => {
    const riotId = cleanRiotId(text);
    if (!isRiotId(riotId)) {
      setError(textOf(T.badRiotId, lang));
      return;
    }
    setBusy(true);
    try {
      const answer = await siteGet("/api/app/joueur", { region, joueur: riotId }, lang);
      if (!live.current) return;
      if (answer.status !== "ok") {
        setError(answer.message ?? textOf(SITE_UNREACHABLE, lang));
      } else {
        const player = { riotId, region };
        saveStored(KEYS.playerPrefix + playerKey(player), answer);
        found(player);
      }
    } catch {
      if (live.current) setError(textOf(SITE_UNREACHABLE, lang));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  return (
    <form
      className="welcome-rise w-full max-w-xl"
      onSubmit={(e) => {
        e.preventDefault();
        if (!busy && text.trim()) void submit();
      }}
      data-riotid-form
    >
      <h1 className="text-4xl font-semibold">{textOf(T.askRiotId, lang)}</h1>
      <div className="relative mt-6">
        <input
          ref={field}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
          placeholder={textOf(T.riotIdPlaceholder, lang)}
          aria-label={textOf(T.riotIdPlaceholder, lang)}
          spellCheck={false}
          autoComplete="off"
          className="h-16 w-full rounded-xl border border-border-strong bg-black/40 px-5 text-2xl outline-none focus:border-primary"
        />
        {text !== "" && !text.includes("#") && (
          <span aria-hidden="true" className="pointer-events-none absolute inset-y-0 left-5 flex items-center whitespace-pre text-2xl">
            <span className="invisible">{text}</span>
            <span className="text-muted-foreground"> #TAG</span>
          </span>
        )}
      </div>
      <div className="mt-4 flex items-center gap-2">
        <span className="text-sm text-muted-foreground">{textOf(T.server, lang)}</span>
        {REGIONS.map((r) => (
          <button
            key={r}
            type="button"
            aria-pressed={region === r}
            onClick={() => setRegion(r)}
            className={cn("rounded-lg px-3 py-1 text-sm font-semibold", region === r ? "bg-primary text-primary-foreground" : "bg-black/30 text-muted-foreground hover:text-foreground")}
          >
            {r.toUpperCase()}
          </button>
        ))}
        <Button type="submit" variant="primary" className="ml-auto px-5" disabled={busy || !text.trim()}>
          {busy && <Spinner className="size-4 text-primary-foreground" />}
          {textOf(T.confirm, lang)}
        </Button>
      </div>
      <p className="mt-3 min-h-5 text-sm text-ice" role="alert" data-riotid-error>{error}</p>
      <p className="mt-2 text-sm text-muted-foreground">{textOf(T.leagueOpen, lang)}</p>
      <SiteAway className="mt-4" />
    </form>
  );
}
