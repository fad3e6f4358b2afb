#pragma once
// Runs the sidecar client against the stand-in sidecar (tests/fake_obs): the scenario goes into
// the environment, which the client's child inherits; the stand-in records every line it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/sidecar/sidecar_client.hpp"
#include "record/state/active_recording.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::testkit {

using namespace std::chrono_literals;

class FakeSidecarTest : public ::testing::Test {
protected:
    FakeSidecarTest();
    ~FakeSidecarTest() override;

    // HALVO_FAKE_OBS_SCENARIO and further HALVO_FAKE_OBS_* variables ("SAVED", "copy").
    void use(const std::string& scenario, const std::vector<std::pair<std::string, std::string>>& more = {});
    static std::filesystem::path program();
    std::filesystem::path videos() const { return dir.path() / "videos"; }
    // Records into videos(): the whole file HALVO_2026-03-01_21-05-09.mp4 and/or the replay buffer.
    record::sidecar::SidecarStartPlan plan(bool keep_full = true, bool replay = true, bool monitor = false) const;
    // Waits short enough that a failing case ends quickly, long enough for a busy machine.
    static record::sidecar::SidecarDeadlines quick();
    record::sidecar::SidecarSession start_ok(const record::sidecar::SidecarStartPlan& plan);
    // A recording of game HALVO_2026-03-01_21-05-09 into videos() on that sidecar, with its replay
    // buffer and, with keep_full, its whole file; its clock runs from the sidecar's start.
    record::state::ActiveRecording replay_recording(record::sidecar::SidecarSession session, bool keep_full) const;

    // The lines the stand-in read, in order.
    std::vector<std::string> received() const;
    std::vector<std::string> log_lines() const;
    bool has_log(std::string_view level, std::string_view message) const;
    // Waits (generously) until the log holds that line; the readers log from their own threads.
    bool wait_log(std::string_view level, std::string_view message, std::chrono::milliseconds timeout = 20s) const;

    TempDir dir;
    TempDir logs;
};

// True when no child of this process is left, running or unreaped.
bool no_child_left();

}  // namespace halvo::testkit
