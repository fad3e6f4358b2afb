#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "app/quit.hpp"
#include "record/library/library.hpp"
#include "record/library/replay_files.hpp"
#include "record/recording_end.hpp"
#include "record/sidecar/highlight_save.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/record_control.hpp"
#include "record/state/settings.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/sidecar_client/client_fixture.hpp"

namespace halvo::record {

using namespace state;
using namespace library;
using namespace sidecar;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kId = "HALVO_2026-03-01_21-05-09";

std::string replay_name(int save) { return "HALVO_replay_2026-03-01_21-05-" + std::to_string(10 + save); }

// A recording on the stand-in sidecar whose clock reads about 60 s, so that windows near 60 s lie
// inside the 10 s replay file the stand-in saves.
class HighlightSave : public testkit::FakeSidecarTest {
protected:
    HighlightSave() : app(shell::HeadlessOptions{}) {
        app.states().manage(std::make_shared<RecordControl>());
        fs::create_directories(videos());
    }
    ~HighlightSave() override {
        if (recording.sidecar) stop_sidecar(*recording.sidecar);
        wait_idle();
    }

    void start(const std::string& scenario, const std::vector<std::pair<std::string, std::string>>& more = {},
               SidecarDeadlines deadlines = quick(), bool keep_full = false, std::uint32_t replay_seconds = 120) {
        auto vars = more;
        if (std::none_of(more.begin(), more.end(), [](const auto& v) { return v.first == "CLIP"; }))
            vars.emplace_back("CLIP", testkit::make_video(dir.path(), 10).string());
        use(scenario, vars);
        auto the_plan = plan(keep_full, true);
        the_plan.replay_seconds = replay_seconds;
        auto started = start_sidecar(program(), the_plan, deadlines);
        ASSERT_TRUE(std::holds_alternative<SidecarSession>(started)) << std::get<std::string>(started);
        recording = replay_recording(std::move(std::get<SidecarSession>(started)), keep_full);
        recording.start->set(std::chrono::steady_clock::now() - 60s);
    }

    ClipWindow window(double start, double end, bool replaces = false) {
        return ClipWindow{{EventMark{EventKind::kill, 600.0}}, start, end, replaces};
    }
    // The 10 s file the stand-in writes is taken to end at the recording's clock when the save is
    // asked: the clock is set to read 60 s at that moment, so that windows near 60 s lie in the file
    // however long a loaded machine took since the start.
    void set_clock(double seconds) {
        recording.start->set(std::chrono::steady_clock::now() - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                     std::chrono::duration<double>(seconds)));
    }
    void ask(ClipWindow w) {
        if (recording.start && recording.start->get()) recording.start->set(std::chrono::steady_clock::now() - 60s);
        save_highlight(recording, app, std::move(w));
    }
    void save(ClipWindow w) {
        ask(std::move(w));
        settle_highlight_saves(recording, app);
        wait_idle();
    }
    // Takes the sidecar's answers until no save is under way.
    void take_answers_until_settled() {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!recording.saves_in_flight.empty() && std::chrono::steady_clock::now() < end) {
            take_highlight_answers(recording, app);
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(recording.saves_in_flight.empty()) << "still waiting for the saves after 60 s";
    }
    // Clip threads hold the game busy until their last file is written.
    void wait_idle() {
        auto& control = app.states().expect<RecordControl>();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (control.busy.busy(kId) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(control.busy.busy(kId));
    }
    fs::path clip(int n) const { return videos() / fmt::format("{}_clip{:02}.mp4", kId, n); }
    // Clips 1, 2, … are described as starting at these game times.
    void expect_clip_starts(const std::vector<double>& starts) const {
        for (std::size_t n = 1; n <= starts.size(); ++n) {
            SCOPED_TRACE(n);
            const auto meta = read_meta(clip(static_cast<int>(n)));
            ASSERT_TRUE(meta);
            ASSERT_TRUE(meta->startGameTime);
            EXPECT_NEAR(*meta->startGameTime, starts[n - 1], 0.05);
        }
    }
    int library_events() const {
        int n = 0;
        for (const auto& e : app.events()) n += e.event == "record-library";
        return n;
    }
    std::vector<std::string> saves_sent() const {
        std::vector<std::string> out;
        for (const auto& line : received())
            if (line == R"({"cmd":"save"})") out.push_back(line);
        return out;
    }

    // The replay file the sidecar writes for save `n` (a 10 s video), and its answer, the file ending
    // at `end` on the recording's clock; without a file, the answer names none.
    common::json answer(int n, double end, bool with_file = true) {
        const auto file = videos() / (replay_name(n) + ".mp4");
        if (with_file) fs::copy_file(testkit::make_video(dir.path(), 10), file, fs::copy_options::overwrite_existing);
        return common::json{{"event", "saved"},
                            {"path", with_file ? file.string() : ""},
                            {"save", static_cast<std::uint64_t>(n)},
                            {"end", end}};
    }
    // A recording with a 10 s replay buffer on a stand-in that answers no save by itself.
    void start_unanswered() {
        start("unanswered-save", {}, quick(), false, 10);
        recording.game_time_offset = 600.0;
    }
    // The window is handed over when the recording's clock reads `clock`.
    void hand_over_at(double clock, ClipWindow w) {
        set_clock(clock);
        save_highlight(recording, app, std::move(w));
    }
    // The last save asked is past its bound (the stand-in never answers it).
    void give_up_last() {
        ASSERT_FALSE(recording.saves_in_flight.empty());
        recording.saves_in_flight.back().asked -= 1h;
        take_highlight_answers(recording, app);
        ASSERT_FALSE(recording.given_up.empty());
    }
    // Once the clip threads are done: these clips and no other, and no replay file left.
    void expect_only_clips(const std::vector<double>& starts) {
        wait_idle();
        expect_clip_starts(starts);
        EXPECT_FALSE(fs::exists(clip(static_cast<int>(starts.size()) + 1)));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(videos()))
            if (entry.path().filename().string().starts_with(kReplayFilePrefix)) left.push_back(entry.path().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }
    void next_case() {
        if (recording.sidecar) stop_sidecar(*recording.sidecar);
        recording = ActiveRecording{};
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
        fs::remove(dir.path() / "received.txt");
    }

    shell::HeadlessApp app;
    ActiveRecording recording;
};

TEST_F(HighlightSave, SavedPathsThatMayBeUsed) {
    struct Case {
        std::string saved;
        fs::path left_alone;  // the file the sidecar wrote, which must stay untouched
    };
    const std::string name = replay_name(1);
    const Case cases[] = {
        {"empty", {}},
        {"other-folder", "ailleurs/" + name + ".mp4"},
        {"dotdot", name + ".mp4"},
        {"link-out", "videos/" + name + ".mp4"},
        {"mkv", "videos/" + name + ".mkv"},
    };
    for (const auto& c : cases) {
        start("", {{"SAVED", c.saved}});
        save(window(52, 58));
        EXPECT_TRUE(has_log("WARN", "clip non sauvé : replay sauvé sans fichier")) << c.saved;
        EXPECT_EQ(recording.clips_saved, 0u);
        EXPECT_FALSE(fs::exists(clip(1))) << c.saved;
        if (!c.left_alone.empty()) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / c.left_alone))) << c.saved;
        }
        if (c.saved == "link-out") {
            EXPECT_TRUE(fs::exists(dir.path() / "ailleurs" / (name + ".mp4")));
        }
        stop_sidecar(*recording.sidecar);
        recording.sidecar.reset();
        fs::remove_all(dir.path() / "ailleurs");
        fs::remove_all(videos());
        fs::remove(dir.path() / (name + ".mp4"));
        fs::create_directories(videos());
    }
}

