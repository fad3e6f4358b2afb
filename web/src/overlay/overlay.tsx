import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles/overlay.css";
import { blockContextMenu } from "../shared/components/context-menu";
import { stillWhenUnseen } from "../shared/visibility";
import { currentWindowLabel } from "../shared/native";
import { KEYS, followStoredKey, readStored } from "../shared/storage";
import { LangProvider, startLang } from "../shared/texts";
import { OverlayRoot } from "./OverlayRoot";
import { SheetPage } from "./SheetRoot";

// Both overlay windows load this page; the window label picks what it shows.
const Root = currentWindowLabel === "sheet" ? SheetPage : OverlayRoot;

function Page() {
  // The overlays speak the main window's language, whether chosen or taken from the League client,
  // and follow it at once; before the main window has said which, the stored choice or the system's.
  const lang = followStoredKey([KEYS.lang, KEYS.shownLang], () =>
    startLang(readStored(KEYS.lang), readStored(KEYS.shownLang), navigator.language),
  );
  return (
    <LangProvider lang={lang}>
      <Root />
    </LangProvider>
  );
}

blockContextMenu();
stillWhenUnseen();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
