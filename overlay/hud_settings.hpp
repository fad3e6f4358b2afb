#pragma once
// The game's HUD settings, condensed from its PersistedSettings.json: HUD and minimap scales,
// the minimap flip, and whether Tab toggles the scoreboard. The file is only ever read.
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/json.hpp"

namespace halvo::overlay {

// Null when the text is not JSON; else an object with the members the text gives.
common::json hud_settings_from_text(std::string_view text);
// Null when there is no install folder or its Config/PersistedSettings.json cannot be read.
common::json read_hud_settings(const std::optional<std::filesystem::path>& league_folder);
// The same from the League install folder that is found now.
common::json read_hud_settings();

// The game's own default HUD scale.
inline constexpr double kDefaultHudScale = 0.3;

// The HUD scale for the scoreboard's screen check: `globalScale` when it is a number, else 0.3.
double hud_scale_from(const common::json& settings);

}  // namespace halvo::overlay