// Whether the sidecar names the save its file answers or not (an older one does not).
TEST_F(HighlightSave, ReplayBecomesClipAndIsDeleted) {
    for (const std::string scenario : {"", "unnumbered"}) {
        SCOPED_TRACE(scenario);
        const int events_before = library_events();
        start(scenario);
        save(window(52, 58));
        ASSERT_TRUE(fs::exists(clip(1)));
        const auto meta = read_meta(clip(1));
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->kind, "clip");
        EXPECT_EQ(meta->session, kId);
        EXPECT_NEAR(meta->seconds, 6.0, 1.0);
        EXPECT_FALSE(fs::exists(videos() / (replay_name(1) + ".mp4")));
        EXPECT_FALSE(fs::exists(videos() / (kId + "_clip01.part")));
        EXPECT_EQ(library_events() - events_before, 1);
        EXPECT_EQ(recording.clips_saved, 1u);
        ASSERT_TRUE(recording.last_clip);
        EXPECT_EQ(recording.last_clip->path, clip(1));
        stop_sidecar(*recording.sidecar);
        wait_idle();
        recording = ActiveRecording{};
        fs::remove_all(videos());
        fs::create_directories(videos());
    }
}

TEST_F(HighlightSave, TwoWindowsThenOneReopened) {
    start("");
    save(window(50, 55));
    save(window(53, 58));
    EXPECT_EQ(saves_sent().size(), 2u);
    EXPECT_TRUE(fs::exists(clip(1)));
    EXPECT_TRUE(fs::exists(clip(2)));
    // The second window, reopened by a later mark, is made anew under its own number, as the
    // built-in engine would number it.
    save(window(50, 59, true));
    EXPECT_EQ(recording.clips_saved, 3u);
    EXPECT_EQ(recording.clips_replaced, 1u);
    EXPECT_TRUE(fs::exists(clip(1)));
    EXPECT_TRUE(fs::exists(meta_path(clip(1))));
    const auto remade = read_meta(clip(2));
    ASSERT_TRUE(remade);
    EXPECT_GT(remade->seconds, 8.5) << "the new clip of 9 s, not the first one of 5";
    EXPECT_FALSE(fs::exists(clip(3)));
}

TEST_F(HighlightSave, ReopenedAfterAFailedSaveReplacesNothing) {
    start("second-save-fails");
    save(window(50, 55));
    save(window(53, 58));
    EXPECT_TRUE(has_log("WARN", "clip non sauvé : sauvegarde du replay refusée"));
    EXPECT_EQ(recording.clips_saved, 1u);
    EXPECT_FALSE(recording.last_clip);
    save(window(53, 59, true));
    EXPECT_EQ(recording.clips_saved, 2u);
    EXPECT_EQ(recording.clips_replaced, 0u);
    EXPECT_TRUE(fs::exists(clip(1)));
    EXPECT_TRUE(fs::exists(clip(2)));  // the next free number
}

// A save answered after its wait was given up (the sidecar answered nothing meanwhile, not even
// its statistics): the clip is still cut when the answer comes, whether the recorder's passes
// take it or the stop of the sidecar meets it; and the next save is answered on its own.
TEST_F(HighlightSave, LateAnswerIsStillCut) {
    {
        SCOPED_TRACE("taken by the passes, from a sidecar that does not number its answers");
        auto deadlines = quick();
        deadlines.saved = 500ms;  // the stand-in answers the first save after 1.6 s
        start("late-save,unnumbered", {{"SCALE", "0.1"}}, deadlines);
        save(window(52, 58));
        EXPECT_TRUE(has_log("WARN", "clip non sauvé : moteur libobs muet (attendu : saved)"));
        EXPECT_TRUE(recording.saves_in_flight.empty());
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!fs::exists(clip(1)) && std::chrono::steady_clock::now() < deadline) {
            take_highlight_answers(recording, app);
            std::this_thread::sleep_for(20ms);
        }
        wait_idle();
        EXPECT_TRUE(fs::exists(clip(1)));
        EXPECT_TRUE(recording.given_up.empty());
        save(window(52, 58));
        EXPECT_TRUE(fs::exists(clip(2)));
        EXPECT_EQ(recording.clips_saved, 2u);
        EXPECT_FALSE(fs::exists(videos() / (replay_name(1) + ".mp4")));
        EXPECT_FALSE(fs::exists(videos() / (replay_name(2) + ".mp4")));
    }
    stop_sidecar(*recording.sidecar);
    recording = ActiveRecording{};
    fs::remove_all(videos());
    fs::create_directories(videos());
    {
        SCOPED_TRACE("taken by the stop");
        // The stand-in, busy with the save for 8 s, does not even answer for its statistics: the
        // wait gives up long before the usual deadline, and the stop still takes the answer.
        start("late-save", {{"SCALE", "0.5"}});
        save(window(52, 58));
        EXPECT_TRUE(has_log("WARN", "clip non sauvé : moteur libobs muet (attendu : saved)"));
        EXPECT_FALSE(fs::exists(clip(1)));
        EXPECT_EQ(stop_sidecar(*recording.sidecar, [&](common::json event) { take_late_saved(recording, app, std::move(event)); }),
                  std::nullopt);
        wait_idle();
        EXPECT_TRUE(fs::exists(clip(1)));
        EXPECT_EQ(recording.clips_saved, 1u);
        EXPECT_FALSE(fs::exists(videos() / (replay_name(1) + ".mp4")));
    }
}

// A save given up while libobs still writes its file (starved, the sidecar answers nothing
// meanwhile, not even its statistics), and the next window's save asked at once: the late file,
// written after that second save was asked, answers the first save and no other, and each file is
// cut with its own save's times. Taken for the second's, the first window came out empty and the
// second was cut from the first's file.
TEST_F(HighlightSave, ALateFileIsNeverTakenForTheNextSave) {
    auto deadlines = quick();
    deadlines.saved = 500ms;
    start("late-first-save", {}, deadlines);
    recording.game_time_offset = 600.0;
    set_clock(60.0);
    save_highlight(recording, app, window(52, 58));
    while (!recording.saves_in_flight.empty()) {
        take_highlight_answers(recording, app);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(recording.given_up.empty());
    set_clock(68.5);
    save_highlight(recording, app, window(62, 65));
    settle_highlight_saves(recording, app);
    wait_idle();

    EXPECT_EQ(saves_sent().size(), 2u);
    EXPECT_TRUE(recording.given_up.empty());
    struct Expected {
        double start_game_time;
        double seconds;  // from the key frame at or before the window's start (one a second)
    };
    const Expected expected[] = {{652.0, 6.0}, {662.0, 3.5}};
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const auto meta = read_meta(clip(n));
        ASSERT_TRUE(meta);
        ASSERT_TRUE(meta->startGameTime);
        EXPECT_NEAR(*meta->startGameTime, expected[n - 1].start_game_time, 0.05);
        EXPECT_GE(meta->seconds, expected[n - 1].seconds - 0.1);
        EXPECT_LE(meta->seconds, expected[n - 1].seconds + 1.1);
    }
    for (int save = 1; save <= 2; ++save) EXPECT_FALSE(fs::exists(videos() / (replay_name(save) + ".mp4"))) << save;
}

