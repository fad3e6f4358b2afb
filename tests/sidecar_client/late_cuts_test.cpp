#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/library/late_cuts.hpp"
#include "record/library/library.hpp"
#include "record/library/library_sweep.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/set_aside.hpp"
#include "record/recording_end.hpp"
#include "record/sidecar/highlight_save.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/full_disk.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/sidecar_client/client_fixture.hpp"

namespace halvo::record {

using namespace state;
using namespace clips;
using namespace library;
using namespace sidecar;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kId = "HALVO_2026-03-01_21-05-09";
constexpr std::uint64_t kLimit = 5ull << 30;

std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::string replay_name(int save) { return "HALVO_replay_2026-03-01_21-05-" + std::to_string(10 + save) + ".mp4"; }

// What the next start does with the records an ending left: the sweep's plan, then the late work
// on its own thread, waited for until the games are no longer busy.
class NextStart {
public:
    explicit NextStart(shell::HeadlessApp& app) : app_(app) {}
    LateCutsPlan run(const fs::path& folder, std::uint64_t replays_before = now_ms() + 1000) {
        auto plan = plan_late_cuts(folder, control().busy, replays_before);
        auto sessions = plan.work;
        start_late_cuts(app_, folder, std::move(plan.work), kLimit);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!control().busy.sessions().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(control().busy.sessions().empty());
        plan.work = std::move(sessions);
        return plan;
    }

private:
    RecordControl& control() { return app_.states().expect<RecordControl>(); }
    shell::HeadlessApp& app_;
};

bool summary_live(const fs::path& folder) {
    const auto summary = parse_game_summary(testkit::read_file(folder / (kId + std::string(kSummarySuffix))));
    EXPECT_TRUE(summary);
    return summary && summary->live;
}

// A recording on the stand-in sidecar whose program is killed with a highlight's save pending: the
// record it wrote before asking is all the next start has, with the files the sidecar left.
class KilledRecording : public testkit::FakeSidecarTest {
protected:
    KilledRecording() : app(shell::HeadlessOptions{}) {
        app.states().manage(std::make_shared<RecordControl>());
        fs::create_directories(videos());
    }
    ~KilledRecording() override {
        if (recording.sidecar) stop_sidecar(*recording.sidecar);
    }

    void start(const std::string& scenario, bool keep_full) {
        use(scenario, {{"CLIP", testkit::make_video(dir.path(), 10).string()},
                       {"WHOLE", testkit::make_video(dir.path(), 70).string()}});
        auto the_plan = plan(keep_full, true);
        the_plan.replay_seconds = 120;
        auto started = start_sidecar(program(), the_plan, quick());
        ASSERT_TRUE(std::holds_alternative<SidecarSession>(started)) << std::get<std::string>(started);
        recording = replay_recording(std::move(std::get<SidecarSession>(started)), keep_full);
        recording.champion = "Ahri";
        // The 10 s replay file ends where the save is asked, at 60 s.
        recording.start->set(std::chrono::steady_clock::now() - 60s);
        recording.marks.push_back(RecordedMark{EventMark{EventKind::kill, 655.0}, 55.0});
    }

    // Killed: nothing of the program runs on, its record stays; the sidecar, told by the system
    // that its program is gone, ends its recording.
    std::shared_ptr<CutsRecord> kill() {
        auto left = recording.cuts_record;
        stop_sidecar(*recording.sidecar);
        recording = ActiveRecording{};
        return left;
    }

    // The next start comes a while later: the files the sidecar wrote are no longer being written.
    void a_while_later() const {
        constexpr auto kLater = 20s;
        auto read = parse_pending_cuts(testkit::read_file(record()));
        ASSERT_TRUE(std::holds_alternative<PendingCuts>(read));
        auto& cuts = std::get<PendingCuts>(read);
        for (auto& c : cuts.cuts)
            if (c.asked) *c.asked -= std::chrono::milliseconds(kLater).count();
        testkit::write_file(record(), pending_cuts_text(cuts));
        for (const auto& e : fs::directory_iterator(videos()))
            fs::last_write_time(e.path(), fs::last_write_time(e.path()) - kLater);
    }

    fs::path clip(int n) const { return videos() / fmt::format("{}_clip{:02}.mp4", kId, n); }
    fs::path whole() const { return videos() / (kId + ".mp4"); }
    fs::path record() const { return pending_cuts_path(videos(), kId); }

