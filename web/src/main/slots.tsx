// One entry per view, settings section and root piece that is filled in on
// its own. Until its component exists, an entry shows a plain notice: never
// made-up content. Replacing an entry is a one-line change:
//   export { HomeView } from "./home/HomeView";
import type { ComponentType } from "react";
import { Construction } from "lucide-react";
import { EmptyState } from "../shared/components/layout";
import { textOf, useLang } from "../shared/texts";
import { T } from "./texts";
import type {
  SettingsSectionProps,
} from "./view-props";

function notBuilt<P>(slot: string): ComponentType<P> {
  function NotBuilt() {
    const lang = useLang();
    return <EmptyState icon={<Construction className="size-6" />} title={textOf(T.notBuilt, lang)} className="py-16" />;
  }
  NotBuilt.displayName = `NotBuilt(${slot})`;
  // The notice names its slot for the tests and for whoever fills it.
  return function Slot() {
    return (
      <div data-slot={slot}>
        <NotBuilt />
      </div>
    );
  };
}

// ---- views ----
export { HomeView } from "../views/home/HomeView";
export { ProfileView } from "../views/profile/ProfileView";
export { LiveView } from "../views/live/LiveView";
export { ReviewView } from "../views/review/ReviewView";
export { ChampionsView } from "../views/champions/ChampionsView";
export { MatchupsView } from "../views/matchups/MatchupsView";
export { ClipsView } from "../views/clips/ClipsView";

// ---- settings sections (general and data are built with the frame) ----
export { InGameSection } from "./settings/InGameSection";
export const OverlaysSection = notBuilt<SettingsSectionProps>("settings-overlays");
export { RecordSection } from "../views/record-settings/RecordSettingsView";
/** The update card; the diagnostic card under it is built with the frame. */
export { UpdatesCard } from "../views/updates/UpdatesCard";

// ---- pieces of the root ----
export { AccountChoice } from "../views/welcome/AccountChoice";
export { WelcomeScreen } from "../views/welcome/WelcomeScreen";
export { SearchPalette } from "../views/search/SearchPalette";
export { UpdateBanner } from "../views/updates/UpdateBanner";
export { UpdateButton } from "../views/updates/UpdateButton";