// A save libobs carries out late (starved, the sidecar answers nothing meanwhile, not even its
// statistics) does not hold the window handed over after it: that window's save is asked at once,
// while the replay buffer holds it, and each window gets its clip from its own file. Asked only
// once the first save was answered or given up, the first was reported lost meanwhile and the
// second never asked before the stop.
TEST_F(HighlightSave, ALaterWindowIsAskedWhileAnEarlierSaveIsPending) {
    start("late-first-save");
    recording.game_time_offset = 600.0;
    set_clock(60.0);
    save_highlight(recording, app, window(52, 58));
    set_clock(68.5);
    save_highlight(recording, app, window(62, 65));
    settle_highlight_saves(recording, app);
    wait_idle();

    EXPECT_EQ(saves_sent().size(), 2u);
    EXPECT_FALSE(has_log("WARN", "clip non sauvé : moteur libobs muet (attendu : saved)"));
    expect_clip_starts({652.0, 662.0});
    for (int save = 1; save <= 2; ++save) EXPECT_FALSE(fs::exists(videos() / (replay_name(save) + ".mp4"))) << save;
}

// A 20 s replay file whose pictures show their own moment (brightness 20 + 10 per second), where
// libobs fell behind and repeated its picture of second 3 until second 12. The sidecar tells the
// file ends at the recording's second 70 and names that stretch (53 … 62): a clip whose window
// starts inside it begins at the first new picture and is described from there, or is lost when
// too little is left, and said so. Cut where the window starts, it opened on a picture 5 s older.
TEST_F(HighlightSave, AClipOpensOnAPictureOfItsOwnMoment) {
    const auto video = testkit::made_once(
        dir.path(), "clock_frozen.mp4",
        "ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=160x120:r=25:d=20 "
        "-vf \"geq=lum='if(between(T,3,12),50,20+10*T)':cb=128:cr=128,format=yuv420p\" "
        "-c:v libx264 -preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0 -bf 0 {} 2>&1");
    // The moment the first picture of a clip shows, on the recording's clock.
    const auto first_moment = [](const fs::path& clip) -> std::optional<double> {
        const auto bytes = testkit::run_capture(
            fmt::format("ffmpeg -nostdin -v error -i '{}' -frames:v 1 -f rawvideo -pix_fmt yuv420p -", clip.string()));
        if (!bytes || bytes->size() < 160 * 120) return std::nullopt;
        double sum = 0;
        for (std::size_t i = 0; i < 160 * 120; ++i) sum += static_cast<unsigned char>((*bytes)[i]);
        return 50.0 + (sum / (160 * 120) - 20.0) / 10.0;
    };
    struct Case {
        ClipWindow window;
        std::optional<double> described;  // the clip's start; none: lost
    };
    const Case cases[] = {
        {window(58, 66), 62.0},
        {window(58, 64), std::nullopt},
        {window(63, 67), 63.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.start);
        start("", {{"CLIP", video.string()}, {"ENDS", "70"}, {"REPEATS", "[[53,62]]"}});
        recording.game_time_offset = 600.0;
        save(c.window);
        const auto meta = read_meta(clip(1));
        EXPECT_EQ(meta.has_value(), c.described.has_value());
        if (meta) {
            ASSERT_TRUE(meta->startGameTime);
            EXPECT_NEAR(*meta->startGameTime, 600.0 + *c.described, 0.01);
            const auto shown = first_moment(clip(1));
            ASSERT_TRUE(shown);
            EXPECT_NEAR(*shown, *c.described, 1.5);
        }
        EXPECT_EQ(has_log("INFO", "clip raccourci de 4.0 s : libobs en retard, ses premières images répétaient un "
                                  "moment plus ancien"),
                  c.described == 62.0);
        EXPECT_EQ(has_log("WARN", "clip non sauvé : libobs en retard : les images du moment de 58.0 à 64.0 s "
                                  "répétaient un moment plus ancien"),
                  !c.described);
        stop_sidecar(*recording.sidecar);
        wait_idle();
        recording = ActiveRecording{};
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
    }
}

// A window reopened by a later mark (made anew in place of the one handed over before it) whose
// save went unanswered while the recording writes a whole file, and a later window set aside for
// that file meanwhile (handed over once the replay buffer no longer held its start). Whether the
// reopened window is cut from the whole file once its late answer is no longer awaited, or from
// that late answer, the later window keeps its own clip. Both took the later window's place, and
// it was lost without a word.
TEST_F(HighlightSave, AReopenedWindowNeverTakesALaterWindowsPlace) {
    for (const bool late_answer : {false, true}) {
        SCOPED_TRACE(late_answer ? "its late answer" : "no answer");
        start("", {{"WHOLE", testkit::make_video(dir.path(), 80).string()}}, quick(), true, 10);
        recording.game_time_offset = 600.0;
        // The window handed over first got its clip; the one reopened from it was handed over
        // second, and its save was given up.
        recording.windows_handed = 2;
        auto reopened = window(52, 60, true);
        reopened.handed = 2;
        ReplaySave unanswered_save;
        unanswered_save.number = 1;
        unanswered_save.save_clock = 61.0;
        unanswered_save.requested = std::chrono::system_clock::now();
        recording.given_up.push_back(GivenUpSave{unanswered_save, {reopened}, std::chrono::steady_clock::now() + 60s});
        set_clock(75.0);
        save_highlight(recording, app, window(62, 65));
        ASSERT_EQ(recording.whole_file_clips.size(), 1u) << "set aside: the buffer no longer holds its start";
        if (late_answer) {
            const auto file = videos() / (replay_name(1) + ".mp4");
            fs::copy_file(testkit::make_video(dir.path(), 10), file);
            take_late_saved(recording, app, common::json{{"event", "saved"}, {"path", file.string()}, {"save", 1}, {"end", 61.0}});
        }
        end_recording(app, std::move(recording), Settings{});
        recording = ActiveRecording{};
        wait_idle();

        // The later window keeps the number it was given; the reopened one takes the next.
        expect_clip_starts({662.0, 652.0});
        EXPECT_FALSE(fs::exists(clip(3)));
        EXPECT_EQ(has_log("INFO", fmt::format("clip {}_clip02 : sauvegarde du replay sans réponse, coupé de la vidéo "
                                              "entière après la partie",
                                              kId)),
                  !late_answer);
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
    }
}