    shell::HeadlessApp app;
    ActiveRecording recording;
};

TEST_F(KilledRecording, SavePendingIsCutAtTheNextStart) {
    struct Case {
        std::string scenario;
        bool keep_full;
        bool cut;  // clip01 is made
        std::string outcome;
    };
    const Case cases[] = {
        // The sidecar wrote the save's file: the clip comes from it, the whole file described.
        {"unsent-save", true, true, "1 clip(s) coupé(s) après l'arrêt du programme, 0 perdu(s), vidéo entière décrite"},
        {"unsent-save", false, true, "1 clip(s) coupé(s) après l'arrêt du programme, 0 perdu(s)"},
        // No file for the save: the whole file gives the clip, or it is told lost.
        {"unanswered-save", true, true, "1 clip(s) coupé(s) après l'arrêt du programme, 0 perdu(s), vidéo entière décrite"},
        {"unanswered-save", false, false, "0 clip(s) coupé(s) après l'arrêt du programme, 1 perdu(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario + (c.keep_full ? " with the whole file" : " replay only"));
        start(c.scenario, c.keep_full);
        write_game_summary(recording, true);
        save_highlight(recording, app, ClipWindow{{EventMark{EventKind::kill, 655.0}}, 52, 58, false});
        ASSERT_TRUE(fs::exists(record())) << "written before the save is asked";
        const auto replay = videos() / replay_name(1);
        if (c.scenario == "unsent-save") {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (!fs::exists(replay) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(fs::exists(replay));
        }
        const auto left = kill();
        ASSERT_TRUE(fs::exists(record()));
        a_while_later();

        const auto plan = NextStart(app).run(videos());
        ASSERT_EQ(plan.work.size(), 1u);
        if (c.scenario == "unsent-save") {
            EXPECT_EQ(plan.work[0].save_files.at(1), replay_name(1));
        }

        EXPECT_EQ(fs::exists(clip(1)), c.cut);
        if (c.cut) {
            const auto meta = read_meta(clip(1));
            ASSERT_TRUE(meta);
            EXPECT_EQ(meta->kind, "clip");
            EXPECT_EQ(meta->champion, std::optional<std::string>("Ahri"));
            EXPECT_NEAR(meta->seconds, 6.0, 1.0);
        } else {
            EXPECT_TRUE(has_log("WARN", fmt::format(fmt::runtime(late_cuts_text::kLost), 52.0, 58.0)));
        }
        EXPECT_FALSE(fs::exists(replay));
        EXPECT_FALSE(fs::exists(record()));
        EXPECT_FALSE(summary_live(videos()));
        if (c.keep_full) {
            const auto meta = read_meta(whole());
            ASSERT_TRUE(meta);
            EXPECT_EQ(meta->kind, "full");
            EXPECT_NEAR(meta->seconds, 70.0, 1.0);
        }
        EXPECT_TRUE(has_log("INFO", fmt::format("partie {} finie au démarrage : {}", kId, c.outcome)))
            << testkit::read_file(logs.path() / "halvo.log");
        EXPECT_TRUE(has_log("INFO", fmt::format("partie {} close (enregistrement interrompu)", kId)));
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
        core::reset_log_for_tests();
        core::init_log(logs.path());
    }
}

TEST_F(KilledRecording, ARecordingThatEndsLeavesNoRecord) {
    start("", true);
    save_highlight(recording, app, ClipWindow{{EventMark{EventKind::kill, 655.0}}, 52, 58, false});
    settle_highlight_saves(recording, app);
    Settings settings;
    end_recording(app, std::move(recording), settings);
    recording = ActiveRecording{};
    // Gone once the clip thread and the finishing have let it go, their work done.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (fs::exists(record()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_TRUE(fs::exists(clip(1)));
    EXPECT_TRUE(read_meta(whole()));
}

// Killed once the game's summary says it ended, while the engine takes its time to stop: the
// record already holds the whole file's finishing, and the next start trims, describes and keeps
// the whole file as the recording's end would have. What the kill leaves is the folder as it
// stands then, with the whole file as far as the sidecar wrote it.
TEST_F(KilledRecording, KilledWhileTheEngineStopsIsFinishedAtTheNextStart) {
    ::setenv("HALVO_FAKE_OBS_SCALE", "0.25", 1);  // a stop of about 10 s
    start("slow-finish", true);
    recording.last_seen = 50.0;
    write_game_summary(recording, true);
    const auto summary = videos() / (kId + std::string(kSummarySuffix));
    std::thread ender([&] { end_recording(app, std::move(recording), Settings{}); });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::exists(summary) && !parse_game_summary(testkit::read_file(summary))->live))
        std::this_thread::sleep_for(5ms);
    const fs::path killed = dir.path() / "killed";
    fs::copy(videos(), killed);
    ender.join();
    recording = ActiveRecording{};
    // This run's own finishing, which the kill would have stopped, is let go first: its game is
    // busy meanwhile, and the next start is another run.
    auto& busy = app.states().expect<RecordControl>().busy;
    const auto finished = std::chrono::steady_clock::now() + 60s;
    while (!busy.sessions().empty() && std::chrono::steady_clock::now() < finished) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(parse_game_summary(testkit::read_file(killed / summary.filename()))->live);
    fs::copy_file(testkit::make_video(dir.path(), 70), killed / (kId + ".mp4"), fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(killed)) fs::last_write_time(e.path(), fs::last_write_time(e.path()) - 20s);

    const auto plan = NextStart(app).run(killed);
    EXPECT_EQ(plan.work.size(), 1u) << "the record holds the finishing";
    const auto meta = read_meta(killed / (kId + ".mp4"));
    ASSERT_TRUE(meta) << "the whole file described";
    EXPECT_EQ(meta->kind, "full");
    EXPECT_NEAR(meta->seconds, 50.0, 1.0) << "trimmed where the game was last seen";
    EXPECT_FALSE(fs::exists(pending_cuts_path(killed, kId)));
}

// Records and files as a run killed at a chosen moment leaves them, on generated videos.
class LateCuts : public ::testing::Test {
protected:
    LateCuts() : app(shell::HeadlessOptions{}) {
        app.states().manage(std::make_shared<RecordControl>());
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(logs.path());
        fs::create_directories(folder());
    }
    ~LateCuts() override {
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }
    fs::path folder() const { return dir.path() / "videos"; }
    fs::path clip(int n) const { return folder() / fmt::format("{}_clip{:02}.mp4", kId, n); }
    fs::path whole() const { return folder() / (kId + ".mp4"); }
    fs::path record() const { return pending_cuts_path(folder(), kId); }
    Meta meta(std::string kind, double game_time = 600.0) const {
        Meta m;
        m.kind = std::move(kind);
        m.session = kId;
        m.mode = "CLASSIC";
        m.startedAt = 1'772'395'509'000;
        m.events = {EventMark{EventKind::kill, game_time}};
        m.kinds = {EventKind::kill};
        return m;
    }
    fs::path video(int seconds, const fs::path& target) const {
        fs::copy_file(testkit::make_video(dir.path(), seconds), target, fs::copy_options::overwrite_existing);
        return target;
    }
    // Last changed that long before now.
    void changed_ago(const fs::path& file, std::chrono::milliseconds ago) const {
        fs::last_write_time(file, fs::file_time_type::clock::now() - ago);
    }
    // The next start comes a while after the kill: no file is being written any more.
    void a_while_later() const {
        for (const auto& e : fs::directory_iterator(folder())) changed_ago(e.path(), 20s);
    }
    PendingCut whole_cut(int n, double start, double end) const {
        PendingCut c;
        c.clip = fmt::format("{}_clip{:02}", kId, n);
        c.start = start;
        c.end = end;
        c.meta = meta("clip", 600.0 + n);
        return c;
    }
    PendingCut replay_cut(int n, const std::string& replay, double file_end, double start, double end) const {
        auto c = whole_cut(n, start, end);
        c.replay = replay;
        c.file_end = file_end;
        return c;
    }
    PendingCut save_cut(std::uint64_t save, std::uint64_t asked, double file_end, double start, double end) const {
        PendingCut c;
        c.start = start;
        c.end = end;
        c.meta = meta("clip", 700.0 + static_cast<double>(save));
        c.save = save;
        c.asked = asked;
        c.file_end = file_end;
        return c;
    }
    PendingCuts cuts(std::vector<PendingCut> list, std::optional<PendingFinish> finishing = std::nullopt) const {
        PendingCuts c;
        c.session = kId;
        c.whole_file = kId + ".mp4";
        c.next_clip = 1;
        c.whole = meta("full");
        c.whole.events.clear();
        c.whole.kinds.clear();
        c.cuts = std::move(list);
        c.finishing = finishing;
        return c;
    }
    void write_record(const PendingCuts& c) const { testkit::write_file(record(), pending_cuts_text(c)); }
    void write_summary(bool live) const {
        GameSummary s;
        s.session = kId;
        s.mode = "CLASSIC";
        s.startedAt = 1'772'395'509'000;
        s.live = live;
        testkit::write_file(folder() / (kId + std::string(kSummarySuffix)), game_summary_text(s));
    }
    // A clip as a finished clip thread left it: the file and its description.
    void finished_clip(const PendingCut& c) const {
        video(3, folder() / (*c.clip + ".mp4"));
        auto m = c.meta;
        m.seconds = 3.0;
        ASSERT_FALSE(write_meta(folder() / (*c.clip + ".mp4"), m));
    }
    bool has_log(std::string_view level, std::string_view message) const {
        const auto text = testkit::read_file(logs.path() / "halvo.log");
        return text.find("2026-03-01 21:05:09 [" + std::string(level) + "] " + std::string(message) + "\n") !=
               std::string::npos;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    double duration(const fs::path& file) const { return std::get<VideoProbe>(probe_video(file)).duration; }

    testkit::TempDir dir, logs;
    shell::HeadlessApp app;
};

// Killed after the game while its clips were cut: one clip of the whole file done, one not
// started, one clip thread cutting from its replay file.
TEST_F(LateCuts, FinishingCutShortIsDoneAtTheNextStart) {
    video(40, whole());
    video(20, folder() / replay_name(1));
    const auto done = whole_cut(1, 2, 8);
    finished_clip(done);
    testkit::write_file(folder() / (kId + "_clip03.part"), "coupé à moitié");
    write_record(cuts({replay_cut(3, replay_name(1), 100, 85, 95), done, whole_cut(2, 20, 30)},
                      PendingFinish{false, std::nullopt, kLimit}));
    write_summary(false);
    a_while_later();
    const auto before = fs::last_write_time(clip(1));

    NextStart(app).run(folder());
    EXPECT_EQ(fs::last_write_time(clip(1)), before) << "a clip already made stays as it is";
    EXPECT_NEAR(duration(clip(2)), 10.0, 0.2);
    EXPECT_NEAR(duration(clip(3)), 10.0, 0.2);
    ASSERT_TRUE(read_meta(clip(3)));
    EXPECT_EQ(read_meta(clip(3))->events, meta("clip", 603.0).events);
    // Highlights only, every clip cut: the whole file goes, as the finishing would have done.
    EXPECT_EQ(names(), (std::vector<std::string>{kId + std::string(kSummarySuffix), kId + "_clip01.json",
                                                 kId + "_clip01.mp4", kId + "_clip02.json", kId + "_clip02.mp4",
                                                 kId + "_clip03.json", kId + "_clip03.mp4"}));
    EXPECT_TRUE(has_log("INFO", fmt::format("partie {} finie au démarrage : 2 clip(s) coupé(s) après l'arrêt du "
                                            "programme, 0 perdu(s), vidéo entière effacée après ses clips",
                                            kId)));
}

// A clip made anew in place of an earlier one, killed before it was cut: the earlier clip's file is
// there, but not the window the record names last.
TEST_F(LateCuts, ClipMadeAnewIsCutAgainUnderItsNumber) {
    video(20, folder() / replay_name(2));
    const auto first = replay_cut(1, replay_name(1), 60, 50, 55);
    finished_clip(first);
    auto again = replay_cut(1, replay_name(2), 60, 50, 59);
    again.meta = meta("clip", 650.0);
    again.replaces = true;
    auto record_cuts = cuts({first, again});
    record_cuts.whole_file.reset();
    write_record(record_cuts);
    a_while_later();

    NextStart(app).run(folder());
    EXPECT_NEAR(duration(clip(1)), 9.0, 0.2);
    ASSERT_TRUE(read_meta(clip(1)));
    EXPECT_EQ(read_meta(clip(1))->events, again.meta.events);
    EXPECT_FALSE(fs::exists(folder() / replay_name(2)));
    EXPECT_FALSE(fs::exists(record()));
}

// A game recorded again after its engine stopped: each recording's record cuts from its own file.
TEST_F(LateCuts, EachRecordingOfAGameCutsFromItsOwnFile) {
    video(20, whole());
    video(40, folder() / (kId + "-2.mp4"));
    write_record(cuts({whole_cut(1, 2, 8)}));
    auto again = cuts({whole_cut(2, 25, 31)});
    again.whole_file = kId + "-2.mp4";
    again.next_clip = 2;
    testkit::write_file(pending_cuts_path(folder(), kId + "-2"), pending_cuts_text(again));
    a_while_later();
    NextStart(app).run(folder());
    EXPECT_NEAR(duration(clip(1)), 6.0, 0.2);
    EXPECT_NEAR(duration(clip(2)), 6.0, 0.2) << "from the second recording's file, 40 s long";
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_FALSE(fs::exists(pending_cuts_path(folder(), kId + "-2")));
}

// A whole file no clip can be cut from: the whole file is kept and described, and the log says it.
TEST_F(LateCuts, FailedCutsKeepTheWholeFile) {
    const auto hevc = testkit::made_once(
        dir.path(), "hevc_30s.mp4",
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=30 -c:v libx265 "
        "-preset ultrafast -x265-params log-level=none {} 2>&1");
    fs::copy_file(hevc, whole());
    write_record(cuts({whole_cut(1, 2, 8)}, PendingFinish{false, std::nullopt, kLimit}));
    a_while_later();
    NextStart(app).run(folder());
    EXPECT_FALSE(fs::exists(clip(1)));
    ASSERT_TRUE(read_meta(whole()));
    EXPECT_TRUE(has_log("WARN", "aucun clip coupé : vidéo entière gardée"));
    EXPECT_TRUE(has_log("INFO", fmt::format("partie {} finie au démarrage : 0 clip(s) coupé(s) après l'arrêt du "
                                            "programme, 1 perdu(s), vidéo entière décrite",
                                            kId)));
}

// Its engine started again mid-game, the game has two recordings, each killed with its record and
// both whole files kept: each is finished as its own record says, whichever record the folder
// lists first, and the summary closed once.
TEST_F(LateCuts, TwoRecordingsOfOneGameAreEachFinishedAsTheirRecordSays) {
    video(60, whole());
    video(40, folder() / (kId + "-2.mp4"));
    write_record(cuts({}, PendingFinish{true, 30.0, kLimit}));
    auto second = cuts({}, PendingFinish{true, 20.0, kLimit});
    second.whole_file = kId + "-2.mp4";
    testkit::write_file(pending_cuts_path(folder(), kId + "-2"), pending_cuts_text(second));
    write_summary(true);
    a_while_later();
    NextStart(app).run(folder());
    EXPECT_NEAR(duration(whole()), 30.0, 0.2) << "trimmed where its game was last seen";
    EXPECT_NEAR(duration(folder() / (kId + "-2.mp4")), 20.0, 0.2);
    for (const auto& file : {whole(), folder() / (kId + "-2.mp4")}) {
        const auto m = read_meta(file);
        ASSERT_TRUE(m) << file;
        EXPECT_EQ(m->kind, "full");
        EXPECT_NEAR(m->seconds, std::get<VideoProbe>(probe_video(file)).duration, 0.01) << file;
    }
    EXPECT_FALSE(summary_live(folder()));
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_FALSE(fs::exists(pending_cuts_path(folder(), kId + "-2")));
}

// Two windows under one clip name, the later not made in place of the earlier: both are cut, the
// later under the next free number.
TEST_F(LateCuts, TwoWindowsUnderOneNameAreTwoClips) {
    video(40, whole());
    auto later = whole_cut(1, 20, 26);
    later.meta = meta("clip", 650.0);
    write_record(cuts({whole_cut(1, 2, 8), later}, PendingFinish{false, std::nullopt, kLimit}));
    a_while_later();
    NextStart(app).run(folder());
    const auto first = read_meta(clip(1));
    const auto second = read_meta(clip(2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->events, whole_cut(1, 2, 8).meta.events);
    EXPECT_EQ(second->events, later.meta.events);
    EXPECT_TRUE(has_log("INFO", fmt::format("partie {} finie au démarrage : 2 clip(s) coupé(s) après l'arrêt du "
                                            "programme, 0 perdu(s), vidéo entière effacée après ses clips",
                                            kId)));
}

// The program quits while a backlog of records waits: none more is begun, each keeps its record
// for the next start, and the log says how many.
TEST_F(LateCuts, AQuitBeginsNoMoreRecordsAndSaysHowManyWait) {
    for (const auto& recording : {kId, kId + "-2", kId + "-3"}) {
        video(20, folder() / (recording + ".mp4"));
        auto c = cuts({}, PendingFinish{false, std::nullopt, kLimit});
        c.whole_file = recording + ".mp4";
        testkit::write_file(pending_cuts_path(folder(), recording), pending_cuts_text(c));
    }
    a_while_later();
    app.states().expect<RecordControl>().quitting = true;
    NextStart(app).run(folder());
    for (const auto& recording : {kId, kId + "-2", kId + "-3"}) {
        EXPECT_TRUE(fs::exists(pending_cuts_path(folder(), recording))) << recording;
        EXPECT_TRUE(fs::exists(folder() / (recording + ".mp4"))) << recording;
    }
    EXPECT_TRUE(has_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kLeftAtQuit), 3)));
}

