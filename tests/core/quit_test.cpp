// Quitting: at once without a recording; after it and its finishing work otherwise, whichever
// engine records, within the limit; the main loop stays served meanwhile.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/quit.hpp"
#include "app/tray.hpp"
#include "record/library.hpp"
#include "record/record_control.hpp"
#include "shell/headless/headless_app.hpp"

using namespace halvo;
using namespace std::chrono_literals;

namespace {

struct QuitFixture {
    QuitFixture() {
        shell::AppHooks hooks;
        hooks.on_tray_menu = [](shell::App& a, const std::string& id) { app::on_tray_menu_event(a, id); };
        app = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{}, std::move(hooks));
        control = std::make_shared<record::RecordControl>();
        app->states().manage(control);
    }
    // The waiting thread's last act is the exit call: let it leave before the application goes.
    ~QuitFixture() { std::this_thread::sleep_for(100ms); }
    std::unique_ptr<shell::HeadlessApp> app;
    std::shared_ptr<record::RecordControl> control;
};

}  // namespace

TEST(Quit, AtOnceWithoutARecording) {
    QuitFixture f;
    f.control->busy.mark("HALVO_x");  // a sidecar clip being cut does not hold the program
    f.app->tray_menu_click("quit");
    EXPECT_EQ(f.app->exit_code(), 0);
    EXPECT_TRUE(f.control->quitting);
}

// How each engine shows a recording in progress, and how it shows its end.
struct EngineCase {
    const char* name;
    std::function<void(record::RecordControl&)> begin;
    std::function<void(record::RecordControl&)> end;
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
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(f.app->run(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, QuitDuringRecording,
    ::testing::Values(
        EngineCase{"BuiltIn", [](record::RecordControl& c) { c.builtin_recording = true; },
                   [](record::RecordControl& c) { c.builtin_recording = false; }},
        // The sidecar's recording: the video being written, its game busy until it is put away.
        EngineCase{"Sidecar",
                   [](record::RecordControl& c) {
                       c.busy.mark("HALVO_y");
                       record::set_current_recording(c, "HALVO_y");
                   },
                   [](record::RecordControl& c) {
                       record::set_current_recording(c, std::nullopt);
                       c.busy.release("HALVO_y");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Quit, GivesUpWaitingAfterTheLimit) {
    QuitFixture f;
    f.control->builtin_recording = true;
    const auto before = std::chrono::steady_clock::now();
    app::request_quit(*f.app);
    EXPECT_EQ(f.app->run(), 0);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, app::kQuitWaitLimit - 100ms);
}
