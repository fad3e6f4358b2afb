import { useState, type ImgHTMLAttributes, type ReactNode } from "react";
import { cn } from "../cn";
import { championIconPath, itemImage, profileIconImage, rankCrestPath } from "../images";

interface PictureProps {
  src: string;
  alt: string;
  className?: string;
  fallback?: string;
}

/** An image that turns into a small text badge, for good, when it fails to load. */
export function Picture({ src, alt, className, fallback = "?" }: PictureProps) {
  const [failed, setFailed] = useState(false);
  if (failed) {
    return (
      <span
        title={alt}
        className={cn(
          "inline-flex items-center justify-center bg-surface-3 text-[10px] font-semibold uppercase text-muted-foreground",
          className,
        )}
      >
        {fallback}
      </span>
    );
  }
  return (
    <img
      src={src}
      alt={alt}
      title={alt}
      loading="lazy"
      draggable={false}
      onError={() => setFailed(true)}
      className={className}
    />
  );
}

/**
 * A picture that is left out when it cannot be had (or replaced by the view's
 * own `placeholder`): the engine's broken-picture square never shows.
 */
export function Art({ placeholder = null, ...img }: ImgHTMLAttributes<HTMLImageElement> & { placeholder?: ReactNode }) {
  const [failed, setFailed] = useState<string | undefined>(undefined);
  // A new address gets its own chance.
  if (failed !== undefined && failed === img.src) return <>{placeholder}</>;
  return <img alt="" draggable={false} {...img} onError={() => setFailed(img.src)} />;
}

export function ChampionIcon({ id, name, className }: { id?: string | null; name?: string; className?: string }) {
  if (!id) return <span className={cn("inline-block rounded-md bg-surface-2", className)} />;
  return (
    <Picture
      src={championIconPath(id)}
      alt={name || id}
      fallback={id.slice(0, 2)}
      className={cn("rounded-md", className)}
    />
  );
}

export function ItemIcon({ item, className }: { item?: number | null; className?: string }) {
  if (!item || item <= 0) return <span className={cn("inline-block rounded bg-surface-2", className)} />;
  const empty = <span className={cn("inline-block rounded bg-surface-2", className)} />;
  return <Art src={itemImage(item)} loading="lazy" className={cn("rounded", className)} placeholder={empty} />;
}

export function ProfileIcon({ icon, className }: { icon: number; className?: string }) {
  return <Picture src={profileIconImage(icon)} alt="" className={cn("rounded-full", className)} />;
}

export function RankEmblem({ rank, className }: { rank?: string | null; className?: string }) {
  const src = rankCrestPath(rank);
  return (
    <span className={cn("inline-flex items-center justify-center", className)}>
      {src && <Art src={src} alt={rank ?? ""} className="max-h-full max-w-full object-contain" />}
    </span>
  );
}