// The recorder does not wait for the sidecar's answer: it goes on with its passes and takes the
// answer when it comes (the stand-in answers once it reads the next command: here the request
// for its statistics that the wait sends).
TEST_F(HighlightSave, TheSaveIsAskedWithoutWaitingForItsAnswer) {
    start("held-save");
    ask(window(52, 58));
    EXPECT_FALSE(recording.saves_in_flight.empty());
    EXPECT_EQ(recording.clips_saved, 0u);
    take_highlight_answers(recording, app);
    EXPECT_FALSE(recording.saves_in_flight.empty()) << "no answer yet";
    settle_highlight_saves(recording, app);
    wait_idle();
    EXPECT_TRUE(recording.saves_in_flight.empty());
    EXPECT_TRUE(fs::exists(clip(1)));
    EXPECT_FALSE(has_log("WARN", "clip non sauvé : moteur libobs muet (attendu : saved)"));
}

// Windows ready together (two in one pass, or every window open at the stop) are never two saves
// in flight: libobs would fold them into one answer. One save is asked, and its file, which ends
// after every one of them, gives each its clip, numbered in order. The answer is given here once
// every window is handed over, as a real save takes seconds: a stand-in answering at once could
// answer between two windows, and the next window would then rightly ask a save of its own.
TEST_F(HighlightSave, WindowsReadyTogetherShareOneSave) {
    start("unanswered-save");
    for (const auto& w : {window(50, 53), window(52, 55), window(54, 57), window(55, 59)}) ask(w);
    EXPECT_EQ(recording.sidecar->saves_sent, 1u);
    take_late_saved(recording, app, answer(1, 60.0));
    settle_highlight_saves(recording, app);
    wait_idle();
    EXPECT_EQ(saves_sent().size(), 1u);
    const double lengths[] = {3.0, 3.0, 3.0, 4.0};
    for (int n = 1; n <= 4; ++n) {
        const auto meta = read_meta(clip(n));
        ASSERT_TRUE(meta) << n;
        // From the key frame at or before the window's start (one a second here).
        EXPECT_GE(meta->seconds, lengths[n - 1] - 0.1) << n;
        EXPECT_LE(meta->seconds, lengths[n - 1] + 1.1) << n;
    }
    EXPECT_EQ(recording.clips_saved, 4u);
    EXPECT_FALSE(fs::exists(videos() / (replay_name(1) + ".mp4"))) << "deleted once its last clip is cut";
}

// While the sidecar's statistics show its recording advancing, a slow save is waited for past
// the wait of a silent one; a recording that stalls has its save given up.
TEST_F(HighlightSave, ASlowSaveIsWaitedForWhileTheRecordingAdvances) {
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled" : "advancing");
        auto deadlines = quick();
        deadlines.saved = 1500ms;
        start(stalled ? "unanswered-save,stalled" : "unanswered-save", {}, deadlines);
        ask(window(52, 58));
        // Several looks at the statistics, each at least a second apart: longer than the wait.
        while (!recording.saves_in_flight.empty() && recording.sidecar->status->stats_read.load() < 4) {
            take_highlight_answers(recording, app);
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(recording.saves_in_flight.empty(), stalled);
        // Its statistics answered all along: the log says the recording stalled, not a silence.
        EXPECT_EQ(has_log("WARN", "clip non sauvé : sauvegarde du replay abandonnée : libobs n'a encodé aucune image en 1.5 s"),
                  stalled);
        EXPECT_FALSE(has_log("WARN", "clip non sauvé : moteur libobs muet (attendu : saved)"));
        stop_sidecar(*recording.sidecar);
        recording = ActiveRecording{};
    }
}

// A save never answered while the recording advances is given up once its answer is overdue: the
// replay buffer's length (2 s here) plus the margin a save may go without the recording
// advancing. The statistics advance all along, so only that bound ends the wait. A save libobs
// wrote an empty file for (its muxer gave up on a full disk) is answered by an `error` naming it,
// the file removed by the sidecar. Either way its window is lost and said so at once, with why,
// or, when the recording writes a whole file, cut from it after the game.
TEST_F(HighlightSave, AnUnansweredSaveIsGivenUpPastTheReplayLength) {
    struct Case {
        const char* name;
        std::string scenario, saved;
        std::chrono::milliseconds patience;
        std::uint32_t replay_seconds;
        std::string lost;
    };
    const Case cases[] = {
        {"unanswered", "unanswered-save", "copy", 1500ms, 2,
         "sauvegarde du replay abandonnée : sans réponse de libobs en 3.5 s, l'enregistrement avançant"},
        {"empty file", "", "zero-bytes", quick().saved, 10,
         "sauvegarde du replay 1 : fichier vide, supprimé : " + (videos() / (replay_name(1) + ".mp4")).string()},
    };
    for (const auto& c : cases)
        for (const bool whole_file : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, {}", c.name, whole_file ? "whole file" : "highlights only"));
            auto deadlines = quick();
            deadlines.saved = c.patience;
            start(c.scenario, {{"SAVED", c.saved}, {"WHOLE", testkit::make_video(dir.path(), 70).string()}}, deadlines,
                  whole_file, c.replay_seconds);
            ask(window(58.5, 60));
            take_answers_until_settled();
            EXPECT_EQ(has_log("WARN", "clip non sauvé : " + c.lost), !whole_file);
            end_recording(app, std::move(recording), Settings{});
            recording = ActiveRecording{};
            wait_idle();
            EXPECT_EQ(fs::exists(clip(1)), whole_file);
            EXPECT_EQ(has_log("INFO", fmt::format("clip {}_clip01 : sauvegarde du replay sans réponse, coupé de la "
                                                  "vidéo entière après la partie",
                                                  kId)),
                      whole_file);
            fs::remove_all(videos());
            fs::create_directories(videos());
            fs::remove(logs.path() / "halvo.log");
        }
}

// libobs stops the replay buffer at the first save and the sidecar starts it again at 55 s: the
// save is answered as lost with the buffer, its window logged lost with the sidecar's reason; a
// window handed over later that only the lost buffer held is lost too, said so without a save
// asked for it; a later window gets its clip from the new buffer's file.
TEST_F(HighlightSave, WindowsOnlyInAReplayBufferLibobsStoppedAreLostWithThatReason) {
    start("replay-lost", {{"REPLAY_FROM", "55"}}, quick(), false, 10);
    ask(window(52, 55));
    ASSERT_TRUE(wait_log("WARN", "moteur OBS : tampon de replay arrêté par libobs (code -8), relancé à 55.0 s : ce "
                                 "qu'il tenait est perdu"));
    take_answers_until_settled();
    EXPECT_TRUE(has_log("WARN", "clip non sauvé : sauvegardes du replay jusqu’à la 1 perdues : tampon de replay arrêté "
                                "par libobs (code -8), ce qu’il tenait est perdu"));
    ask(window(53, 56.5));
    EXPECT_TRUE(has_log("WARN", "clip non sauvé : moment de 53.0 à 56.5 s perdu avec le tampon de replay, arrêté par "
                                "libobs et relancé à 55.0 s"));
    EXPECT_EQ(saves_sent().size(), 1u) << "no save asked for a moment the new buffer never held";
    save(window(56, 60));
    EXPECT_EQ(saves_sent().size(), 2u);
    EXPECT_TRUE(fs::exists(clip(1)));
    EXPECT_FALSE(fs::exists(clip(2)));
}

