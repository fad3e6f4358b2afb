#pragma once
// The game's picture as a libobs source of our own, fed by the platform capture the built-in
// engine uses: the game window's own pixels, or its monitor with the game's pixels in place, so
// our overlays and windows stay out of the recording as they do with the built-in engine.
#include <cstdint>
#include <string>

#include "sidecar/obs_api.hpp"
#include "sidecar/recording.hpp"

namespace halvo::sidecar {

inline constexpr const char* kGamePictureId = "halvo_game_picture";

// What the source captures, as its libobs settings say.
struct PictureTarget {
    enum class Kind { window, monitor };
    Kind kind = Kind::window;
    std::string window;   // the game's window selector ("" for a monitor without one)
    std::string monitor;  // monitor capture: the monitor's output name
    std::uint32_t fps = 30;
};

// The source's settings for a target, and back.
SettingsList picture_settings(const PictureTarget& target);
PictureTarget picture_target(obs_data_t* settings);

// Registers the source type with libobs (once per process).
void register_game_picture();

}  // namespace halvo::sidecar
