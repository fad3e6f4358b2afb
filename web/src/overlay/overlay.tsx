import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles/overlay.css";
import { blockContextMenu } from "../shared/components/context-menu";
import { currentWindowLabel } from "../shared/native";
import { KEYS, followStoredKey, readStored } from "../shared/storage";
import { chooseLang, LangProvider } from "../shared/texts";
import { OverlayRoot } from "./OverlayRoot";
import { SheetPage } from "./SheetRoot";

// Both overlay windows load this page; the window label picks what it shows.
const Root = currentWindowLabel === "sheet" ? SheetPage : OverlayRoot;

function Page() {
  // A language chosen in the main window reaches this window at once.
  const lang = followStoredKey(KEYS.lang, () => chooseLang(readStored(KEYS.lang), navigator.language));
  return (
    <LangProvider lang={lang}>
      <Root />
    </LangProvider>
  );
}

blockContextMenu();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
