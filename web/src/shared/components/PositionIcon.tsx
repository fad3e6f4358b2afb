import type { ReactNode } from "react";
import type { Position } from "../game-data";

// Drawn in the current text colour on a 16-unit grid: the map's corner for the
// side lanes, its diagonal for mid, a leaf for the jungle, a shield for support.
const SHAPES: Record<Position | "all", ReactNode> = {
  top: (
    <>
      <path d="M2 2h10l-3 3H5v4l-3 3z" />
      <rect x="7" y="7" width="4" height="4" opacity="0.5" />
    </>
  ),
  jungle: <path d="M8 1c3 3 5 6 3 10-1 2-2 3-3 4-1-1-2-2-3-4C3 7 5 4 8 1zm0 4c-1 2-1 4 0 7 1-3 1-5 0-7z" />,
  mid: (
    <>
      <path d="M11 2h3v3L5 14H2v-3z" />
      <path d="M2 2h5L2 7zM14 14H9l5-5z" opacity="0.5" />
    </>
  ),
  adc: (
    <>
      <path d="M14 14H4l3-3h4V7l3-3z" />
      <rect x="5" y="5" width="4" height="4" opacity="0.5" />
    </>
  ),
  support: <path d="M8 1l6 2v4c0 4-3 7-6 8-3-1-6-4-6-8V3zm0 3L5 5v2c0 2 1 4 3 5 2-1 3-3 3-5V5z" />,
  all: (
    <>
      <rect x="2" y="2" width="5" height="5" rx="1" />
      <rect x="9" y="2" width="5" height="5" rx="1" />
      <rect x="2" y="9" width="5" height="5" rx="1" />
      <rect x="9" y="9" width="5" height="5" rx="1" />
    </>
  ),
};

/** A small monochrome icon of a position, or of "all" positions. */
export function PositionIcon({ position, className = "size-4", title }: { position: Position | "all"; className?: string; title?: string }) {
  return (
    <svg viewBox="0 0 16 16" fill="currentColor" className={className} aria-hidden={title ? undefined : true} role={title ? "img" : undefined} data-position={position}>
      {title && <title>{title}</title>}
      {SHAPES[position]}
    </svg>
  );
}
