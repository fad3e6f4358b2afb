import { useEffect, useState } from "react";
import { onOverlayState, type OverlayState } from "../shared/native";

const HIDDEN: OverlayState = {
  visible: false,
  tab: false,
  key: false,
  preview: false,
  panel: false,
  sheet: false,
  edit: false,
  over: -1,
  mode: "",
};

/** The game overlay: draws over the game window, which shows through. */
export function OverlayRoot() {
  const [state, setState] = useState<OverlayState>(HIDDEN);
  useEffect(() => onOverlayState(setState), []);
  return <div className="h-full w-full" data-overlay-mode={state.mode} />;
}