// Only the first save is never answered (libobs's muxer hung on it); the sidecar gives it up past
// the replay buffer's length and its margin, as the desktop program does, and answers the next
// saves. Every highlight after it gets its clip from its own save; its own window, which the later
// files no longer hold (the recording went on meanwhile), is cut from the whole file after the
// game. With a sidecar that held every later save behind the first, none did; cut from the next
// save's file, the first came out empty.
TEST_F(HighlightSave, OnlyTheSaveNeverAnsweredIsLost) {
    auto deadlines = quick();
    deadlines.saved = 1500ms;
    // The stand-in gives the first save up after (4 + 15) x 0.25 s, the desktop after 4 + 1.5 s.
    start("first-save-unanswered", {{"WHOLE", testkit::make_video(dir.path(), 70).string()}, {"SCALE", "0.25"}},
          deadlines, true, 4);
    recording.game_time_offset = 600.0;
    set_clock(40.0);
    save_highlight(recording, app, window(37, 39.5));
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!recording.saves_in_flight.empty() && std::chrono::steady_clock::now() < end) {
        take_highlight_answers(recording, app);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(recording.saves_in_flight.empty()) << "still waiting for the first save after 60 s";
    // The 10 s files the stand-in writes end where each save is asked.
    for (const double at : {60.0, 62.0}) {
        set_clock(at);
        save_highlight(recording, app, window(at - 3, at - 0.5));
        settle_highlight_saves(recording, app);
    }
    end_recording(app, std::move(recording), Settings{});
    recording = ActiveRecording{};
    wait_idle();

    EXPECT_EQ(saves_sent().size(), 3u);
    // The two later windows from their saves, numbered as they came; the first, kept for a late
    // answer until the end, from the whole file.
    const double starts[] = {57.0, 59.0, 37.0};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const auto meta = read_meta(clip(n));
        ASSERT_TRUE(meta);
        ASSERT_TRUE(meta->startGameTime);
        EXPECT_NEAR(*meta->startGameTime, 600.0 + starts[n - 1], 0.05);
        // From the key frame at or before the window's start (one a second here).
        EXPECT_GE(meta->seconds, 2.4);
        EXPECT_EQ(has_log("INFO", fmt::format("clip {}_clip{:02} : sauvegarde du replay sans réponse, coupé de la "
                                              "vidéo entière après la partie",
                                              kId, n)),
                  n == 3);
    }
    for (const auto& entry : fs::directory_iterator(videos()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(kReplayFilePrefix)) << entry.path();
}

