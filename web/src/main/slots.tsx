// One entry per view, settings section and root piece that is filled in on
// its own. Replacing an entry is a one-line change:
//   export { HomeView } from "./home/HomeView";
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
export { OverlaysSection } from "./settings/overlays/OverlaySettingsView";
export { RecordSection } from "../views/record-settings/RecordSettingsView";
/** The update card; the diagnostic card under it is built with the frame. */
export { UpdatesCard } from "../views/updates/UpdatesCard";

// ---- pieces of the root ----
export { AccountChoice } from "../views/welcome/AccountChoice";
export { WelcomeScreen } from "../views/welcome/WelcomeScreen";
export { SearchPalette } from "../views/search/SearchPalette";
export { UpdateBanner } from "../views/updates/UpdateBanner";
export { UpdateButton } from "../views/updates/UpdateButton";
