// Page-side face of the shell's application-information service.
import { invoke } from "../transport";

export async function version(): Promise<string> {
  return String(await invoke<string>("plugin:app|version"));
}
