// The state the native side sends a window only when it changes: a page that
// starts listening (at its start, after a reload) would miss a change sent
// just before and show nothing until the next one. It listens, then asks for
// the state last sent; an event that arrives before the answer is newer, and
// the answer is then dropped.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";

type Unlisten = () => void;

export function useSentState<T>(
  initial: T,
  listen: (handler: (state: T) => void) => Unlisten,
  ask: () => Promise<T | null>,
): [T, Dispatch<SetStateAction<T>>] {
  const [state, setState] = useState<T>(initial);
  useEffect(() => {
    let heard = false;
    let live = true;
    const stop = listen((s) => {
      heard = true;
      setState({ ...s });
    });
    ask().then(
      (s) => {
        if (live && !heard && s !== null && typeof s === "object") setState({ ...s });
      },
      () => {},
    );
    return () => {
      live = false;
      stop();
    };
  }, [listen, ask]);
  return [state, setState];
}
