import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles/main.css";
import { blockContextMenu } from "../shared/components/context-menu";
import { App } from "./App";

blockContextMenu();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
