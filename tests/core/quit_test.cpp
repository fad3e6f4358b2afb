// Quitting: every window hidden at once; the program ends at once with nothing under way, and
// otherwise after the recording and the finishing work of every game, whichever engine records,
// within the limit, the log saying what was cut short; the main loop stays served meanwhile.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/quit.hpp"
#include "app/tray.hpp"
#include "core/log.hpp"
#include "overlay/overlay_control.hpp"
#include "record/library/library.hpp"
#include "record/recording_start.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "shell/single_instance.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace std::chrono_literals;

namespace {

struct QuitFixture {
    QuitFixture() {
        core::reset_log_for_tests();
        core::init_log(logs.path());
        shell::AppHooks hooks;
        hooks.on_tray_menu = [](shell::App& a, const std::string& id) { app::on_tray_menu_event(a, id); };
        app = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{}, std::move(hooks));
        control = std::make_shared<record::state::RecordControl>();
        app->states().manage(control);
    }
    // The waiting thread's last act is the exit call: let it leave before the application goes.
    ~QuitFixture() {
        std::this_thread::sleep_for(100ms);
        app::set_quit_wait_limit_for_tests(std::nullopt);
        core::reset_log_for_tests();
    }
    std::string log() const { return testkit::read_file(logs / "halvo.log"); }
    testkit::TempDir logs;
    std::unique_ptr<shell::HeadlessApp> app;
    std::shared_ptr<record::state::RecordControl> control;
};

}  // namespace

TEST(Quit, AtOnceWithNothingUnderWay) {
    QuitFixture f;
    f.app->tray_menu_click("quit");
    EXPECT_EQ(f.app->exit_code(), 0);
    EXPECT_TRUE(f.control->quitting);
    EXPECT_NE(f.log().find("[INFO] fin du programme demandée : menu Quitter"), std::string::npos) << f.log();
}

// Every window goes at once, the overlay's for good: the program may take minutes to finish the
// recording and must not look as if it still ran.
TEST(Quit, HidesEveryWindowAtOnce) {
    QuitFixture f;
    auto overlay = std::make_shared<overlay::OverlayControl>();
    overlay->enabled = true;
    f.app->states().manage(overlay);
    for (const char* label : {"main", "overlay", "sheet"}) {
        shell::WindowSpec spec;
        spec.label = label;
        ASSERT_TRUE(f.app->create_window(spec, nullptr)) << label;
    }
    f.control->builtin_recording = true;
    f.app->tray_menu_click("quit");
    f.app->pump();
    for (const char* label : {"main", "overlay", "sheet"}) EXPECT_FALSE(f.app->window(label)->is_visible()) << label;
    EXPECT_FALSE(overlay->enabled) << "the overlay's control thread would show it again over the game";
    EXPECT_FALSE(f.app->exit_code());
    f.control->builtin_recording = false;
    EXPECT_EQ(f.app->run(), 0);
}

// How each engine shows a recording in progress, and how it shows its end; without a recording, a
// game whose clips are still being cut (the minute after a game, when a player quits or updates).
struct EngineCase {
    const char* name;
    std::function<void(record::state::RecordControl&)> begin;
    std::function<void(record::state::RecordControl&)> end;
};
void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class QuitDuringRecording : public ::testing::TestWithParam<EngineCase> {};

TEST_P(QuitDuringRecording, WaitsForTheRecordingAndItsFinishingWork) {
    QuitFixture f;
    GetParam().begin(*f.control);
    f.app->tray_menu_click("quit");
    EXPECT_TRUE(f.control->quitting) << "the recorder ends its recording at its next pass";
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(f.app->exit_code());

    // The main loop goes on meanwhile.
    bool served = false;
    f.app->run_on_main([&] { served = true; });
    f.app->pump();
    EXPECT_TRUE(served);

    // The recording ends; its finishing thread still works on the file.
    f.control->busy.mark("HALVO_x");
    GetParam().end(*f.control);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(f.app->exit_code());
    f.control->busy.release("HALVO_x");
    EXPECT_EQ(f.app->run(), 0);
    EXPECT_NE(f.log().find("[INFO] fin du programme : enregistrement et clips terminés en "), std::string::npos)
        << f.log();
}

