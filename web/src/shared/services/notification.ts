// Page-side face of the shell's desktop notifications.
import { invoke } from "../transport";

export type Permission = "granted" | "denied" | "default";

export async function isPermissionGranted(): Promise<boolean> {
  return (await invoke<boolean>("plugin:notification|is_permission_granted")) === true;
}

export async function requestPermission(): Promise<Permission> {
  const answer = await invoke<string>("plugin:notification|request_permission");
  return answer === "granted" || answer === "denied" ? answer : "default";
}

export function notify(title: string, body: string): Promise<unknown> {
  return invoke("plugin:notification|notify", { title, body });
}
