import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles/main.css";
import { blockContextMenu } from "../shared/components/context-menu";
import { stillWhenUnseen } from "../shared/visibility";
import { App } from "./App";

blockContextMenu();
stillWhenUnseen();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
