// Page-side face of the shell's self-updater. The shell keeps the package it
// found at the last check; installing it reports progress on one event.
import { invoke, listen } from "../transport";

export type UpdateProgress =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

/** The new version is in place but could not be started: this one, `running`, goes on. */
export interface RestartFailure {
  restarted: false;
  running: string;
  error: string;
}

export interface UpdateOffer {
  version: string;
  /** Null once the new version started (this program then ends). */
  downloadAndInstall(onProgress: (report: UpdateProgress) => void): Promise<RestartFailure | null>;
}

const PROGRESS_EVENT = "plugin:updater|progress";

export async function check(timeoutMs: number): Promise<UpdateOffer | null> {
  const found = await invoke<{ version?: unknown } | null>("plugin:updater|check", { timeout: timeoutMs });
  if (!found || typeof found.version !== "string") return null;
  const version = found.version;
  return {
    version,
    async downloadAndInstall(onProgress) {
      const stop = listen<UpdateProgress>(PROGRESS_EVENT, onProgress);
      try {
        const answer = await invoke<RestartFailure | null>("plugin:updater|download_and_install", { version });
        return answer && answer.restarted === false ? answer : null;
      } finally {
        stop();
      }
    },
  };
}
