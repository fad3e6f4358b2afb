// Where a cached site request stands, as the views tell it. The request hook
// ends a request that failed every try with no answer and no loading: views
// must then say so instead of waiting for ever.
import type { RequestState, SiteAnswer } from "../shared/site";

export type RequestStage =
  | { kind: "loading" }
  /** Every try failed: the site did not answer. */
  | { kind: "failed" }
  /** The site answered without data; its message, when it sent one. */
  | { kind: "refused"; message: string | null }
  | { kind: "ok"; answer: SiteAnswer };

export function requestStage(state: RequestState): RequestStage {
  const { data, loading } = state;
  if (data === null) return loading ? { kind: "loading" } : { kind: "failed" };
  if (data.status !== "ok") {
    return { kind: "refused", message: typeof data.message === "string" && data.message !== "" ? data.message : null };
  }
  return { kind: "ok", answer: data };
}
