// A recording that cuts its clips from its whole file (the built-in engine's), killed mid-game:
// the next start finishes it from what the recording wrote down as it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/library/description_files.hpp"
#include "record/library/late_cuts.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/recording_end.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/full_disk.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::record {

using namespace state;
using namespace clips;
using namespace library;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kId = "HALVO_2026-03-01_21-05-09";

class KilledBuiltinRecording : public ::testing::Test {
protected:
    KilledBuiltinRecording() : app(shell::HeadlessOptions{}) {
        app.states().manage(std::make_shared<RecordControl>());
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(logs.path());
        fs::create_directories(folder());
    }
    ~KilledBuiltinRecording() override {
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }

    fs::path folder() const { return dir.path() / "videos"; }
    fs::path whole() const { return folder() / (kId + ".mp4"); }
    fs::path clip(int n) const { return folder() / fmt::format("{}_clip{:02}.mp4", kId, n); }
    fs::path summary() const { return folder() / (kId + std::string(kSummarySuffix)); }
    RecordControl& control() { return app.states().expect<RecordControl>(); }

    // A mark as the recorder thread takes it: at clock `t`, with its game time.
    struct Mark {
        EventKind kind = EventKind::kill;
        double t = 0.0;
    };
    // 60 s into the game, as the recorder thread keeps it: the engine writing its whole file, the
    // live summary written, each mark written down by the pass that saw it, at its own moment
    // on the recording clock.
    ActiveRecording recording(bool keep_full, const std::vector<Mark>& marks, double after = 3.0) {
        ActiveRecording rec;
        rec.engine = EngineKind::builtin;
        rec.has_file = true;
        rec.id = kId;
        rec.folder = folder();
        rec.file = whole();
        rec.mode = "CLASSIC";
        rec.champion = "Ahri";
        rec.keep_full = keep_full;
        rec.after = after;
        rec.started_at = 1'772'395'509'000;
        const auto clock_at = [&](double t) {
            rec.start->set(std::chrono::steady_clock::now() -
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(t)));
        };
        clock_at(0.0);
        fs::copy_file(testkit::make_video(dir.path(), 60), whole());
        write_game_summary(rec, true);
        write_down_whole_file_windows(control(), rec);
        for (const auto& m : marks) {
            clock_at(m.t);
            rec.marks.push_back(RecordedMark{EventMark{m.kind, 600.0 + m.t}, m.t});
            rec.last_seen = m.t;
            write_down_whole_file_windows(control(), rec);
        }
        clock_at(60.0);
        return rec;
    }

    // The next start, a while after the kill: no file is being written any more.
    void next_start() {
        for (const auto& e : fs::directory_iterator(folder()))
            fs::last_write_time(e.path(), fs::last_write_time(e.path()) - 20s);
        auto plan = plan_late_cuts(folder(), control().busy, 0);
        EXPECT_EQ(plan.work.size(), 1u);
        start_late_cuts(app, folder(), std::move(plan.work), std::nullopt);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!control().busy.sessions().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(control().busy.sessions().empty());
    }
    bool has_log(std::string_view message) const {
        const auto text = testkit::read_file(logs.path() / "halvo.log");
        return text.find("2026-03-01 21:05:09 [INFO] " + std::string(message) + "\n") != std::string::npos;
    }

    testkit::TempDir dir, logs;
    shell::HeadlessApp app;
};

