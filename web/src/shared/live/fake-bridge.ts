// For page tests only: a stand-in for the desktop program's bridge that records every command,
// answers each from a table the test fills, and lets the test send native events. The bridge must
// exist before the page modules load (that is when they decide whether they run inside the
// program), so a test installs it from `vi.hoisted`:
//   const fake = await vi.hoisted(async () => (await import("../shared/live/fake-bridge")).installFakeBridge("overlay"));
type Handler = (payload: unknown) => void;
type Args = Record<string, unknown>;

export interface FakeBridge {
  state: {
    calls: Array<{ cmd: string; args: Args; at: number }>;
    /** The answer to a command; throwing rejects the call with what was thrown. */
    answers: Map<string, (args: Args) => unknown>;
    handlers: Map<string, Set<Handler>>;
  };
  /** Sends a native event to the page's listeners. */
  emit(event: string, payload: unknown): void;
  /** Forgets the calls, answers and listeners of the test before. */
  reset(): void;
}

/**
 * A failure as the bridge rejects it: with the code the shell sets beside the text, an Error whose
 * message is the text and whose `code` is the code; without one, the plain text.
 */
export function bridgeFailure(text: string, code?: string): unknown {
  return code === undefined ? text : Object.assign(new Error(text), { code });
}

/** How the bridge fails a site request that never reached the site. */
export const siteUnreachable = (): unknown => bridgeFailure("site injoignable", "unreachable");

export function installFakeBridge(label: string): FakeBridge {
  const state: FakeBridge["state"] = { calls: [], answers: new Map(), handlers: new Map() };
  window.__HALVO__ = {
    label,
    invoke(cmd: string, args: object) {
      state.calls.push({ cmd, args: args as Args, at: Date.now() });
      const answer = state.answers.get(cmd);
      try {
        return Promise.resolve(answer ? answer(args as Args) : null);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event: string, handler: Handler) {
      const set = state.handlers.get(event) ?? new Set();
      set.add(handler);
      state.handlers.set(event, set);
      return () => set.delete(handler);
    },
  };
  return {
    state,
    emit: (event, payload) => state.handlers.get(event)?.forEach((h) => h(payload)),
    reset: () => {
      state.calls.length = 0;
      state.answers.clear();
      state.handlers.clear();
    },
  };
}
