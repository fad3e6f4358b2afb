import { useEffect, useState } from "react";

/**
 * The page's viewport, followed through `resize`. The size is read again once the listener is in
 * place: the native side may resize the window between the first render and the effect, and that
 * `resize` is heard by nobody; over a fullscreen game no other one comes, and the page would stay
 * laid out at the old size.
 */
export function useWindowSize(): { width: number; height: number } {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const onResize = () =>
      setSize((old) =>
        old.width === window.innerWidth && old.height === window.innerHeight ? old : { width: window.innerWidth, height: window.innerHeight },
      );
    window.addEventListener("resize", onResize);
    onResize();
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return size;
}
