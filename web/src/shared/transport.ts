// The one place that knows how the desktop shell is reached. The shell injects
// `window.__HALVO__` before any page script runs; everything else in the pages
// goes through the functions below, so a change of transport stays here.

export type Unlisten = () => void;

export interface HalvoBridge {
  /**
   * Resolves with the command's JSON result; rejects with the error text or, when the shell set a
   * code beside it, with an Error whose message is the text and whose `code` is that code.
   */
  invoke(cmd: string, args: object): Promise<unknown>;
  /** Registers a handler for a native event; returns its unlisten function. */
  listen(event: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>;
  /** Label of the window the page runs in, when the shell gives it. */
  label?: string;
  /** Address of a local file, when the shell serves files its own way. */
  fileAddress?(path: string): string;
}

declare global {
  interface Window {
    __HALVO__?: HalvoBridge;
  }
}

function bridge(): HalvoBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__HALVO__;
}

/** True inside the desktop program; computed once, when the module loads. */
export const inDesktop: boolean = bridge() !== undefined;

export const NOT_IN_APP = "hors application";

/** Sends a command of the program or of the shell ("plugin:…" names). */
export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(NOT_IN_APP);
  try {
    return Promise.resolve(b.invoke(cmd, args)) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

/** The code the shell set beside a command's failure, if it set one. */
export function failureCode(e: unknown): string | undefined {
  const code = e instanceof Error ? (e as Error & { code?: unknown }).code : undefined;
  return typeof code === "string" ? code : undefined;
}

/** A command's failure as its text, whether a code came with it or not. */
export function failureText(e: unknown): unknown {
  return failureCode(e) !== undefined ? (e as Error).message : e;
}

/**
 * Subscribes to a native event. The returned function may be called before the
 * registration completed: the handler is then removed as soon as it does.
 */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const b = bridge();
  if (!b) return () => {};
  let done = false;
  let remove: Unlisten | null = null;
  let registered: Unlisten | Promise<Unlisten>;
  try {
    registered = b.listen(event, (payload) => {
      if (!done) handler(payload as T);
    });
  } catch {
    // A registration that fails leaves the handler unregistered, silently.
    return () => {};
  }
  Promise.resolve(registered).then(
    (un) => {
      if (typeof un !== "function") return;
      if (done) un();
      else remove = un;
    },
    () => {},
  );
  return () => {
    if (done) return;
    done = true;
    if (remove) {
      const un = remove;
      remove = null;
      un();
    }
  };
}

/** The label of the current window; `main` when the shell does not tell. */
export const currentWindowLabel: string = (() => {
  const label = bridge()?.label;
  return typeof label === "string" && label !== "" ? label : "main";
})();

/** Address through which a page loads a local file (the recordings). */
export function fileAddress(path: string): string {
  const b = bridge();
  if (typeof b?.fileAddress === "function") return b.fileAddress(path);
  return `halvo-asset://localhost/${encodeURIComponent(path)}`;
}
