import { Radio } from "lucide-react";
import { EmptyState, ViewHeader } from "../../shared/components/layout";
import { inDesktop } from "../../shared/native";
import { textOf, useLang } from "../../shared/texts";
import type { LiveProps } from "../../main/view-props";
import { ChampSelectView } from "../champ-select/ChampSelectView";
import { GameView } from "./GameView";
import { L } from "./texts";

/** The live tab: champion select while it runs, then the game in progress, else a notice. */
export function LiveView(props: LiveProps) {
  const lang = useLang();
  if (props.stage === "select") {
    return (
      <div data-slot="live">
        <ChampSelectView player={props.player} profile={props.profile} matches={props.matches} champions={props.champions} runeImport={props.runeImport} />
      </div>
    );
  }
  if (props.stage === "game") {
    return (
      <div data-slot="live">
        <GameView player={props.player} profile={props.profile} champions={props.champions} openOverlays={props.openOverlays} />
      </div>
    );
  }
  const [title, text] = props.awaitingReview ? [L.gameOver, L.gameOverText] : [L.noGame, inDesktop ? L.noGameText : L.outsideApp];
  return (
    <div data-slot="live" className="mx-auto max-w-6xl px-6 py-6">
      <ViewHeader title={textOf(L.title, lang)} />
      <EmptyState icon={<Radio className="size-6" />} title={textOf(title, lang)} text={textOf(text, lang)} className="py-16" />
    </div>
  );
}
