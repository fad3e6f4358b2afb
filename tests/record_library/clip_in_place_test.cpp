// A highlight clip's last step: its replay file goes only once the clip is in place, described and
// under its name, so that an ending in between leaves the file to cut the clip from again.
#include <gtest/gtest.h>

#include <memory>

#include <fmt/format.h>

#include "record/library/clip_finishing.hpp"
#include "record/library/description_files.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::record {

using namespace state;
using namespace library;

namespace {

namespace fs = std::filesystem;

TEST(ClipInPlace, TheReplayFileGoesOnlyOnceTheClipIsInPlace) {
    const std::string id = "HALVO_2026-03-01_21-05-09";
    testkit::TempDir dir;
    shell::HeadlessApp app(shell::HeadlessOptions{});
    app.states().manage(std::make_shared<RecordControl>());
    const auto folder = dir.path() / "videos";
    fs::create_directories(folder);
    const auto replay = folder / "HALVO_replay_2026-03-01_21-05-11.mp4";
    fs::copy_file(testkit::make_video(dir.path(), 40), replay);
    const auto clip = folder / (id + "_clip02.mp4");
    testkit::write_file(folder / (id + "_clip01.mp4"), "vidéo précédente");

    HighlightJob job;
    job.app = &app;
    job.clip_id = id + "_clip02";
    job.clip_path = clip;
    job.replay = std::make_shared<const ReplayFile>(replay);
    job.window = ClipWindow{{EventMark{EventKind::kill, 700.0}}, 70, 90, true};
    job.save_clock = 100;
    job.meta.kind = "clip";
    job.meta.session = id;
    job.meta.mode = "CLASSIC";
    // The clip it replaces goes once the new one is in place: what stands then is looked at.
    job.replaced = ClipInMaking{folder / (id + "_clip01.mp4"), {}};
    job.replaced->thread.signal();
    bool looked = false;
    ReplacedClipDeletion deletion;
    deletion.remove = [&](const fs::path& earlier) {
        looked = true;
        EXPECT_TRUE(fs::is_regular_file(clip)) << "the clip under its name";
        EXPECT_TRUE(read_meta(clip)) << "and described";
        EXPECT_TRUE(fs::exists(replay)) << "the replay file still there";
        return fs::remove(earlier);
    };
    finish_highlight_clip(std::move(job), deletion);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(fs::exists(replay)) << "gone once the clip is in place";
    EXPECT_FALSE(fs::exists(working_clip_path(clip)));
}

}  // namespace
}  // namespace halvo::record
