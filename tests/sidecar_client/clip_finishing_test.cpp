#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/library/clip_finishing.hpp"
#include "record/library/library.hpp"
#include "record/library/pending_cuts.hpp"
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

TEST(ReplayCut, RecordingTimeInsideTheReplayFile) {
    struct Case {
        double duration, save_clock, start, end;
        ReplayCut expected;
    };
    const Case cases[] = {
        {40, 100, 70, 90, {10, 30}},
        {40, 100, 50, 65, {0, 5}},     // begins before the replay's first second
        {40, 100, 95, 105, {35, 40}},  // ends after the save
        {40, 100, 20, 40, {0, 0}},     // entirely before the replay
        {10, 5, 1, 4, {6, 9}},         // a replay longer than the recording so far
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replay_cut(c.duration, c.save_clock, ClipWindow{{}, c.start, c.end, false}), c.expected)
            << c.start << " … " << c.end;
    }
}

TEST(TrimsEnd, OnlyAWorthwhileTail) {
    const std::tuple<std::optional<double>, double, bool> cases[] = {
        {12.0, 15.0, true}, {0.8, 15.0, false}, {1.0, 15.0, true},   {14.7, 15.0, false},
        {14.6, 15.0, true}, {std::nullopt, 15.0, false}, {16.0, 15.0, false},
    };
    for (const auto& [last_seen, duration, trims] : cases)
        EXPECT_EQ(trims_end(last_seen, duration), trims) << last_seen.value_or(-1) << " of " << duration;
}

TEST(FinishingNames, PartAndFin) {
    EXPECT_EQ(working_clip_path("/v/HALVO_x_clip01.mp4"), fs::path("/v/HALVO_x_clip01.part"));
    EXPECT_EQ(trimmed_path("/v/HALVO_x.mp4"), fs::path("/v/HALVO_x.fin.mp4"));
}

