import { Construction } from "lucide-react";
import { EmptyState } from "../../shared/components/layout";
import { textOf, useLang } from "../../shared/texts";
import type { LiveProps } from "../../main/view-props";
import { T } from "../../main/texts";
import { ChampSelectView } from "../champ-select/ChampSelectView";

/** The live tab: champion select while it runs; the live game joins it later. */
export function LiveView(props: LiveProps) {
  const lang = useLang();
  if (props.stage === "select") {
    return (
      <div data-slot="live">
        <ChampSelectView player={props.player} profile={props.profile} matches={props.matches} champions={props.champions} runeImport={props.runeImport} />
      </div>
    );
  }
  return (
    <div data-slot="live">
      <EmptyState icon={<Construction className="size-6" />} title={textOf(T.notBuilt, lang)} className="py-16" />
    </div>
  );
}
