#pragma once
// The overlay commands of the pages: `overlay_preview`, `hud_settings` and the `set_overlay_*` family.
#include "core/dispatcher.hpp"

namespace halvo::overlay {

// Previews last at most this long, whatever the page asks.
inline constexpr std::uint64_t kPreviewMaxSeconds = 30;

void register_overlay_commands(core::Dispatcher& d);

}  // namespace halvo::overlay