class ClipFinishing : public ::testing::Test {
protected:
    ClipFinishing() : app(shell::HeadlessOptions{}) {
        app.states().manage(std::make_shared<RecordControl>());
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(logs.path());
        fs::create_directories(folder());
    }
    ~ClipFinishing() override {
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }
    fs::path folder() const { return dir.path() / "videos"; }
    fs::path clip(int n) const { return folder() / fmt::format("{}_clip{:02}.mp4", kId, n); }
    fs::path whole() const { return folder() / (kId + ".mp4"); }
    Meta meta(std::string kind) const {
        Meta m;
        m.kind = std::move(kind);
        m.session = kId;
        m.mode = "CLASSIC";
        m.startedAt = 1'772'395'509'000;
        return m;
    }
    // A copy of a generated video under name, in the videos folder.
    fs::path video(int seconds, const std::string& name) const {
        const auto target = folder() / name;
        fs::copy_file(testkit::make_video(dir.path(), seconds), target, fs::copy_options::overwrite_existing);
        return target;
    }
    // A video whose index points past its end: it cannot even be read.
    fs::path broken_video(int seconds, const std::string& name) const {
        const auto target = folder() / name;
        const auto command = fmt::format("ffmpeg -nostdin -v error -y -i '{}' -c copy -movflags +faststart '{}' 2>&1",
                                         testkit::make_video(dir.path(), seconds).string(), target.string());
        if (!testkit::run_capture(command)) throw std::runtime_error(command);
        fs::resize_file(target, 20'000);
        return target;
    }
    // An HEVC video: it reads (its length is known), but no clip can be cut from it.
    fs::path uncuttable_video(int seconds, const std::string& name) const {
        const auto target = folder() / name;
        const auto hevc = testkit::made_once(
            dir.path(), fmt::format("hevc_{}s.mp4", seconds),
            fmt::format("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration={} -c:v libx265 "
                        "-preset ultrafast -x265-params log-level=none {{}} 2>&1",
                        seconds));
        fs::copy_file(hevc, target, fs::copy_options::overwrite_existing);
        return target;
    }
    HighlightJob highlight(const fs::path& replay, double save_clock, double start, double end) {
        HighlightJob job;
        job.app = &app;
        job.clip_id = kId + "_clip02";
        job.clip_path = clip(2);
        job.replay = std::make_shared<const ReplayFile>(replay);
        job.window = ClipWindow{{EventMark{EventKind::kill, 700.0}}, start, end, false};
        job.save_clock = save_clock;
        job.meta = meta("clip");
        return job;
    }
    FinishJob finishing(bool keep_full, std::optional<double> last_seen, std::vector<ClipJob> clips = {}) {
        FinishJob job;
        job.app = &app;
        job.file_path = whole();
        job.folder = folder();
        job.clips = std::move(clips);
        job.keep_full = keep_full;
        job.last_seen = last_seen;
        job.full_meta = meta("full");
        job.limit_bytes = 5ull << 30;
        return job;
    }
    ClipJob clip_job(int n, double start, double end) const { return ClipJob{meta("clip"), clip(n), start, end}; }
    // A replaced clip as an earlier highlight thread left it.
    ClipInMaking earlier_clip() const {
        testkit::write_file(clip(1), "vidéo précédente");
        testkit::write_file(meta_path(clip(1)), "{}");
        ClipInMaking earlier{clip(1), {}};
        earlier.thread.signal();
        return earlier;
    }
    bool has_log(std::string_view level, std::string_view message) const {
        const auto text = testkit::read_file(logs.path() / "halvo.log");
        return text.find("2026-03-01 21:05:09 [" + std::string(level) + "] " + std::string(message) + "\n") !=
               std::string::npos;
    }
    bool log_mentions(std::string_view text) const {
        return fs::exists(logs.path() / "halvo.log") &&
               testkit::read_file(logs.path() / "halvo.log").find(text) != std::string::npos;
    }
    int library_events() const {
        int n = 0;
        for (const auto& e : app.events()) n += e.event == "record-library";
        return n;
    }
    double duration(const fs::path& file) const { return std::get<VideoProbe>(probe_video(file)).duration; }
    // The record of the game's work, written as a recording writes it.
    std::shared_ptr<CutsRecord> record_on_disk() const {
        auto record = std::make_shared<CutsRecord>(pending_cuts_path(folder(), kId), kId);
        PendingCuts cuts;
        cuts.session = kId;
        cuts.whole = meta("full");
        record->write(cuts, FileSync::unsynced);
        return record;
    }
    // An empty folder and log, for the next case of a table.
    void afresh() const {
        fs::remove_all(folder());
        fs::create_directories(folder());
        core::reset_log_for_tests();
        fs::remove(logs.path() / "halvo.log");
        core::init_log(logs.path());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testkit::TempDir dir, logs;
    shell::HeadlessApp app;
};

TEST_F(ClipFinishing, HighlightCutFromTheReplayAtItsPlace) {
    // A 40 s replay saved at clock 100 s; the window 70 … 90 lies at 10 … 30 of the file.
    const auto replay = video(40, "HALVO_replay_1.mp4");
    auto job = highlight(replay, 100, 70, 90);
    job.replaced = earlier_clip();
    finish_highlight_clip(std::move(job));
    EXPECT_NEAR(duration(clip(2)), 20.0, 0.1);
    const auto meta = read_meta(clip(2));
    ASSERT_TRUE(meta);
    EXPECT_NEAR(meta->seconds, 20.0, 0.1);
    EXPECT_EQ(meta->events.size(), 0u);  // the description is the one handed over, marks included
    EXPECT_EQ(names(), (std::vector<std::string>{kId + "_clip02.json", kId + "_clip02.mp4"}));
    EXPECT_EQ(library_events(), 1);
}

TEST_F(ClipFinishing, FailedHighlightLeavesNothingAndKeepsTheReplacedClip) {
    const std::pair<std::string, std::function<fs::path()>> cases[] = {
        {"not a video", [&] {
             testkit::write_file(folder() / "HALVO_replay_1.mp4", "pas une vidéo");
             return folder() / "HALVO_replay_1.mp4";
         }},
        {"index past the end", [&] { return broken_video(40, "HALVO_replay_1.mp4"); }},
        {"HEVC", [&] { return uncuttable_video(40, "HALVO_replay_1.mp4"); }},
    };
    // Every source is made before the first cut: the finishing lowers its thread's priority (as a
    // background job should), and fixtures made from that thread afterwards would crawl on a busy
    // machine.
    const fs::path sources = dir.path() / "sources";
    fs::create_directories(sources);
    std::vector<fs::path> made;
    for (const auto& [what, make] : cases) {
        made.push_back(sources / (std::to_string(made.size()) + ".mp4"));
        fs::rename(make(), made.back());
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        const auto& what = cases[i].first;
        fs::rename(made[i], folder() / "HALVO_replay_1.mp4");
        auto job = highlight(folder() / "HALVO_replay_1.mp4", 100, 70, 90);
        job.replaced = earlier_clip();
        finish_highlight_clip(std::move(job));
        EXPECT_EQ(names(), (std::vector<std::string>{kId + "_clip01.json", kId + "_clip01.mp4"})) << what;
        EXPECT_TRUE(log_mentions("[WARN] clip " + kId + "_clip02 : ")) << what;
        EXPECT_EQ(library_events(), 0);
    }
}

// A reopened window keeps its clip's number: the new clip takes the earlier one's place in one
// rename, and a failed cut leaves the earlier clip and its description as they were.
TEST_F(ClipFinishing, AClipMadeAnewTakesTheEarlierOnesPlace) {
    for (const bool cuts : {true, false}) {
        SCOPED_TRACE(cuts ? "cut" : "not a video");
        testkit::write_file(clip(2), "vidéo précédente");
        testkit::write_file(meta_path(clip(2)), meta_text(meta("clip")));
        const auto replay = folder() / "HALVO_replay_1.mp4";
        if (cuts) fs::copy_file(video(40, "source.mp4"), replay, fs::copy_options::overwrite_existing);
        else testkit::write_file(replay, "pas une vidéo");
        auto job = highlight(replay, 100, 70, 90);
        job.replaced = ClipInMaking{clip(2), {}};
        job.replaced->thread.signal();
        finish_highlight_clip(std::move(job));
        const auto meta = read_meta(clip(2));
        ASSERT_TRUE(meta);
        if (cuts) {
            EXPECT_NEAR(duration(clip(2)), 20.0, 0.1);
            EXPECT_NEAR(meta->seconds, 20.0, 0.1);
        } else {
            EXPECT_EQ(testkit::read_file(clip(2)), "vidéo précédente");
            EXPECT_EQ(meta->seconds, 0.0);
        }
        EXPECT_FALSE(fs::exists(replay));
        fs::remove(folder() / "source.mp4");
        EXPECT_EQ(names(), (std::vector<std::string>{kId + "_clip02.json", kId + "_clip02.mp4"}));
    }
}

// A window reopened for a new mark (a dragon right after a kill) while the clip it replaces is still
// being cut: the two clip threads run side by side, the new one even first, as a starved machine
// may run them. The new clip comes out whole under the clip's number, and nothing is left of the
// earlier cut.
TEST_F(ClipFinishing, AClipMadeAnewWhileTheEarlierIsStillCutTakesItsPlace) {
    auto first = highlight(video(60, "HALVO_replay_1.mp4"), 100, 45, 85);  // 40 s
    auto second = highlight(video(60, "HALVO_replay_2.mp4"), 100, 55, 95);  // 40 s, the dragon's 10 s more
    const std::vector<EventMark> marks{{EventKind::kill, 38.0}, {EventKind::objective, 42.0}};
    second.meta.events = marks;
    ThreadEnd first_end;
    second.replaced = ClipInMaking{clip(2), first_end};
    const auto second_end = start_highlight_thread(std::move(second));
    std::thread([job = std::move(first), first_end]() mutable {
        finish_highlight_clip(std::move(job));
        first_end.signal();
    }).join();
    second_end.wait();

    EXPECT_FALSE(log_mentions("[WARN]")) << testkit::read_file(logs.path() / "halvo.log");
    EXPECT_EQ(names(), (std::vector<std::string>{kId + "_clip02.json", kId + "_clip02.mp4"}));
    const auto meta = read_meta(clip(2));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->events, marks) << "the reopened window's description";
    EXPECT_NEAR(meta->seconds, 40.0, 0.1);
    EXPECT_NEAR(duration(clip(2)), 40.0, 0.1);
}

// One replay file may hold several windows: it goes when the last clip thread lets it go.
TEST_F(ClipFinishing, AReplayFileSharedByTwoClipsGoesAfterTheLast) {
    auto replay = std::make_shared<const ReplayFile>(video(40, "HALVO_replay_1.mp4"));
    auto first = highlight(folder() / "unused", 100, 70, 80);
    first.replay = replay;
    auto second = highlight(folder() / "unused", 100, 80, 90);
    second.clip_id = kId + "_clip03";
    second.clip_path = clip(3);
    second.replay = replay;
    const auto path = replay->path();
    finish_highlight_clip(std::move(first));
    EXPECT_TRUE(fs::exists(path)) << "still held by the second job and here";
    finish_highlight_clip(std::move(second));
    EXPECT_TRUE(fs::exists(clip(2)));
    EXPECT_TRUE(fs::exists(clip(3)));
    EXPECT_TRUE(fs::exists(path));
    replay.reset();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ClipFinishing, ReplacedClipThatWillNotGo) {
    const auto replay = video(40, "HALVO_replay_1.mp4");
    auto job = highlight(replay, 100, 70, 90);
    job.replaced = earlier_clip();
    std::atomic<int> attempts{0};
    ReplacedClipDeletion locked;
    locked.remove = [&](const fs::path&) { return ++attempts, false; };
    locked.pause = 1ms;
    finish_highlight_clip(std::move(job), locked);
    EXPECT_EQ(attempts.load(), 20);
    EXPECT_TRUE(has_log("WARN", "clip remplacé non effacé : " + clip(1).string()));
    EXPECT_TRUE(fs::exists(clip(1)));
    EXPECT_TRUE(fs::exists(meta_path(clip(1))));
    EXPECT_TRUE(fs::exists(clip(2)));
    EXPECT_EQ(library_events(), 1);

    // A player that lets go after a few tries: the old clip and its description go.
    auto next = highlight(video(40, "HALVO_replay_2.mp4"), 100, 70, 90);
    next.clip_id = kId + "_clip03";
    next.clip_path = clip(3);
    next.replaced = ClipInMaking{clip(2), {}};
    next.replaced->thread.signal();
    attempts = 0;
    locked.remove = [&](const fs::path& file) { return ++attempts >= 3 && fs::remove(file); };
    finish_highlight_clip(std::move(next), locked);
    EXPECT_EQ(attempts.load(), 3);
    EXPECT_FALSE(fs::exists(clip(2)));
    EXPECT_FALSE(fs::exists(meta_path(clip(2))));
    EXPECT_TRUE(fs::exists(clip(3)));
}

TEST_F(ClipFinishing, ClipThreadKeepsItsGameInTheLibrary) {
    // The game's summary, and no video of it yet: a listing would delete it.
    GameSummary summary;
    summary.session = kId;
    summary.mode = "CLASSIC";
    testkit::write_file(folder() / (kId + ".partie.json"), game_summary_text(summary));
    auto& control = app.states().expect<RecordControl>();

    // A reopened window: its thread waits for the clip it replaces before it can finish.
    auto job = highlight(video(40, "HALVO_replay_1.mp4"), 100, 70, 90);
    ClipInMaking running{clip(1), {}};
    job.replaced = running;
    job.busy.emplace(control.busy, kId);
    const auto end = start_highlight_thread(std::move(job));

    const auto games = library_listing(folder(), std::nullopt, control.busy.sessions())["games"];
    EXPECT_EQ(games.size(), 1u);
    EXPECT_TRUE(fs::exists(folder() / (kId + ".partie.json")));

    running.thread.signal();
    end.wait();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (control.busy.busy(kId) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(control.busy.busy(kId));
    EXPECT_TRUE(fs::exists(clip(2)));
}

// The disk full while a highlight is cut from its replay file during the game: with the record
// of the work on disk (naming the clip and its replay file), both stay for the next start and the
// clip is not counted lost; without one, it is lost.
TEST_F(ClipFinishing, AHighlightNotWrittenOnAFullDiskWaitsWithItsRecordForTheNextStart) {
    for (const bool with_record : {false, true}) {
        SCOPED_TRACE(with_record ? "the record on disk" : "no record");
        afresh();
        const auto replay = video(40, "HALVO_replay_1.mp4");
        auto job = highlight(replay, 100, 70, 90);
        const auto record_path = pending_cuts_path(folder(), kId);
        std::shared_ptr<CutsRecord> record;
        if (with_record) job.record = record = record_on_disk();
        auto& control = app.states().expect<RecordControl>();
        const auto lost_before = control.clips_lost.load();
        EXPECT_TRUE(testkit::on_a_full_disk(16 << 10, [&] {
            start_highlight_thread(std::move(job)).wait();
            record.reset();
            return control.clips_lost.load() == lost_before + (with_record ? 0u : 1u);
        })) << "counted lost only without a record";
        EXPECT_FALSE(fs::exists(clip(2)));
        EXPECT_EQ(fs::exists(replay), with_record);
        EXPECT_EQ(fs::exists(record_path), with_record);
    }
}

TEST_F(ClipFinishing, EndOfAKeptRecordingIsTrimmed) {
    video(15, kId + ".mp4");
    trim_video_end(finishing(true, 12.0));
    EXPECT_TRUE(has_log("INFO", "fin de vidéo coupée à 12.0 s sur 15.0 s (jeu quitté)"));
    const double after = duration(whole());
    EXPECT_LE(after, 12.1);
    EXPECT_GE(after, 11.0);
    const auto meta = read_meta(whole());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind, "full");
    EXPECT_DOUBLE_EQ(meta->seconds, after);
    EXPECT_EQ(names(), (std::vector<std::string>{kId + ".json", kId + ".mp4"}));
    EXPECT_EQ(library_events(), 1);
}

TEST_F(ClipFinishing, ShortOrNoTailIsNotTrimmed) {
    for (const double last_seen : {0.8, 14.7}) {
        video(15, kId + ".mp4");
        trim_video_end(finishing(true, last_seen));
        EXPECT_NEAR(duration(whole()), 15.0, 0.05) << last_seen;
        EXPECT_NEAR(read_meta(whole())->seconds, 15.0, 0.05);
    }
    EXPECT_FALSE(log_mentions("fin de vidéo"));
}

TEST_F(ClipFinishing, HighlightsOnlyCutsThenDeletesTheWholeFile) {
    video(15, kId + ".mp4");
    trim_video_end(finishing(false, 12.0, {clip_job(1, 2, 6), clip_job(2, 8, 11)}));
    EXPECT_EQ(names(), (std::vector<std::string>{kId + "_clip01.json", kId + "_clip01.mp4", kId + "_clip02.json",
                                                 kId + "_clip02.mp4"}));
    EXPECT_NEAR(read_meta(clip(2))->seconds, 3.0, 0.1);
    EXPECT_EQ(library_events(), 1);
}

// The trimmed copy cannot be written (a folder stands at its working name): the failure names the
// trim's own file, and the whole recording stays whole and described.
TEST_F(ClipFinishing, ATrimThatCannotBeWrittenSaysSoAndKeepsTheWholeFile) {
    video(15, kId + ".mp4");
    fs::create_directory(trimmed_path(whole()));
    trim_video_end(finishing(true, 12.0));
    EXPECT_TRUE(log_mentions("[WARN] fin de vidéo non coupée : vidéo raccourcie : "));
    EXPECT_NEAR(duration(whole()), 15.0, 0.05);
    ASSERT_TRUE(read_meta(whole()));
}

TEST_F(ClipFinishing, EveryCutFailingKeepsTheWholeFile) {
    uncuttable_video(15, kId + ".mp4");
    const auto size = fs::file_size(whole());
    trim_video_end(finishing(false, 12.0, {clip_job(1, 2, 6), clip_job(2, 8, 11)}));
    EXPECT_TRUE(has_log("WARN", "aucun clip coupé : vidéo entière gardée"));
    EXPECT_TRUE(log_mentions("[WARN] clip : "));
    EXPECT_TRUE(has_log("WARN", "fin de vidéo non coupée : format d'image inattendu"));
    EXPECT_EQ(fs::file_size(whole()), size);
    const auto meta = read_meta(whole());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind, "full");
    EXPECT_EQ(names(), (std::vector<std::string>{kId + ".json", kId + ".mp4"}));  // no clip, no .fin.mp4
}

