/*
 * Sorts a game's mode text into one of four switches by exact, case-sensitive match, then reads
 * that switch's flag from the settings; "aram" in small letters therefore counts as other.
 */
#include "record/state/game_mode.hpp"

namespace halvo::record::state {

ModeSwitch mode_switch(std::string_view game_mode) {
    if (game_mode == "CLASSIC" || game_mode == "SWIFTPLAY") return ModeSwitch::rift;
    if (game_mode == "ARAM") return ModeSwitch::aram;
    if (game_mode == "CHERRY") return ModeSwitch::arena;
    return ModeSwitch::other;
}

bool mode_wanted(const Modes& modes, std::string_view game_mode) {
    switch (mode_switch(game_mode)) {
        case ModeSwitch::rift: return modes.rift;
        case ModeSwitch::aram: return modes.aram;
        case ModeSwitch::arena: return modes.arena;
        case ModeSwitch::other: return modes.other;
    }
    return modes.other;
}

}  // namespace halvo::record::state
