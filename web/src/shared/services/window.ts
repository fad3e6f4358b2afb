// Page-side face of the shell's window service.
import { invoke } from "../transport";

export type WindowAction = "minimise" | "toggleMaximise" | "hide";

const COMMANDS: Record<WindowAction, string> = {
  minimise: "plugin:window|minimize",
  toggleMaximise: "plugin:window|toggle_maximize",
  hide: "plugin:window|hide",
};

export function runWindowAction(action: WindowAction): Promise<unknown> {
  return invoke(COMMANDS[action]);
}
