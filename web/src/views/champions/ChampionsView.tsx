import { useState } from "react";
import type { ChampionsProps } from "../../main/view-props";
import { ChampionPage } from "./ChampionPage";
import { DEFAULT_RANK_GROUP } from "./tier-data";
import { TierList } from "./TierList";

/** The tier list, or the page of the open champion; the rank group stays across both. */
export function ChampionsView({ champions, open, setOpen }: ChampionsProps) {
  const [rank, setRank] = useState<string>(DEFAULT_RANK_GROUP);
  return open ? (
    <ChampionPage champions={champions} open={open} setOpen={setOpen} rank={rank} />
  ) : (
    <TierList champions={champions} rank={rank} setRank={setRank} open={setOpen} />
  );
}
