#pragma once
// The start plan that the tests and benches hand a sidecar (the real halvo-obs or its stand-in):
// the game window as Wine names it, on a 1920×1080 screen recorded at 1280×720 and 30 pictures/s,
// the whole recording FOLDER/ID.mp4 beside a replay buffer in FOLDER, no sound. Each caller
// changes what its case is about. Header only: the kit does not link the program's code.
#include <filesystem>
#include <string>

#include "record/sidecar/sidecar_client.hpp"

namespace halvo::testkit {

inline record::sidecar::SidecarStartPlan game_window_plan(const std::filesystem::path& folder, const std::string& id) {
    record::sidecar::SidecarStartPlan plan;
    plan.output_path = folder / (id + ".mp4");
    plan.replay_dir = folder;
    plan.keep_full = true;
    plan.window_spec = record::sidecar::escape_window_part("League of Legends (TM) Client") +
                       ":League of Legends.exe:League of Legends.exe";
    plan.base_width = 1920;
    plan.base_height = 1080;
    plan.width = 1280;
    plan.height = 720;
    plan.fps = 30;
    plan.bitrate = 6'000'000;
    plan.audio = record::sidecar::SidecarAudio::none;
    return plan;
}

// The build's real sidecar.
inline std::filesystem::path real_sidecar_program() {
    return std::filesystem::path(HALVO_BINARY_DIR) / "obs/bin/64bit/halvo-obs";
}

}  // namespace halvo::testkit
