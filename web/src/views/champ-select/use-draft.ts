import { useCallback, useEffect, useState } from "react";
import { normaliseDraft, type DraftSnapshot } from "../../shared/draft";
import { champSelect } from "../../shared/native";

export const DRAFT_POLL_MS = 2_000;

export interface DraftPoll {
  draft: DraftSnapshot | null;
  locked: boolean;
  /** The refresh counter; 0 until "Refresh" is pressed. */
  counter: number;
  refresh: () => void;
}

/** The client's draft, asked at once and every 2 s; a failing call keeps what is shown. */
export function useDraftPoll(): DraftPoll {
  const [state, setState] = useState<{ draft: DraftSnapshot | null; locked: boolean }>({ draft: null, locked: false });
  const [counter, setCounter] = useState(0);

  useEffect(() => {
    let live = true;
    const ask = () => {
      champSelect().then(
        (raw) => live && setState({ draft: normaliseDraft(raw), locked: raw?.myPickLocked === true }),
        () => {},
      );
    };
    ask();
    const timer = setInterval(ask, DRAFT_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
    // A refresh asks again at once and starts the period afresh.
  }, [counter]);

  const refresh = useCallback(() => setCounter((n) => n + 1), []);
  return { ...state, counter, refresh };
}
