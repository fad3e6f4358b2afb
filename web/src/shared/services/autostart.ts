// Page-side face of the shell's start-at-logon registration.
import { invoke } from "../transport";

export async function isEnabled(): Promise<boolean> {
  return (await invoke<boolean>("plugin:autostart|is_enabled")) === true;
}

export function setEnabled(on: boolean): Promise<unknown> {
  return invoke(on ? "plugin:autostart|enable" : "plugin:autostart|disable");
}
