#pragma once
// The start of a recording: folder, identifier, what is captured and at which size, the encoding
// values, the engine (the sidecar when chosen and it starts, the built-in engine otherwise), the
// start report, and the recorder's record of the recording.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "platform/game_window.hpp"
#include "platform/monitors.hpp"
#include "platform/window_details.hpp"
#include "record/clips/clip_windows.hpp"
#include "record/clips/live_events.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/record_control.hpp"

namespace halvo::shell {
class App;
}

namespace halvo::record {

namespace start_text {
inline constexpr std::string_view kNoFolder = "dossier des vidéos introuvable";
inline constexpr std::string_view kWarn = "enregistrement : {}";
inline constexpr std::string_view kNoSidecar = "moteur libobs introuvable : moteur Windows";
inline constexpr std::string_view kSidecarFailed = "libobs en échec ({}) : moteur Windows";
inline constexpr std::string_view kStarted = "enregistrement lancé ({}, {}) : {}x{}, {} images/s";
inline constexpr std::string_view kManual = "à la main";
inline constexpr std::string_view kAutomatic = "début de partie";
}  // namespace start_text

inline constexpr std::string_view kIdPrefix = "HALVO_";
// Within this distance on each side, a game covers its monitor.
inline constexpr std::int32_t kMonitorSlack = 2;

// What is captured and at which size.
struct CaptureGeometry {
    bool captures_window = true;
    std::optional<platform::MonitorInfo> monitor;  // the captured monitor
    std::uint32_t width = 2;  // output size, even
    std::uint32_t height = 2;
    std::uint32_t base_width = 2;  // captured picture, not rounded
    std::uint32_t base_height = 2;
    bool operator==(const CaptureGeometry&) const = default;
};

// Only the "screen" method compares the game's client area with its monitor.
CaptureGeometry capture_geometry(std::string_view method, const platform::GameWindow& game,
                                 const platform::WindowDetails& details,
                                 const std::optional<platform::MonitorInfo>& monitor);

std::uint32_t recording_fps(std::uint32_t fps_setting);
// Bits per second for the output size, the quality setting and the fps setting.
std::uint32_t recording_bitrate(std::uint32_t width, std::uint32_t height, std::string_view quality,
                                std::uint32_t fps_setting);
// The free space a start asks for before either engine starts, for that output size and the
// settings' quality and fps.
std::uint64_t start_disk_margin(std::uint32_t width, std::uint32_t height, const state::Settings& settings);
// The replay buffer's length for the manual highlight's seconds: the longest highlight and a margin.
constexpr std::uint32_t replay_seconds(std::uint32_t hotkey_seconds) {
    return std::clamp<std::uint32_t>(hotkey_seconds, 29, 120) + 11;
}
inline constexpr std::uint32_t kLongestReplaySeconds = replay_seconds(std::numeric_limits<std::uint32_t>::max());
std::uint32_t replay_max_mb(std::uint32_t bitrate, std::uint32_t replay_seconds);
// The clip margins of the settings, clamped.
clips::ClipMargins clamped_margins(const state::Settings& settings);

// "HALVO_" and the log's timestamp, spaces as "_", ":" as "-", anything else unsafe dropped.
std::string recording_id(std::string_view timestamp);
// base, else base-2, base-3, …: the first that `taken` refuses, at most 80 characters.
std::string unique_recording_id(const std::string& base, const std::function<bool(const std::string&)>& taken);
// Whether id is already used in folder (its video, description, game summary or a clip of it)
// or by a session whose work is in flight.
bool recording_id_taken(const std::filesystem::path& folder, const std::string& id, const state::BusyGames& busy);

// The sidecar program: HALVO_OBS_DIR's, then the resource folder's; the first that exists.
std::optional<std::filesystem::path> find_sidecar_program(const std::optional<std::string>& obs_dir,
                                                          const std::optional<std::filesystem::path>& resource_dir);

// The engine text: the label, or "{reason} ({label})" after a fall-back.
std::string engine_text(std::string_view reason, std::string_view label);

// "title:class:executable" of the game window, each part escaped.
std::string game_window_spec(const common::WindowNames& names, std::string_view executable);

// The folder of the running halvo-desktop, where the sidecar's copy is laid out; tests replace it
// (nullopt: no resource folder).
std::optional<std::filesystem::path> resource_folder();
void set_resource_folder_for_tests(std::optional<std::optional<std::filesystem::path>> folder);

struct ContinuedGame;

// Starts a recording of game; none after the failure went to the log and the status. With
// `continued`, the engine of the game's last recording ended on its own: this one takes the game
// over, its whole file named apart.
std::optional<state::ActiveRecording> start_recording(shell::App& app, const platform::GameWindow& game,
                                                      const state::Settings& settings, bool manual,
                                                      const clips::LiveDocument* document,
                                                      const ContinuedGame* continued = nullptr);

}  // namespace halvo::record