// Two saves given up, each then answered by libobs's threads in either order, with or without a
// file: each answer settles its own save, and a file answering the later one also serves the earlier
// windows it holds. Folded into one record, the first answer without a file forgot both windows,
// and the second's file matched nothing and stayed in the folder.
TEST_F(HighlightSave, EachSaveGivenUpKeepsItsOwnAnswer) {
    struct Case {
        const char* what;
        bool first_file, second_file;
        bool second_first;         // the second save's answer comes first
        std::vector<double> clips;  // the clips' starts on the game clock, in their numbers' order
        double second_end = 62.0;   // where the second save's file ends
    };
    // Both were given up past the bound at which the sidecar gives a save up too: each is answered
    // by its own file only, and a later save's file, ending past the start of the first's window,
    // never makes the first's clip of the wrong moment.
    const Case cases[] = {
        {"the first without a file, then the second", false, true, false, {655.0}},
        {"the second without a file, then the first", true, false, true, {653.0}},
        // Each clip is numbered as its file comes.
        {"the second's file first: it holds both", true, true, true, {655.0, 653.0}},
        {"the second's file first, no longer holding the first's start", true, true, true, {655.0, 653.0}, 65.0},
        {"each its own file, in order", true, true, false, {653.0, 655.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_unanswered();
        hand_over_at(60.0, window(53, 58));
        give_up_last();
        hand_over_at(62.0, window(55, 61));
        give_up_last();
        ASSERT_EQ(recording.given_up.size(), 2u);

        auto first = answer(1, 60.0, c.first_file);
        auto second = answer(2, c.second_end, c.second_file);
        if (c.second_first) std::swap(first, second);
        take_late_saved(recording, app, first);
        take_late_saved(recording, app, second);
        expect_only_clips(c.clips);
        EXPECT_TRUE(recording.given_up.empty());
        next_case();
    }
}

// A later file holds the end of a window but no longer its start. Whether that window's save was
// still awaited or given up before the sidecar gives a save up (silent, or its recording not
// advancing: the sidecar may still have asked it together with the later one), its clip keeps what
// the file holds, from a second inside the buffer. Given up past the bound at which the sidecar
// gives it up too, only its own file answers it: the later file never makes its clip.
TEST_F(HighlightSave, ALaterFileShortensAWindowGivenUpAsOneAwaited) {
    enum class First { awaited, given_up_early, given_up_with_the_sidecar };
    for (const auto first : {First::awaited, First::given_up_early, First::given_up_with_the_sidecar}) {
        SCOPED_TRACE(static_cast<int>(first));
        start_unanswered();
        hand_over_at(56.0, window(47, 55.5));
        if (first != First::awaited) give_up_last();
        if (first == First::given_up_early) recording.given_up.back().own_answer_only = false;
        hand_over_at(60.0, window(57, 59.5));
        // The answer to the second save only: its file holds from 50 to 60.
        take_late_saved(recording, app, answer(2, 60.0));
        EXPECT_TRUE(recording.saves_in_flight.empty());
        if (first == First::given_up_with_the_sidecar) {
            expect_only_clips({657.0});
            EXPECT_EQ(recording.given_up.size(), 1u) << "its own answer may still come";
        } else {
            expect_only_clips({651.0, 657.0});
            EXPECT_TRUE(has_log("INFO", "clip raccourci de 4.0 s : son début était sorti du tampon de replay (10 s)"));
            EXPECT_TRUE(recording.given_up.empty());
        }
        next_case();
    }
}

// A file comes for a save already settled: a later answer covered it, or it was given up and its
// late answer no longer awaited. It serves the windows still waiting to be asked that it holds, and
// goes; left alone, such files stayed in the folder until the next start.
TEST_F(HighlightSave, AFileForASettledSaveIsUsedOrRemoved) {
    struct Case {
        const char* what;
        bool forgotten;      // the save was given up and forgotten, else a later answer covered it
        bool window_waiting;  // a window waits to be asked, which the file holds
    };
    const Case cases[] = {
        {"covered by a later answer", false, false},
        {"given up and forgotten", true, false},
        {"given up and forgotten, a window waiting", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_unanswered();
        hand_over_at(60.0, window(53, 58));
        if (c.forgotten) {
            give_up_last();
            recording.given_up.front().forgotten = std::chrono::steady_clock::now();
            take_highlight_answers(recording, app);
            ASSERT_TRUE(recording.given_up.empty());
        } else {
            hand_over_at(62.0, window(55, 61));
            take_late_saved(recording, app, answer(2, 62.0));
        }
        if (c.window_waiting) recording.unsaved_windows.push_back(window(51, 59));
        take_late_saved(recording, app, answer(1, 60.0));
        expect_only_clips(c.forgotten ? c.window_waiting ? std::vector<double>{651.0} : std::vector<double>{}
                                      : std::vector<double>{653.0, 655.0});
        EXPECT_TRUE(recording.unsaved_windows.empty());
        next_case();
    }
}

// The sidecar asks libobs for a save only once the save before it is answered or given up: the
// file it then names ends far past the request (here 22 s past the window's end, with a 10 s
// buffer) and no longer holds the window. The window is cut from the whole file after the game
// when the recording writes one, else lost and said why. Cut from that file, it came out empty.
TEST_F(HighlightSave, AFileAskedOfLibobsLateNoLongerHoldingItsWindow) {
    for (const bool whole_file : {false, true}) {
        SCOPED_TRACE(whole_file ? "whole file" : "highlights only");
        start("", {{"ENDS", "80"}, {"WHOLE", testkit::make_video(dir.path(), 90).string()}}, quick(), whole_file, 10);
        recording.game_time_offset = 600.0;
        save(window(52, 58));
        end_recording(app, std::move(recording), Settings{});
        recording = ActiveRecording{};
        wait_idle();
        if (whole_file) expect_clip_starts({652.0});
        else EXPECT_FALSE(fs::exists(clip(1)));
        EXPECT_EQ(has_log("INFO", fmt::format("clip {}_clip01 : moment sorti du tampon de replay, coupé de la vidéo "
                                              "entière après la partie",
                                              kId)),
                  whole_file);
        EXPECT_EQ(has_log("WARN", "clip non sauvé : moment sorti du tampon de replay (10 s) : sa sauvegarde n'a pu être "
                                  "demandée que 22 s après sa fin"),
                  !whole_file);
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
    }
}

// A window handed over late (the recorder held up), while the save before it is still under way.
// If the replay buffer (10 s here) still holds its start by then, its clip comes from its own
// save; if not, it is cut from the whole file after the game when the recording writes one; else
// the part still held makes a shorter clip, or it is lost and the log says why. Each clip made is
// described from where it really starts on the game clock.
TEST_F(HighlightSave, AWindowHandedOverLate) {
    struct Case {
        const char* what;
        bool whole_file;
        double clock_at_hand_over;  // the window starts at 13 and ends at 19
        int saves;
        bool second_clip;
        double second_start;  // where its clip starts
    };
    const Case cases[] = {
        {"still in the buffer", false, 22.0, 2, true, 13.0},
        {"its end still in the buffer, no whole file", false, 24.5, 2, true, 15.5},
        {"out of the buffer, no whole file", false, 30.0, 1, false, 0.0},
        {"out of the buffer, cut from the whole file", true, 30.0, 1, true, 13.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A buffer as long as the 10 s file the stand-in saves.
        start("held-save", {{"WHOLE", testkit::make_video(dir.path(), 40).string()}}, quick(), c.whole_file, 10);
        recording.game_time_offset = 600.0;
        set_clock(12.0);
        save_highlight(recording, app, window(4, 10));
        // The first save is answered once the next command comes: its own, or a look at the
        // statistics.
        set_clock(c.clock_at_hand_over);
        save_highlight(recording, app, window(13, 19));
        while (!recording.saves_in_flight.empty() || !recording.unsaved_windows.empty()) {
            take_highlight_answers(recording, app);
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(saves_sent().size(), static_cast<std::size_t>(c.saves));
        end_recording(app, std::move(recording), Settings{});
        recording = ActiveRecording{};
        wait_idle();

        // Set aside for the whole file as it was handed over, before the first save's answer, the
        // second window took the first number free then.
        const auto number = [&](int n) { return c.whole_file ? 3 - n : n; };
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            const auto meta = read_meta(clip(number(n)));
            if (n == 2 && !c.second_clip) {
                EXPECT_FALSE(fs::exists(clip(n)));
                EXPECT_FALSE(meta);
                continue;
            }
            ASSERT_TRUE(meta);
            ASSERT_TRUE(meta->startGameTime);
            // A shortened clip starts where the buffer held it when the save was asked, a moment
            // after the clock was set.
            EXPECT_NEAR(*meta->startGameTime, 600.0 + (n == 1 ? 4.0 : c.second_start), n == 1 ? 0.05 : 0.3);
            // From the key frame at or before the window's start (one a second here).
            const double length = n == 1 ? 6.0 : 19.0 - c.second_start;
            EXPECT_GE(meta->seconds, length - 0.1);
            EXPECT_LE(meta->seconds, length + 1.1);
        }
        EXPECT_EQ(has_log("WARN", "clip non sauvé : moment sorti du tampon de replay (10 s) : sa sauvegarde n'a pu être "
                                  "demandée que 11 s après sa fin"),
                  !c.second_clip);
        const auto lines = log_lines();
        const bool shortened = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("[INFO] clip raccourci de 2.") != std::string::npos &&
                   line.ends_with(" s : son début était sorti du tampon de replay (10 s)");
        });
        EXPECT_EQ(shortened, c.second_start == 15.5);
        EXPECT_EQ(has_log("INFO", fmt::format("clip {}_clip{:02} : moment sorti du tampon de replay, coupé de la vidéo "
                                              "entière après la partie",
                                              kId, number(2))),
                  c.whole_file);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(videos()))
            if (entry.path().filename().string().starts_with(kReplayFilePrefix)) left.push_back(entry.path().string());
        EXPECT_TRUE(left.empty()) << left.front();
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
        fs::remove(dir.path() / "received.txt");
    }
}

// The recording ends while a save is under way, with a window still open (the game's last fight,
// handed over as the previous save usually still runs): that window's save is asked before the
// stop, while the replay buffer still holds it, and every save asked is waited for within its
// bound. A save answered gives its clip from its own file; one still unanswered past its bound is
// cut from the whole file when the recording writes one, else lost and said so at once.
TEST_F(HighlightSave, TheEndAsksTheLastWindowsBeforeTheStop) {
    struct Case {
        const char* scenario;
        bool whole_file;
        bool answered;
    };
    const Case cases[] = {
        {"held-save", false, true},
        {"held-save", true, true},
        {"unanswered-save", false, false},
        {"unanswered-save", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}, {}", c.scenario, c.whole_file ? "whole file" : "replay buffer only"));
        auto deadlines = quick();
        // An unanswered save is given up after half a second of silence.
        if (!c.answered) deadlines.saved = 500ms;
        start(c.scenario, {{"WHOLE", testkit::make_video(dir.path(), 40).string()}}, deadlines, c.whole_file, 10);
        recording.game_time_offset = 600.0;
        set_clock(30.0);
        save_highlight(recording, app, window(22, 28));
        set_clock(35.0);
        recording.windows.push_back(window(31, 34));
        end_recording(app, std::move(recording), Settings{});
        recording = ActiveRecording{};
        wait_idle();

        const auto lines = received();
        const auto stop = std::find(lines.begin(), lines.end(), R"({"cmd":"stop"})");
        ASSERT_NE(stop, lines.end());
        EXPECT_EQ(std::count(lines.begin(), stop, R"({"cmd":"save"})"), 2) << "both saves asked before the stop";
        const bool kept = c.answered || c.whole_file;
        const double starts[] = {622.0, 631.0};
        const double lengths[] = {6.0, 3.0};
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            const auto meta = read_meta(clip(n));
            ASSERT_EQ(meta.has_value(), kept);
            if (!meta) continue;
            ASSERT_TRUE(meta->startGameTime);
            EXPECT_NEAR(*meta->startGameTime, starts[n - 1], 0.05);
            EXPECT_NEAR(meta->seconds, lengths[n - 1], 1.1);
            EXPECT_EQ(has_log("INFO", fmt::format("clip {}_clip{:02} : sauvegarde du replay sans réponse, coupé de la "
                                                  "vidéo entière après la partie",
                                                  kId, n)),
                      !c.answered);
        }
        const auto log = log_lines();
        const auto lost = std::count(log.begin(), log.end(),
                                     "2026-03-01 21:05:09 [WARN] clip non sauvé : moteur libobs muet (attendu : saved)");
        EXPECT_EQ(lost, kept ? 0 : 2);
        EXPECT_FALSE(has_log("WARN", "clip non sauvé : moment de 31.0 à 34.0 s : l'enregistrement s'est arrêté avant "
                                     "que sa sauvegarde puisse être demandée"));
        for (const auto& entry : fs::directory_iterator(videos()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(kReplayFilePrefix)) << entry.path();
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
        fs::remove(dir.path() / "received.txt");
    }
}

// A sidecar answers `stop` once its outputs are stopped and released: starved, far later than its
// own 20 s per output, while libobs logs as each output ends and its replay buffer is forced (a
// failure told before `finished`, which loses nothing: the saves were answered). The recording's
// end waits for it while it is heard, and gives up on one heard from no more.
TEST_F(HighlightSave, TheRecordingEndWaitsForASidecarStillHeard) {
    struct Case {
        const char* scenario;
        std::string note;
        std::string detail;
    };
    const std::string silent = "moteur libobs muet (attendu : finished)";
    const Case cases[] = {
        {"lively-stop", "saved", ""},
        {"mute-stop", "error", silent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto deadlines = quick();
        deadlines.finished = 3s;  // the lively stop lasts 10 s, a line every 0.5 s
        start(c.scenario, {{"FINISHED_CODE", "-1"}}, deadlines);
        save(window(52, 58));
        ASSERT_TRUE(fs::exists(clip(1)));
        end_recording(app, std::move(recording), Settings{});
        recording = ActiveRecording{};
        wait_idle();
        auto& control = app.states().expect<RecordControl>();
        RecordStatus status;
        {
            std::lock_guard lock(control.status_mutex);
            status = control.status;
        }
        EXPECT_EQ(status.state, "idle");
        EXPECT_EQ(status.note, c.note);
        EXPECT_EQ(status.detail, c.detail);
        if (c.note == "saved") { EXPECT_EQ(status.clips, 1u); }
        EXPECT_TRUE(fs::exists(clip(1)));
        EXPECT_EQ(has_log("WARN", "enregistrement : " + silent), c.note == "error");
        EXPECT_EQ(has_log("WARN", "moteur libobs : arrêt forcé après 20 s"), c.note == "saved");
        fs::remove_all(videos());
        fs::create_directories(videos());
        fs::remove(logs.path() / "halvo.log");
        fs::remove(dir.path() / "received.txt");
    }
}

// A sidecar whose output ends in the middle of a save ends the wait at once, told as a stop. The
// save under way and the window behind it, which can no longer be asked, are cut from the whole
// file when the recording writes one.
TEST_F(HighlightSave, ASidecarEndingMidSaveEndsTheWait) {
    for (const bool whole_file : {false, true}) {
        SCOPED_TRACE(whole_file ? "whole file" : "highlights only");
        auto deadlines = quick();
        deadlines.saved = 60s;
        start("unanswered-save", {}, deadlines, whole_file);
        ask(window(52, 58));
        ask(window(60, 61));
        recording.sidecar->stdin_pipe.reset();  // the stand-in ends when its input closes
        settle_highlight_saves(recording, app);
        EXPECT_TRUE(recording.saves_in_flight.empty());
        EXPECT_TRUE(recording.unsaved_windows.empty());
        // A window handed over once the sidecar is gone.
        save_highlight(recording, app, window(62, 66));
        EXPECT_EQ(has_log("WARN", "clip non sauvé : moteur libobs arrêté"), !whole_file);
        EXPECT_FALSE(has_log("WARN", "clip non sauvé : moteur libobs muet (attendu : saved)"));
        EXPECT_EQ(recording.whole_file_clips.size(), whole_file ? 3u : 0u);
        stop_sidecar(*recording.sidecar);
        recording = ActiveRecording{};
        fs::remove(logs.path() / "halvo.log");
    }
}

// An error that names no save is no save's answer: the sidecar tells that way the end of its
// recording (its X server lost) while the save's own answer, with its file, still follows.
TEST_F(HighlightSave, AnErrorNamingNoSaveSettlesNone) {
    start("unanswered-save");
    ask(window(52, 58));
    take_late_saved(recording, app,
                    common::json{{"event", "error"}, {"message", "serveur X perdu : enregistrement arrêté"}});
    EXPECT_EQ(recording.saves_in_flight.size(), 1u) << "still waiting for its own answer";
    EXPECT_TRUE(has_log("WARN", "moteur libobs : serveur X perdu : enregistrement arrêté"));
    EXPECT_FALSE(has_log("WARN", "clip non sauvé : serveur X perdu : enregistrement arrêté"));
    take_late_saved(recording, app, answer(1, 60.0));
    wait_idle();
    EXPECT_TRUE(recording.saves_in_flight.empty());
    EXPECT_TRUE(fs::exists(clip(1))) << "cut from the file its own answer named";
}

TEST_F(HighlightSave, StaleErrorDoesNotAnswerTheSave) {
    start("mask-error");
    ASSERT_EQ(send_sidecar_line(recording.sidecar->stdin_pipe, common::MaskCommand{true}), std::nullopt);
    ASSERT_TRUE(wait_log("WARN", "moteur OBS : image noire avec toutes les sources (dernière : écran DXGI)"));
    save(window(52, 58));
    EXPECT_TRUE(has_log("WARN", "moteur libobs : aucun enregistrement en cours"));
    EXPECT_TRUE(fs::exists(clip(1)));
}

TEST_F(HighlightSave, SidecarGoneOrNotInUse) {
    start("");
    recording.engine = EngineKind::builtin;
    save(window(52, 58));
    recording.engine = EngineKind::sidecar;
    auto no_picture = std::make_shared<RecordingStart>();
    std::swap(recording.start, no_picture);
    save(window(52, 58));
    std::swap(recording.start, no_picture);
    EXPECT_TRUE(saves_sent().empty());
    EXPECT_TRUE(log_lines().empty());

    recording.sidecar->stdin_pipe.reset();
    save(window(52, 58));
    EXPECT_TRUE(has_log("WARN", "clip non sauvé : moteur libobs arrêté"));
}

TEST_F(HighlightSave, FilesTheSidecarDidNotJustWriteAreNeverCutNorDeleted) {
    const auto earlier = videos() / "HALVO_2026-02-28_20-00-00.mp4";
    const auto old_replay = videos() / "HALVO_replay_2026-02-28_20-30-00.mp4";
    const auto recorded = plan(false, true).output_path;  // the whole file being recorded
    const std::pair<std::string, fs::path> cases[] = {
        {"vacances.mp4", videos() / "vacances.mp4"},
        {"earlier game", earlier},
        {"being recorded", recorded},
        {"earlier replay", old_replay},
    };
    for (const auto& [what, file] : cases) {
        fs::copy_file(testkit::make_video(dir.path(), 10), file);
        testkit::write_file(meta_path(file), "{}");
        if (file == old_replay) fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
        const auto bytes = fs::file_size(file);
        start("", {{"SAVED", "existing:" + file.filename().string()}});
        save(window(52, 58));
        EXPECT_TRUE(has_log("WARN", "clip non sauvé : replay sauvé sans fichier")) << what;
        EXPECT_EQ(recording.clips_saved, 0u) << what;
        EXPECT_FALSE(fs::exists(clip(1))) << what;
        ASSERT_TRUE(fs::exists(file)) << what;
        EXPECT_EQ(fs::file_size(file), bytes) << what;
        EXPECT_TRUE(fs::exists(meta_path(file))) << what;
        stop_sidecar(*recording.sidecar);
        recording.sidecar.reset();
        fs::remove_all(videos());
        fs::create_directories(videos());
    }
}

// A quit while a highlight's save waits for libobs: the program ends only once the recording's end
// has settled the save (the highlight cut from the whole file, or its loss said), stopped the
// sidecar, described the files and closed the game summary. libobs never answers here: the save is
// given up past the replay buffer's length and its margin, longer than a quit used to wait.
class QuitWhileSaving : public HighlightSave, public ::testing::WithParamInterface<bool> {};

TEST_P(QuitWhileSaving, TheProgramEndsOnceTheSaveIsSettledAndTheGameFinished) {
    const bool whole_file = GetParam();
    auto deadlines = quick();
    deadlines.saved = 12s;
    start("unanswered-save", {{"WHOLE", testkit::make_video(dir.path(), 70).string()}}, deadlines, whole_file, 2);
    auto& control = app.states().expect<RecordControl>();
    recording.busy = std::make_shared<BusyGame>(control.busy, kId);
    set_current_recording(control, kId);
    control.replay_seconds = 2;
    ask(window(58.5, 60));
    ASSERT_EQ(recording.saves_in_flight.size(), 1u);

    // The recorder, told to quit, ends the recording on its own thread.
    std::thread recorder([&] {
        while (!control.quitting.load()) control.wake.wait_for(100ms);
        end_recording(app, std::move(recording), Settings{});
        recording = ActiveRecording{};
    });
    app::request_quit(app, "signal SIGTERM");
    EXPECT_EQ(app.run(), 0);

    // Looked at as the program ends, before the recorder's thread is waited for.
    const bool busy = !control.busy.sessions().empty();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(videos())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    const auto summary_text = testkit::read_file(videos() / (kId + ".partie.json"));
    recorder.join();
    EXPECT_FALSE(busy) << "ended with the game still being finished";
    if (whole_file) {
        EXPECT_EQ(left, (std::vector<std::string>{kId + ".json", kId + ".mp4", kId + ".partie.json",
                                                   kId + "_clip01.json", kId + "_clip01.mp4"}));
        EXPECT_TRUE(has_log("INFO", fmt::format("clip {}_clip01 : sauvegarde du replay sans réponse, coupé de la "
                                                "vidéo entière après la partie",
                                                kId)));
    } else {
        EXPECT_EQ(left, (std::vector<std::string>{kId + ".partie.json"}));
        // The stand-in answers its statistics all along: the save's bound ended the wait.
        EXPECT_TRUE(has_log("WARN", "clip non sauvé : sauvegarde du replay abandonnée : sans réponse de libobs en 14.0 s, "
                                    "l'enregistrement avançant"));
    }
    const auto summary = parse_game_summary(summary_text);
    EXPECT_TRUE(summary && !summary->live) << summary_text;
    // Its last line says whether the clip was saved, never "terminés" over a clip lost.
    const auto log = log_lines();
    const auto said = [&](std::string_view begins, std::string_view ends) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(begins) != std::string::npos && line.ends_with(ends);
        });
    };
    EXPECT_EQ(said("[INFO] fin du programme : enregistrement et clips terminés en ", " s"), whole_file ? 1 : 0)
        << testkit::read_file(logs.path() / "halvo.log");
    EXPECT_EQ(said("[WARN] fin du programme en ", " s, avec des pertes : 1 clip(s) non sauvé(s)"), whole_file ? 0 : 1)
        << testkit::read_file(logs.path() / "halvo.log");
}