// A full disk at the next start (a file size limit with its signal ignored makes the writes fail
// as on one) while a record's window lies only in its replay file: nothing is lost. The record and
// the replay file stay for the start after, which cuts the clip once there is room.
TEST_F(LateCuts, AFullDiskKeepsAReplayFilesWindowForTheStartAfter) {
    auto c = cuts({replay_cut(1, replay_name(1), 100, 85, 95)});
    c.whole_file.reset();
    write_record(c);
    video(20, folder() / replay_name(1));
    a_while_later();
    ASSERT_TRUE(testkit::on_a_full_disk(16 << 10, [&] {
        auto plan = plan_late_cuts(folder(), app.states().expect<RecordControl>().busy, now_ms() + 1000);
        for (auto& work : plan.work) finish_late_work(app, folder(), std::move(work), kLimit);
        return true;
    }));
    EXPECT_FALSE(fs::exists(clip(1)));
    EXPECT_TRUE(fs::exists(record()));
    EXPECT_TRUE(fs::exists(folder() / replay_name(1)));
    EXPECT_TRUE(has_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kLeftForNextStart), kId, 0, 0, 1)));

    NextStart(app).run(folder());
    EXPECT_NEAR(duration(clip(1)), 10.0, 0.3);
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_FALSE(fs::exists(folder() / replay_name(1)));
    EXPECT_TRUE(has_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kFinished), kId, 1, 0, "")));
}

