import { useEffect, useMemo, useState } from "react";
import { Minus, Square, X } from "lucide-react";
import { Logo } from "../shared/components/Logo";
import { Spinner } from "../shared/components/layout";
import {
  CLIENT_CLOSED,
  clientState,
  inDesktop,
  onClientState,
  setOpenWithLeague,
  setTrayLang,
  useRecordStatus,
  windowAction,
  type ClientState,
  type WindowAction,
} from "../shared/native";
import { KEYS, readStored } from "../shared/storage";
import { useRecordSettings } from "../shared/use-record-settings";
import { chooseLang, isLang, langOfLocale, LangProvider, phaseGroup, textOf, type Lang, type TextPair } from "../shared/texts";
import { phaseText, T } from "./texts";

/** The attribute by which the shell lets the user drag the frameless window. */
const DRAG_REGION = { "data-halvo-drag-region": "" };

const WINDOW_BUTTONS: ReadonlyArray<{ action: WindowAction; label: TextPair; Icon: typeof Minus }> = [
  { action: "minimise", label: T.minimise, Icon: Minus },
  { action: "toggleMaximise", label: T.maximise, Icon: Square },
  { action: "hide", label: T.closeToTray, Icon: X },
];

export function App() {
  const [client, setClient] = useState<ClientState>(CLIENT_CLOSED);
  const [known, setKnown] = useState(false);
  const [chosen] = useState(() => isLang(readStored(KEYS.lang)));
  const [lang, setLang] = useState<Lang>(() => chooseLang(readStored(KEYS.lang), navigator.language));

  // Until the user chooses, the League client's language decides (not stored).
  const locale = client.account?.locale;
  useEffect(() => {
    if (!chosen && locale) setLang(langOfLocale(locale));
  }, [chosen, locale]);

  useEffect(() => {
    let live = true;
    clientState().then(
      (s) => {
        if (!live) return;
        setClient(s);
        setKnown(true);
      },
      () => live && setKnown(true),
    );
    const stop = onClientState((s) => {
      setClient(s);
      setKnown(true);
    });
    setOpenWithLeague(readStored(KEYS.openWithLeague) !== false);
    return () => {
      live = false;
      stop();
    };
  }, []);

  useEffect(() => {
    document.documentElement.lang = lang;
    setTrayLang(lang);
  }, [lang]);

  // Pushed at every start of the window: the native side keeps no copy.
  useRecordSettings();
  const record = useRecordStatus();

  const group = phaseGroup(client);
  const status = useMemo(() => textOf(phaseText(client.running, group), lang), [client.running, group, lang]);

  return (
    <LangProvider lang={lang}>
      <div className="flex h-full flex-col">
        <header {...DRAG_REGION} className="flex h-12 shrink-0 items-center gap-3 border-b border-border px-4">
          <div {...DRAG_REGION} className="flex items-center gap-2">
            <Logo className="size-6" />
            <span className="font-display text-sm font-semibold tracking-wider">HALVO</span>
          </div>
          <div {...DRAG_REGION} className="flex-1" />
          <span className="flex items-center gap-2 text-xs text-muted-foreground" data-client-status>
            <span className={client.running ? "size-2 rounded-full bg-primary" : "size-2 rounded-full bg-surface-3"} />
            {status}
          </span>
          {record.state === "recording" && <span className="size-2 animate-pulse rounded-full bg-loss" />}
          {inDesktop ? (
            <div className="flex items-center">
              {WINDOW_BUTTONS.map(({ action, label, Icon }) => (
                <button
                  key={action}
                  type="button"
                  title={textOf(label, lang)}
                  aria-label={textOf(label, lang)}
                  onClick={() => void windowAction(action)}
                  className="grid size-9 place-items-center rounded-md text-muted-foreground hover:bg-surface-2 hover:text-foreground"
                >
                  <Icon className="size-4" />
                </button>
              ))}
            </div>
          ) : (
            <div className="w-4" />
          )}
        </header>
        <main className="app-backdrop relative flex-1 overflow-y-auto">
          {!known && (
            <div className="grid h-full place-items-center" role="status" aria-label={textOf(T.loading, lang)}>
              <Spinner className="size-8" />
            </div>
          )}
        </main>
      </div>
    </LangProvider>
  );
}