INSTANTIATE_TEST_SUITE_P(Capture, QuitWhileSaving, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WholeFile" : "HighlightsOnly"); });

TEST(UsableReplayFile, OnlyFreshReplayFilesOfTheReplayFolder) {
    testkit::TempDir dir;
    const auto replay = dir.path() / "videos";
    const auto recording = replay / "HALVO_2026-03-01_21-05-09.mp4";
    testkit::write_file(replay / "HALVO_replay_1.mp4", "x");
    testkit::write_file(replay / "HALVO_replay_1.mkv", "x");
    testkit::write_file(dir.path() / "HALVO_replay_2.mp4", "x");
    testkit::write_file(replay / "sous/HALVO_replay_3.mp4", "x");
    testkit::write_file(replay / "HALVO_replay_vieux.mp4", "x");
    fs::last_write_time(replay / "HALVO_replay_vieux.mp4", fs::file_time_type::clock::now() - 10s);
    testkit::write_file(replay / "vacances.mp4", "x");
    testkit::write_file(recording, "x");
    testkit::write_file(replay / "HALVO_2026-02-28_20-00-00.mp4", "x");
    fs::create_symlink(dir.path() / "HALVO_replay_2.mp4", replay / "HALVO_replay_lien.mp4");
    fs::create_symlink(recording, replay / "HALVO_replay_enregistrement.mp4");
    fs::create_directories(replay / "HALVO_replay_dossier.mp4");
    fs::create_symlink(replay, dir.path() / "raccourci");
    const ReplayFileRules rules{replay, std::chrono::system_clock::now(), recording};
    const std::pair<fs::path, bool> cases[] = {
        {replay / "HALVO_replay_1.mp4", true},
        {dir.path() / "raccourci/HALVO_replay_1.mp4", true},  // the same folder by another name
        {replay / "sous/../HALVO_replay_1.mp4", true},
        {replay / "HALVO_replay_1.mkv", false},
        {replay / "../HALVO_replay_2.mp4", false},
        {replay / "sous/HALVO_replay_3.mp4", false},
        {replay / "HALVO_replay_vieux.mp4", false},  // written before the save was asked for
        {replay / "vacances.mp4", false},
        {recording, false},
        {replay / "HALVO_2026-02-28_20-00-00.mp4", false},
        {replay / "HALVO_replay_lien.mp4", false},
        {replay / "HALVO_replay_enregistrement.mp4", false},
        {replay / "HALVO_replay_dossier.mp4", false},
        {replay / "HALVO_replay_absent.mp4", false},
        {"HALVO_replay_1.mp4", false},
        {"", false},
    };
    for (const auto& [path, usable] : cases) {
        const auto file = usable_replay_file(path.string(), rules);
        EXPECT_EQ(file.has_value(), usable) << path;
        if (file) { EXPECT_EQ(*file, fs::canonical(replay) / "HALVO_replay_1.mp4"); }
    }
}

}  // namespace
}  // namespace halvo::record
