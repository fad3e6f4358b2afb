import type { ReactNode } from "react";
import { Art, ProfileIcon, RankEmblem } from "../../shared/components/Picture";
import { splashImage } from "../../shared/images";
import type { PlayerProfile } from "../../shared/match-list";
import type { PlayerRef } from "../../shared/storage";
import { fill, textOf, translateRank, translateText, useLang } from "../../shared/texts";
import { T } from "./texts";

interface ProfileHeaderProps {
  player: PlayerRef;
  profile: PlayerProfile | null;
  splash: string | null;
  actions?: ReactNode;
}

/** Who the player is: splash of a favourite champion, icon, Riot ID, level and ranked standings. */
export function ProfileHeader({ player, profile, splash, actions }: ProfileHeaderProps) {
  const lang = useLang();
  const [riotName, riotTag] = player.riotId.split("#");
  const name = profile?.name || riotName;
  const tag = profile ? profile.tag : (riotTag ?? "");
  return (
    <section className="panel relative overflow-hidden" data-profile-header>
      {splash && (
        <Art src={splashImage(splash)} className="absolute inset-0 size-full object-cover object-[50%_20%] opacity-35" />
      )}
      <div className="absolute inset-0 bg-gradient-to-r from-surface via-surface/85 to-surface/40" />
      <div className="relative flex flex-wrap items-center gap-5 p-5">
        {profile?.icon != null && <ProfileIcon icon={profile.icon} className="size-16 ring-2 ring-border-strong" />}
        <div className="min-w-0">
          <h2 className="truncate text-2xl">
            {name}
            {tag && <span className="text-muted-foreground"> #{tag}</span>}
          </h2>
          <p className="mt-1 text-sm text-muted-foreground">
            {profile && profile.level > 0 && <>{fill(textOf(T.level, lang), profile.level)} · </>}
            {player.region.toUpperCase()}
          </p>
        </div>
        <div className="flex flex-wrap gap-3">
          {profile?.queues.map((q, i) => (
            <div key={q.type || i} className="flex items-center gap-2 rounded-lg bg-surface-2/80 px-3 py-2" data-queue={q.type}>
              <RankEmblem rank={q.rankLabel} className="size-10" />
              <div className="text-sm">
                <p className="font-semibold">
                  {translateRank(q.rankLabel, lang)}
                  <span className="num text-muted-foreground">
                    {" "}
                    {q.lp}
                    {textOf(T.lp, lang)}
                  </span>
                </p>
                <p className="text-xs text-muted-foreground">{fill(textOf(T.queueRecord, lang), translateText(q.label, lang), q.wins, q.losses)}</p>
              </div>
            </div>
          ))}
        </div>
        {actions && <div className="ml-auto flex items-center gap-2">{actions}</div>}
      </div>
    </section>
  );
}
