// The videos behind the Riot ID form: played once each, one after the other,
// muted; the last one rests on its last picture. After as many failures as
// videos, none is shown and the still picture remains.
import { useState } from "react";
import { useSiteRequest } from "../../shared/site";
import { useLang } from "../../shared/texts";
import { videosOf } from "./welcome-logic";

const EMPTY_QUERY = {};
const HOUR_MS = 3_600_000;

export function WelcomeVideos() {
  const lang = useLang();
  const { data } = useSiteRequest("/api/app/ouverture", EMPTY_QUERY, lang, HOUR_MS);
  const videos = videosOf(data);
  const [index, setIndex] = useState(0);
  const [errors, setErrors] = useState(0);
  if (errors >= videos.length) return null;
  if (index >= videos.length) return null;
  const src = videos[index];
  const last = index === videos.length - 1;
  const next = () => setIndex((i) => i + 1);
  return (
    <video
      key={`${index}|${src}`}
      src={src}
      autoPlay
      muted
      playsInline
      onEnded={() => {
        if (!last) next();
      }}
      onError={() => {
        setErrors((n) => n + 1);
        next();
      }}
      className="absolute inset-0 size-full object-cover"
      data-welcome-video={src}
    />
  );
}