// Marks written down as they came, then the program killed at 60 s: each clip is cut whole, its
// "after" part included, from the whole file, which stays, described as the whole game, only
// where the player keeps it.
TEST_F(KilledBuiltinRecording, ItsClipsAreCutWholeAndItsWholeFileKeptOnlyWhereThePlayerKeepsIt) {
    struct Case {
        const char* what;
        bool keep_full;
        std::vector<Mark> marks;
        double after;
        std::vector<double> lengths;  // of each clip, in order
        std::string_view whole_outcome;
    };
    const Case cases[] = {
        {"highlights, two kills", false, {{EventKind::kill, 20.0}, {EventKind::kill, 40.0}}, 3.0, {11.0, 11.0},
         late_cuts_text::kWholeRemoved},
        {"whole game kept, two kills", true, {{EventKind::kill, 20.0}, {EventKind::kill, 40.0}}, 3.0, {11.0, 11.0},
         late_cuts_text::kWholeDescribed},
        {"highlights, 10 s after a kill", false, {{EventKind::kill, 30.0}}, 10.0, {18.0}, late_cuts_text::kWholeRemoved},
        {"the player's shortcut, 30 s before and 1 s after", false, {{EventKind::manual, 45.0}}, 3.0, {31.0},
         late_cuts_text::kWholeRemoved},
        {"a kill in the first second", false, {{EventKind::kill, 1.0}}, 3.0, {4.0}, late_cuts_text::kWholeRemoved},
        {"highlights, nothing marked yet", false, {}, 3.0, {}, late_cuts_text::kWholeRemoved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        auto rec = recording(c.keep_full, c.marks, c.after);
        // Killed: nothing of the run goes on, and what it wrote stays as it is.
        ASSERT_TRUE(fs::exists(pending_cuts_path(folder(), kId)));

        next_start();
        for (std::size_t n = 1; n <= 3; ++n) {
            if (n > c.lengths.size()) {
                EXPECT_FALSE(fs::exists(clip(static_cast<int>(n))));
                continue;
            }
            const auto meta = read_meta(clip(static_cast<int>(n)));
            ASSERT_TRUE(meta) << n;
            EXPECT_EQ(meta->kind, "clip");
            ASSERT_EQ(meta->events.size(), 1u);
            EXPECT_EQ(meta->events[0].gameTime, 600.0 + c.marks[n - 1].t);
            EXPECT_NEAR(std::get<VideoProbe>(probe_video(clip(static_cast<int>(n)))).duration, c.lengths[n - 1], 0.5) << n;
        }
        EXPECT_EQ(fs::exists(whole()), c.keep_full);
        if (c.keep_full) {
            const auto meta = read_meta(whole());
            ASSERT_TRUE(meta);
            EXPECT_EQ(meta->kind, "full");
        }
        const auto closed = parse_game_summary(testkit::read_file(summary()));
        ASSERT_TRUE(closed);
        EXPECT_FALSE(closed->live);
        EXPECT_FALSE(fs::exists(pending_cuts_path(folder(), kId)));
        EXPECT_TRUE(has_log(fmt::format(fmt::runtime(late_cuts_text::kFinished), kId, c.lengths.size(), 0, c.whole_outcome)));
    }
}

// The disk full at the next start (a file size limit with its signal ignored makes the writes
// fail as on a full disk): no clip can be cut, and nothing is lost. The record and the whole file
// stay as they were for the start after, which cuts both clips once there is room and finishes
// the whole file as the player asked.
TEST_F(KilledBuiltinRecording, AFullDiskAtTheNextStartLeavesTheWorkToTheStartAfter) {
    for (const bool keep_full : {false, true}) {
        SCOPED_TRACE(keep_full ? "whole game kept" : "highlights");
        fs::remove_all(folder());
        fs::create_directories(folder());
        auto rec = recording(keep_full, {{EventKind::kill, 20.0}, {EventKind::kill, 40.0}});
        for (const auto& e : fs::directory_iterator(folder()))
            fs::last_write_time(e.path(), fs::last_write_time(e.path()) - 20s);
        const auto whole_before = testkit::read_file(whole());
        ASSERT_TRUE(testkit::on_a_full_disk(16 << 10, [&] {
            auto plan = plan_late_cuts(folder(), control().busy, 0);
            for (auto& work : plan.work) finish_late_work(app, folder(), std::move(work), std::nullopt);
            return true;
        }));
        EXPECT_FALSE(fs::exists(clip(1)));
        EXPECT_FALSE(fs::exists(clip(2)));
        EXPECT_TRUE(fs::exists(pending_cuts_path(folder(), kId)));
        EXPECT_TRUE(testkit::read_file(whole()) == whole_before) << "the whole file changed";
        EXPECT_FALSE(read_meta(whole()));
        EXPECT_TRUE(has_log(fmt::format(fmt::runtime(late_cuts_text::kLeftForNextStart), kId, 0, 0, 2)));

        next_start();
        for (int n = 1; n <= 2; ++n) {
            ASSERT_TRUE(read_meta(clip(n))) << n;
            EXPECT_NEAR(std::get<VideoProbe>(probe_video(clip(n))).duration, 11.0, 0.5) << n;
        }
        EXPECT_EQ(fs::exists(whole()), keep_full);
        EXPECT_FALSE(fs::exists(pending_cuts_path(folder(), kId)));
        EXPECT_TRUE(has_log(fmt::format(fmt::runtime(late_cuts_text::kFinished), kId, 2, 0,
                                        keep_full ? late_cuts_text::kWholeDescribed : late_cuts_text::kWholeRemoved)));
    }
}

}  // namespace

}  // namespace halvo::record