TEST_F(ClipFinishing, NoPlannedClipsStillFinishes) {
    video(15, kId + ".mp4");
    trim_video_end(finishing(false, std::nullopt));
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(log_mentions("aucun clip coupé"));
    EXPECT_EQ(library_events(), 1);
}

// The program may end at any moment of the finishing work (the player quits right after the game,
// the session ends): a clip under its library name is always whole. Here the work dies while the
// first clip is written (the file size limit kills the process at its first write past 16 KiB).
TEST_F(ClipFinishing, WorkCutShortLeavesNoTornClipUnderALibraryName) {
    video(15, kId + ".mp4");
    auto job = finishing(true, std::nullopt, {clip_job(1, 1, 13)});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{16 << 10, 16 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        trim_video_end(std::move(job));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the work was not cut short";

    if (fs::exists(clip(1))) {
        EXPECT_TRUE(std::holds_alternative<VideoProbe>(probe_video(clip(1)))) << "torn clip";
    }
    EXPECT_FALSE(fs::exists(meta_path(clip(1))) && !fs::exists(clip(1))) << "description of no video";
    EXPECT_NEAR(duration(whole()), 15.0, 0.05) << "the whole recording stays";
}

// The disk fills while the clips are cut (a file size limit with its signal ignored makes the
// writes fail as on a full disk: the short clip fits, the long one does not). With the work's
// record on disk, the next start cuts the highlight once there is room: the record stays, and the
// whole recording is left as it is for that start to finish as asked. Without one, nothing would
// come back to it: the highlight is lost and still lies in the whole recording, which stays.
TEST_F(ClipFinishing, AClipLostToAFullDiskIsLeftToTheNextStartOrKeepsTheWholeFile) {
    for (const bool with_record : {false, true}) {
        SCOPED_TRACE(with_record ? "the record on disk" : "no record");
        afresh();
        video(15, kId + ".mp4");
        const auto size = fs::file_size(whole());
        auto job = finishing(false, std::nullopt, {clip_job(1, 0, 3), clip_job(2, 3, 15)});
        const auto record_path = pending_cuts_path(folder(), kId);
        std::shared_ptr<CutsRecord> record;
        if (with_record) job.record = record = record_on_disk();
        ASSERT_EQ(fs::exists(record_path), with_record);
        EXPECT_TRUE(testkit::on_a_full_disk(size / 2, [&] {
            const auto outcome = trim_video_end(std::move(job));
            record.reset();
            return outcome.cut == 1 && outcome.lost == (with_record ? 0u : 1u) && outcome.waiting == (with_record ? 1u : 0u);
        })) << "cut, lost and waiting as the case says";

        ASSERT_TRUE(fs::exists(clip(1))) << "the short clip fits";
        EXPECT_FALSE(fs::exists(clip(2))) << "the long one does not";
        EXPECT_TRUE(log_mentions("[WARN] clip : "));
        ASSERT_TRUE(fs::exists(whole())) << "the second highlight would be lost";
        EXPECT_EQ(fs::file_size(whole()), size);
        EXPECT_EQ(fs::exists(record_path), with_record);
        const auto meta = read_meta(whole());
        if (with_record) {
            EXPECT_FALSE(meta) << "described, the next start would take it for a library video";
            EXPECT_TRUE(has_log("WARN", fmt::format(fmt::runtime(kLeftForNextStart), 1)));
        } else {
            EXPECT_TRUE(has_log("WARN", "clip non coupé : vidéo entière gardée"));
            ASSERT_TRUE(meta);
            EXPECT_EQ(meta->kind, "full");
        }
    }
}

// Something that is neither a file nor a link of ours at a name the finishing writes: a working
// name taken moves to the next free one, as the clip's own name does; a description that cannot be
// written is said, and its clip still kept.
TEST_F(ClipFinishing, NamesTakenBySomethingElseNeitherLoseTheClipNorPassInSilence) {
    struct Case {
        const char* what;
        std::function<void()> lay_out;
        bool described;
    };
    const auto part = folder() / (kId + "_clip01.part");
    const Case cases[] = {
        {"a folder at the working name", [&] { fs::create_directory(part); }, true},
        {"a pipe at the working name", [&] { ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0); }, true},
        {"a folder at the description's name", [&] { fs::create_directory(meta_path(clip(1))); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        afresh();
        video(15, kId + ".mp4");
        c.lay_out();
        const auto outcome = trim_video_end(finishing(false, std::nullopt, {clip_job(1, 2, 8)}));
        EXPECT_EQ(outcome.cut, 1u);
        EXPECT_NEAR(duration(clip(1)), 6.0, 0.2);
        EXPECT_FALSE(fs::exists(whole())) << "every highlight cut";
        EXPECT_FALSE(fs::exists(folder() / (kId + "_clip01.2.part")));
        EXPECT_EQ(read_meta(clip(1)).has_value(), c.described);
        EXPECT_EQ(log_mentions("[WARN] clip " + kId + "_clip01 : "), !c.described);
    }
}

}  // namespace
}  // namespace halvo::record
