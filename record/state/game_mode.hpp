#pragma once
// Which switch of the `modes` setting a game's mode text falls under.
#include <string_view>

#include "record/state/record_control.hpp"

namespace halvo::record::state {

enum class ModeSwitch { rift, aram, arena, other };

// "CLASSIC" and "SWIFTPLAY" are the rift, "ARAM" is aram, "CHERRY" is arena; anything else,
// the empty text included, is other.
ModeSwitch mode_switch(std::string_view game_mode);

// Whether the settings record games of this mode automatically.
bool mode_wanted(const Modes& modes, std::string_view game_mode);

}  // namespace halvo::record::state