INSTANTIATE_TEST_SUITE_P(
    Engines, QuitDuringRecording,
    ::testing::Values(
        EngineCase{"BuiltIn", [](record::state::RecordControl& c) { c.builtin_recording = true; },
                   [](record::state::RecordControl& c) { c.builtin_recording = false; }},
        // The sidecar's recording: the video being written, its game busy until it is put away.
        EngineCase{"Sidecar",
                   [](record::state::RecordControl& c) {
                       c.busy.mark("HALVO_y");
                       record::library::set_current_recording(c, "HALVO_y");
                   },
                   [](record::state::RecordControl& c) {
                       record::library::set_current_recording(c, std::nullopt);
                       c.busy.release("HALVO_y");
                   }},
        // The game before is still finished: its clip threads hold it busy.
        EngineCase{"ClipsOfTheLastGame", [](record::state::RecordControl& c) { c.busy.mark("HALVO_w"); },
                   [](record::state::RecordControl& c) { c.busy.release("HALVO_w"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A quit whose recording's end lost clips or the whole file says so in its last line, never that
// the recording and its clips were done; losses told before the quit are not its own.
TEST(Quit, TheLastLineSaysWhatTheEndLost) {
    struct Case {
        const char* what;
        std::uint32_t clips, files;
        std::string line;
    };
    const Case cases[] = {
        {"nothing lost", 0, 0, "[INFO] fin du programme : enregistrement et clips terminés en "},
        {"a clip lost", 1, 0, ", avec des pertes : 1 clip(s) non sauvé(s)\n"},
        {"a clip and the whole file lost", 1, 1,
         ", avec des pertes : 1 clip(s) non sauvé(s), 1 vidéo(s) entière(s) perdue(s)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuitFixture f;
        f.control->clips_lost = 3;  // before the quit
        f.control->builtin_recording = true;
        f.app->tray_menu_click("quit");
        f.control->clips_lost += c.clips;
        f.control->files_lost += c.files;
        f.control->builtin_recording = false;
        EXPECT_EQ(f.app->run(), 0);
        const auto log = f.log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("enregistrement et clips terminés") == std::string::npos, c.clips + c.files > 0) << log;
    }
}

// At the limit the program ends all the same, and the log names what it cut short.
TEST(Quit, GivesUpWaitingAtTheLimitAndSaysWhatItCutShort) {
    QuitFixture f;
    app::set_quit_wait_limit_for_tests(1s);
    f.control->busy.mark("HALVO_encours");
    record::library::set_current_recording(*f.control, "HALVO_encours");
    f.control->busy.mark("HALVO_avant");
    const auto before = std::chrono::steady_clock::now();
    app::request_quit(*f.app, "signal SIGTERM");
    EXPECT_EQ(f.app->run(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 1s);
    const auto log = f.log();
    EXPECT_NE(log.find("[INFO] fin du programme demandée : signal SIGTERM"), std::string::npos) << log;
    EXPECT_NE(log.find(" s d'attente : enregistrement HALVO_encours, clips et description de HALVO_avant "
                       "interrompu(s)"),
              std::string::npos)
        << log;
}

// A later start reaches the main loop after its message was taken: one taken just before the quit
// began comes after the quit hid the windows, and must not show the main window again over a
// program that is only finishing its recording.
TEST(Quit, ALaterStartShowsTheMainWindowUnlessAQuitBegan) {
    for (const bool quit_first : {false, true}) {
        SCOPED_TRACE(quit_first ? "the quit began" : "no quit");
        QuitFixture f;
        shell::WindowSpec spec;
        spec.label = "main";
        spec.visible = false;
        ASSERT_TRUE(f.app->create_window(spec, nullptr));
        f.control->builtin_recording = true;  // the quit waits for it
        if (quit_first) f.app->tray_menu_click("quit");
        f.app->run_on_main([&f] { app::on_later_start(*f.app); });
        f.app->pump();
        EXPECT_EQ(f.app->window("main")->is_visible(), !quit_first);
        f.control->builtin_recording = false;
        if (quit_first) {
            EXPECT_EQ(f.app->run(), 0);
        }
    }
}

// The quit waits as long as the recording's end may take by the recorder's own deadlines (the
// saves asked within the replay buffer's length and their margin, the sidecar's stop heard for
// its bound and then waited for in silence, its exit), and the clips after it; a start made
// meanwhile waits longer than that.
TEST(Quit, WaitsAsLongAsTheRecordingsEndMayTake) {
    constexpr record::sidecar::SidecarDeadlines d{};
    for (const std::uint32_t replay : {0u, record::replay_seconds(30), record::kLongestReplaySeconds}) {
        const std::chrono::milliseconds end = std::chrono::seconds(replay) + d.saved + d.stop_heard + d.finished + d.exit;
        EXPECT_GE(app::quit_wait_limit(replay, true), end + app::kFinishingAllowance) << replay;
    }
    EXPECT_EQ(app::quit_wait_limit(0, false), app::kFinishingAllowance);
    EXPECT_GT(shell::kQuittingInstanceWait, app::quit_wait_limit(record::kLongestReplaySeconds, true));
}
