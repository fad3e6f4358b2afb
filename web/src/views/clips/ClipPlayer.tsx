import { useEffect, useRef } from "react";
import { fileAddress, type LibraryItem } from "../../shared/native";

interface VideoProps {
  entry: LibraryItem;
  /** Where to go once the video knows its length; null to leave it. */
  seek: number | null;
  /** The position actually taken, from the wanted one and the video's length (NaN when unknown). */
  clamp: (seek: number, length: number) => number;
  /** Start playing after seeking. */
  play: boolean;
  autoPlay: boolean;
}

/** A local video that seeks once its metadata is loaded, at once when it already is. */
function Video({ entry, seek, clamp, play, autoPlay }: VideoProps) {
  const ref = useRef<HTMLVideoElement>(null);
  const clampRef = useRef(clamp);
  clampRef.current = clamp;
  useEffect(() => {
    const video = ref.current;
    if (!video || seek === null) return;
    const apply = () => {
      video.currentTime = clampRef.current(seek, video.duration);
      if (play) video.play().catch(() => {});
    };
    if (video.readyState >= HTMLMediaElement.HAVE_METADATA) {
      apply();
      return;
    }
    video.addEventListener("loadedmetadata", apply, { once: true });
    return () => video.removeEventListener("loadedmetadata", apply);
  }, [entry.path, seek, play]);
  return (
    <video
      ref={ref}
      key={entry.path}
      data-player={entry.id}
      src={fileAddress(entry.path)}
      controls
      autoPlay={autoPlay}
      preload="metadata"
      className="aspect-video max-h-[55vh] w-full rounded-lg bg-black object-contain"
    />
  );
}

const keepAsIs = (seek: number) => seek;

/** The clips view's player: plays the chosen entry, from the given position when there is one. */
export function ClipPlayer({ entry, seek, autoPlay }: { entry: LibraryItem; seek: number | null; autoPlay: boolean }) {
  return <Video entry={entry} seek={seek} clamp={keepAsIs} play autoPlay={autoPlay} />;
}

// Never past the video's last second; an unknown length counts as the start itself.
const withinVideo = (start: number, length: number) => Math.min(start, Math.max(0, (Number.isFinite(length) ? length : start) - 1));

/** The review's player, placed at `start` without playing. */
export function DeathPlayer({ entry, start }: { entry: LibraryItem; start: number }) {
  return <Video entry={entry} seek={start} clamp={withinVideo} play={false} autoPlay={false} />;
}
