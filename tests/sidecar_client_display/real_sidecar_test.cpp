// The sidecar client with the real halvo-obs on the system's libobs, recording the private X
// server's screen in mode "both": a highlight saved from the replay buffer becomes a clip, and the
// stop leaves a whole file that ffprobe reads. Run under tests/kit/with-display --wm.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "core/log.hpp"
#include "record/library/description_files.hpp"
#include "record/sidecar/highlight_save.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/sidecar_plan.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::record {

using namespace state;
using namespace library;
using namespace sidecar;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kId = "HALVO_2026-03-01_21-05-09";

double seconds_of(const fs::path& file) {
    const auto out = testkit::run_capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                          file.string() + "'");
    return out ? std::atof(out->c_str()) : -1.0;
}

TEST(RealSidecar, RecordsSavesAHighlightAndStops) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under tests/kit/with-display";
    ::signal(SIGPIPE, SIG_IGN);
    testkit::TempDir dir;
    shell::HeadlessApp app(shell::HeadlessOptions{});
    app.states().manage(std::make_shared<RecordControl>());
    auto& control = app.states().expect<RecordControl>();
    core::reset_log_for_tests();
    core::init_log(dir.path() / "logs");

    auto plan = testkit::game_window_plan(dir.path() / "videos", kId);
    plan.monitor = "screen";
    plan.base_width = 1280;
    plan.base_height = 720;
    plan.width = 640;
    plan.height = 360;
    plan.bitrate = 2'500'000;
    plan.replay_seconds = 20;

    const auto program = testkit::real_sidecar_program();
    auto started = start_sidecar(program, plan);
    ASSERT_TRUE(std::holds_alternative<SidecarSession>(started)) << std::get<std::string>(started);

    ActiveRecording recording;
    recording.sidecar = std::make_shared<SidecarSession>(std::move(std::get<SidecarSession>(started)));
    recording.engine = EngineKind::sidecar;
    recording.has_file = recording.sidecar->has_file;
    recording.has_replay = recording.sidecar->has_replay;
    recording.start = recording.sidecar->status->started_at;
    recording.id = kId;
    recording.folder = plan.replay_dir.value();
    recording.mode = "CLASSIC";
    EXPECT_TRUE(recording.has_file && recording.has_replay);
    EXPECT_TRUE(recording.sidecar->label.starts_with("OBS ")) << recording.sidecar->label;

    // Four seconds of picture, then the highlight 1 … 3. The one bound on every wait below is
    // generous: a starved libobs and clip cutter took longer than a minute for the whole sequence.
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (recording_clock(recording).value_or(0) < 4.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    save_highlight(recording, app, ClipWindow{{EventMark{EventKind::manual, std::nullopt}}, 1.0, 3.0, false});
    settle_highlight_saves(recording, app);
    EXPECT_EQ(recording.clips_saved, 1u);
    while (control.busy.busy(kId) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);

    const auto clip = recording.folder / (kId + "_clip01.mp4");
    EXPECT_TRUE(fs::exists(clip)) << testkit::read_file(dir.path() / "logs/halvo.log");
    EXPECT_GT(seconds_of(clip), 1.0);
    EXPECT_TRUE(read_meta(clip));

    // Highlights saved close together (libobs folds saves asked less than about two seconds
    // apart into one file and one answer): three windows handed over 0 and 0.5 s apart each give
    // their clip.
    while (recording_clock(recording).value_or(0) < 9.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    save_highlight(recording, app, ClipWindow{{EventMark{EventKind::kill, std::nullopt}}, 4.0, 6.0, false});
    save_highlight(recording, app, ClipWindow{{EventMark{EventKind::kill, std::nullopt}}, 5.0, 7.0, false});
    const auto later = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < later) {
        take_highlight_answers(recording, app);
        std::this_thread::sleep_for(50ms);
    }
    save_highlight(recording, app, ClipWindow{{EventMark{EventKind::kill, std::nullopt}}, 6.0, 8.0, false});
    settle_highlight_saves(recording, app);
    EXPECT_EQ(recording.clips_saved, 4u) << testkit::read_file(dir.path() / "logs/halvo.log");
    while (control.busy.busy(kId) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    for (int n = 2; n <= 4; ++n) {
        const auto close = recording.folder / (kId + "_clip0" + std::to_string(n) + ".mp4");
        EXPECT_GT(seconds_of(close), 1.5) << close;
    }

    EXPECT_EQ(stop_sidecar(*recording.sidecar), std::nullopt) << testkit::read_file(dir.path() / "logs/halvo.log");
    EXPECT_FALSE(recording.sidecar->status->failed.load());
    EXPECT_EQ(recording.sidecar->child.exit_code(), 0);
    EXPECT_GT(seconds_of(plan.output_path), 3.0);
    // The replay file went with its clip.
    for (const auto& entry : fs::directory_iterator(recording.folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with("HALVO_replay_")) << entry.path();
    core::reset_log_for_tests();
}

}  // namespace
}  // namespace halvo::record