TEST_F(LateCuts, SweepKeepsWhatARecordNeedsAndRemovesTheRest) {
    const auto asked = now_ms() - 60'000;
    video(40, whole());
    video(20, folder() / replay_name(1));  // named by a clip thread's cut
    video(20, folder() / replay_name(2));  // written after the save never answered was asked
    video(20, folder() / replay_name(3));  // an older run's, written before that ask
    video(20, folder() / replay_name(4));  // written once this run recorded: never taken
    changed_ago(whole(), 30s);
    changed_ago(folder() / replay_name(1), 70s);
    changed_ago(folder() / replay_name(2), 50s);
    changed_ago(folder() / replay_name(3), 120s);
    write_record(cuts({replay_cut(1, replay_name(1), 100, 85, 95), save_cut(1, asked, 120, 110, 118)}));
    write_summary(true);

    const auto this_run_recorded = now_ms() - 1000;
    auto plan = plan_late_cuts(folder(), app.states().expect<RecordControl>().busy, this_run_recorded);
    EXPECT_EQ(plan.kept_replays, (std::set<std::string>{replay_name(1), replay_name(2)}));
    ASSERT_EQ(plan.work.size(), 1u);
    EXPECT_EQ(plan.work[0].save_files, (std::map<std::uint64_t, std::string>{{1, replay_name(2)}}));
    remove_stale_replay_files(folder(), this_run_recorded, plan.kept_replays);
    EXPECT_TRUE(fs::exists(folder() / replay_name(1)));
    EXPECT_TRUE(fs::exists(folder() / replay_name(2)));
    EXPECT_FALSE(fs::exists(folder() / replay_name(3)));
    EXPECT_TRUE(fs::exists(folder() / replay_name(4)));

    NextStart(app).run(folder(), this_run_recorded);
    EXPECT_NEAR(duration(clip(1)), 10.0, 0.2);
    EXPECT_NEAR(duration(clip(2)), 8.0, 0.2) << "numbered after the clips the record names";
    EXPECT_FALSE(fs::exists(folder() / replay_name(1)));
    EXPECT_FALSE(fs::exists(folder() / replay_name(2)));
    EXPECT_TRUE(fs::exists(folder() / replay_name(4)));
    EXPECT_FALSE(summary_live(folder()));
    ASSERT_TRUE(read_meta(whole()));
    EXPECT_FALSE(fs::exists(record()));
}

