// Page-side face of the shell's URL opener (mailto, tel, http and https only).
import { invoke } from "../transport";

export function openUrl(url: string): Promise<unknown> {
  return invoke("plugin:opener|open_url", { url });
}