// The sidecar, outliving its program, still writes the whole file: nothing is cut or deleted yet,
// and the files the record needs stay.
TEST_F(LateCuts, GameStillWrittenWaits) {
    video(40, whole());
    video(20, folder() / replay_name(1));
    changed_ago(whole(), 60s);
    changed_ago(folder() / replay_name(1), 30s);
    write_record(cuts({save_cut(1, now_ms() - 40'000, 120, 110, 118)}));
    const int fd = ::open(whole().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto plan = NextStart(app).run(folder());
    EXPECT_EQ(plan.still_written, std::vector<std::string>{kId});
    EXPECT_TRUE(plan.kept_replays.contains(replay_name(1)));
    EXPECT_TRUE(fs::exists(record()));
    EXPECT_FALSE(fs::exists(clip(1)));
    ::close(fd);
    // Looked at again once the writing stopped.
    const std::vector<std::string> only{kId};
    auto again = plan_late_cuts(folder(), app.states().expect<RecordControl>().busy, now_ms(), &only);
    ASSERT_EQ(again.work.size(), 1u);
    EXPECT_EQ(again.work[0].save_files.at(1), replay_name(1));
}

// A record damaged or made to lead elsewhere is refused and said so; no file it names or the game
// holds is touched, and the replay files written since it stay.
TEST_F(LateCuts, RefusedRecordsLoseNothing) {
    const fs::path outside = dir.path() / "ailleurs";
    fs::create_directories(outside);
    const auto valid = pending_cuts_text(cuts({replay_cut(1, replay_name(1), 100, 85, 95), whole_cut(2, 2, 8)}));
    testkit::write_file(outside / "reprise.json", valid);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"truncated", [&] { testkit::write_file(record(), valid.substr(0, valid.size() / 3)); }},
        {"a clip out of the folder",
         [&] {
             auto c = cuts({whole_cut(2, 2, 8)});
             testkit::write_file(record(), pending_cuts_text(c));
             auto text = testkit::read_file(record());
             text.replace(text.find("\"" + kId + "_clip02\""), kId.size() + 9, "\"../ailleurs/victime\"");
             testkit::write_file(record(), text);
         }},
        {"a link to a record elsewhere", [&] { fs::create_symlink(outside / "reprise.json", record()); }},
        {"another game's record under this name",
         [&] {
             auto text = valid;
             for (auto at = text.find(kId); at != std::string::npos; at = text.find(kId, at + 1))
                 text.replace(at, kId.size(), "HALVO_2026-03-01_21-05-08");
             testkit::write_file(record(), text);
         }},
        {"huge", [&] { testkit::write_file(record(), valid + std::string(5 << 20, ' ')); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        video(40, whole());
        video(20, folder() / replay_name(1));
        testkit::write_file(outside / "victime", "à garder");
        make();
        write_summary(true);
        const auto before = names();
        auto plan = NextStart(app).run(folder());
        EXPECT_TRUE(plan.work.empty());
        EXPECT_NE(testkit::read_file(logs.path() / "halvo.log").find("[WARN] reprise refusée, laissée telle quelle : " + kId + ".reprise.json ("),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(fs::symlink_status(record())));
        EXPECT_TRUE(plan.kept_replays.contains(replay_name(1)) || std::string(what) == "a link to a record elsewhere");
        EXPECT_EQ(names(), before);
        EXPECT_FALSE(read_meta(whole()));
        EXPECT_EQ(testkit::read_file(outside / "victime"), "à garder");
        EXPECT_EQ(testkit::read_file(outside / "reprise.json"), valid);
        fs::remove_all(folder());
        fs::create_directories(folder());
        fs::remove(logs.path() / "halvo.log");
        core::reset_log_for_tests();
        core::init_log(logs.path());
    }
}

// Folders as a killed run, or a damaged or forged record, leaves them: what the next start cuts,
// keeps, deletes and sets aside. The next start touches only the files the record's own recording
// made, with the player's limit, never one of the record's.
TEST_F(LateCuts, NextStartTouchesOnlyWhatTheRecordsOwnRecordingMade) {
    constexpr auto kDay = std::chrono::hours(24);
    const std::string yesterday = "HALVO_2026-02-28_20-00-00";
    // The same record under another game's name, or a name that is not one of ours.
    const auto of_game = [&](PendingCuts c, const std::string& id) {
        c.session = id;
        c.whole.session = id;
        if (c.whole_file) c.whole_file = id + ".mp4";
        for (auto& cut : c.cuts) {
            cut.meta.session = id;
            if (cut.clip) cut.clip = id + cut.clip->substr(kId.size());
        }
        return c;
    };
    const auto put = [&](const std::string& recording, const PendingCuts& c) {
        testkit::write_file(pending_cuts_path(folder(), recording), pending_cuts_text(c));
    };
    const auto library_video = [&](const std::string& id, std::chrono::hours age) {
        video(10, folder() / (id + ".mp4"));
        auto m = meta("full");
        m.session = id;
        m.seconds = 10;
        ASSERT_FALSE(write_meta(folder() / (id + ".mp4"), m));
        changed_ago(folder() / (id + ".mp4"), age);
        changed_ago(meta_path(folder() / (id + ".mp4")), age);
    };
    const std::string record_name = kId + std::string(kPendingCutsSuffix);
    const std::string aside = "reprises-refusees/";
    struct Case {
        const char* what;
        std::function<void()> lay_out;
        std::vector<std::string> left;                 // every file after the start and its sweep
        std::function<void()> check = [] {};
    };
    const Case cases[] = {
        {"two games' saves never answered, one replay file written 3 s after today's ask",
         [&] {
             const auto asked = now_ms() - 60'000;
             auto today = cuts({save_cut(1, asked, 120, 110, 118)});
             today.whole_file.reset();
             put(kId, today);
             auto before = of_game(cuts({save_cut(1, asked - 86'400'000, 120, 110, 118)}), yesterday);
             before.whole_file.reset();
             put(yesterday, before);
             video(20, folder() / replay_name(1));
             changed_ago(folder() / replay_name(1), 57s);
         },
         {kId + "_clip01.json", kId + "_clip01.mp4"},
         [&] {
             const auto cut = read_meta(clip(1));
             ASSERT_TRUE(cut);
             EXPECT_EQ(cut->events, meta("clip", 701.0).events) << "today's highlight";
         }},
        {"a record refused for one value keeps the replay file it names; an unrelated old one goes",
         [&] {
             auto c = cuts({replay_cut(1, replay_name(1), 100, 85, 95)});
             c.whole_file.reset();
             put(kId, c);
             auto text = testkit::read_file(record());
             text.replace(text.find("\"nextClip\": 1"), 13, "\"nextClip\": 10000");
             testkit::write_file(record(), text);
             video(20, folder() / replay_name(1));
             video(20, folder() / replay_name(2));
             changed_ago(folder() / replay_name(1), 70s);
             changed_ago(folder() / replay_name(2), 2 * kDay);
         },
         {record_name, replay_name(1)},
         [&] {
             // The log names how long its files are kept.
             EXPECT_NE(testkit::read_file(logs.path() / "halvo.log")
                           .find("[INFO] reprise " + record_name + " : 1 fichier(s) de replay qu'elle nomme gardé(s) jusqu'au "),
                       std::string::npos);
         }},
        {"a record refused long ago goes aside with the replay files it names",
         [&] {
             auto c = cuts({replay_cut(1, replay_name(1), 100, 85, 95)});
             c.whole_file.reset();
             put(kId, c);
             testkit::write_file(record(), testkit::read_file(record()).substr(0, 400));
             video(20, folder() / replay_name(1));
             video(20, folder() / replay_name(2));
             changed_ago(folder() / replay_name(1), 8 * kDay + 60s);
             changed_ago(record(), 8 * kDay);
             changed_ago(folder() / replay_name(2), 2 * kDay);
         },
         {aside + record_name, aside + replay_name(1), aside + std::string(kSetAsideNote)},
         [&] {
             EXPECT_NE(testkit::read_file(logs.path() / "halvo.log")
                           .find("[INFO] reprise " + record_name + " mise de côté avec 1 fichier(s) de replay dans " +
                                 (folder() / "reprises-refusees").string() + ", effacée avec eux au premier démarrage après le "),
                       std::string::npos);
         }},
        {"a record naming the player's own holiday.mp4 as its whole file",
         [&] {
             put("holiday", of_game(cuts({whole_cut(1, 2, 8)}, PendingFinish{false, std::nullopt, kLimit}), "holiday"));
             video(40, folder() / "holiday.mp4");
             a_while_later();
         },
         {"holiday.mp4", "holiday.reprise.json"}},
        {"a record naming the player's own trip.mp4, trimmed to 2 s",
         [&] {
             put("trip", of_game(cuts({}, PendingFinish{true, 2.0, kLimit}), "trip"));
             video(40, folder() / "trip.mp4");
             a_while_later();
         },
         {"trip.mp4", "trip.reprise.json"},
         [&] { EXPECT_NEAR(duration(folder() / "trip.mp4"), 40.0, 0.2); }},
        {"a record whose whole file is a finished, described library video",
         [&] {
             library_video(kId, std::chrono::hours(1));
             put(kId, cuts({whole_cut(1, 2, 8)}, PendingFinish{false, std::nullopt, kLimit}));
         },
         {kId + ".json", kId + ".mp4", kId + "_clip01.json", kId + "_clip01.mp4"},
         [&] {
             const auto kept = read_meta(whole());
             ASSERT_TRUE(kept);
             EXPECT_NEAR(kept->seconds, 10.0, 0.01) << "its description as it was";
         }},
        {"a record's own limit of 0 bytes",
         [&] {
             for (int day = 1; day <= 3; ++day) library_video(fmt::format("HALVO_2026-01-0{}_10-00-00", day), 24 * 30 * std::chrono::hours(1));
             video(20, whole());
             put(kId, cuts({}, PendingFinish{true, std::nullopt, 0}));
             a_while_later();
         },
         {"HALVO_2026-01-01_10-00-00.json", "HALVO_2026-01-01_10-00-00.mp4", "HALVO_2026-01-02_10-00-00.json",
          "HALVO_2026-01-02_10-00-00.mp4", "HALVO_2026-01-03_10-00-00.json", "HALVO_2026-01-03_10-00-00.mp4",
          kId + ".json", kId + ".mp4"}},
        {"clips the player deleted during the game and during the finishing",
         [&] {
             video(40, whole());
             const auto from_replay = replay_cut(1, replay_name(1), 100, 85, 95);
             const auto from_whole = whole_cut(2, 2, 8);
             finished_clip(from_replay);
             finished_clip(from_whole);
             put(kId, cuts({from_replay, from_whole, whole_cut(3, 20, 30)}, PendingFinish{true, std::nullopt, kLimit}));
             for (const auto& deleted : {*from_replay.clip, *from_whole.clip}) {
                 ASSERT_FALSE(delete_video(folder(), deleted));
                 note_clip_deleted(folder(), deleted, app.states().expect<RecordControl>().busy);
             }
             a_while_later();
         },
         {kId + ".json", kId + ".mp4", kId + "_clip03.json", kId + "_clip03.mp4"}},
        {"killed just after a save libobs never wrote: the whole file cut short mid-fragment, its summary live",
         [&] {
             const auto written = testkit::read_file(testkit::make_fixture(dir.path(), testkit::Fixture::fragmented));
             testkit::write_file(whole(), written.substr(0, written.find("mdat", written.rfind("moof")) + 996));
             put(kId, cuts({save_cut(1, now_ms() - 60'000, 3, 0.5, 2.9)}));
             write_summary(true);
             a_while_later();
         },
         {kId + std::string(kSummarySuffix), kId + ".json", kId + ".mp4", kId + "_clip01.json", kId + "_clip01.mp4"},
         [&] { EXPECT_FALSE(summary_live(folder())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.lay_out();
        const auto plan = NextStart(app).run(folder());
        remove_stale_replay_files(folder(), now_ms() - 1000, plan.kept_replays);
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(folder()))
            if (!e.is_directory()) left.push_back(fs::relative(e.path(), folder()).string());
        std::sort(left.begin(), left.end());
        auto expected = c.left;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
        c.check();
        fs::remove_all(folder());
        fs::create_directories(folder());
    }
}

}  // namespace
}  // namespace halvo::record
