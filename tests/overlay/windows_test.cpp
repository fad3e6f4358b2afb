/*
 * Checks how the overlay's two windows are created and what is logged when a window or the thread
 * cannot be made. The fixture gives start_overlay_with a headless app on temporary directories and
 * a thread starter that only counts its calls, so no control loop runs. The overlay is created
 * first, then the sheet, then the thread is started, and a failure at one step leaves out the
 * later ones. The log and its clock outlive a single test, so the fixture resets them before and
 * after each.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

#include "core/log.hpp"
#include "overlay/control_thread.hpp"
#include "overlay/overlay_control.hpp"
#include "overlay/overlay_windows.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;

namespace {

shell::WindowSpec labelled(const char* label) {
    shell::WindowSpec s;
    s.label = label;
    return s;
}

class OverlayStart : public ::testing::Test {
protected:
    static shell::HeadlessOptions options(const std::filesystem::path& data) {
        shell::HeadlessOptions o;
        o.local_data_dir = data;
        return o;
    }
    // The data directory is declared before app, so it exists when app is built from its path and
    // is removed only after app is gone.
    OverlayStart() : app(options(data.path())) {
        app.states().manage(std::make_shared<overlay::OverlayControl>());
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(logs.path());
    }
    ~OverlayStart() override {
        // This body runs before the members are destroyed, so the log is reset while its directory
        // still exists.
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        std::istringstream in(testkit::read_file(logs.path() / "halvo.log"));
        // The fixed clock gives 19 characters and a separator follows, so the text starts at index
        // 20. A shorter line would make substr throw.
        for (std::string l; std::getline(in, l);) out.push_back(l.substr(20));  // without the time stamp
        return out;
    }
    void start() {
        overlay::start_overlay_with(app, [this](std::function<void()>) { ++threads; });
    }
    std::shared_ptr<shell::HeadlessWindow> window(const char* label) {
        // Null when the app has no window of that label, which the failure tests rely on.
        return std::dynamic_pointer_cast<shell::HeadlessWindow>(app.window(label));
    }

    testkit::TempDir data;
    testkit::TempDir logs;
    shell::HeadlessApp app;
    int threads = 0;
};

TEST_F(OverlayStart, CreatesBothToolWindowsHiddenAndStartsTheControlThread) {
    start();
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[INFO] overlays exclus des captures : true"});
    const auto overlay = window("overlay");
    const auto sheet = window("sheet");
    ASSERT_TRUE(overlay && sheet);

    struct Expect {
        std::shared_ptr<shell::HeadlessWindow> window;
        const char* title;
        int width, height;
        bool transparent;
    };
    for (const auto& e : {Expect{overlay, "HALVO overlay", 960, 540, true}, Expect{sheet, "HALVO fiche", 1560, 800, false}}) {
        const auto& s = e.window->spec();
        EXPECT_EQ(s.page, "/overlay.html");
        EXPECT_EQ(s.title, e.title);
        EXPECT_EQ(s.width, e.width);
        EXPECT_EQ(s.height, e.height);
        EXPECT_EQ(s.transparent, e.transparent);
        EXPECT_FALSE(s.visible);
        EXPECT_FALSE(s.decorations);
        EXPECT_TRUE(s.resizable);  // the control thread resizes it; without decorations the user cannot
        EXPECT_FALSE(s.focus);
        EXPECT_TRUE(s.always_on_top);
        EXPECT_TRUE(s.skip_taskbar);
        EXPECT_TRUE(s.tool_window);
        EXPECT_FALSE(e.window->is_visible());
    }
    // The overlay starts click-through: no part of it takes the pointer. The sheet takes clicks.
    ASSERT_TRUE(overlay->input_region().has_value());
    EXPECT_TRUE(overlay->input_region()->empty());
    EXPECT_FALSE(sheet->input_region().has_value());
}

TEST_F(OverlayStart, MarkerPresentIsLogged) {
    // Must be written before start(), which looks for it in the app's data directory. The log line
    // tells the opposite of its presence: file there, exclusion false.
    testkit::write_file(data.path() / "overlays-dans-les-captures", "1");
    start();
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[INFO] overlays exclus des captures : false"});
}

TEST_F(OverlayStart, AFailedSheetLeavesTheOverlayUnusedAndNoThread) {
    std::string error;
    // Takes the label first, so that the sheet start() tries to create is refused as a duplicate.
    ASSERT_TRUE(app.create_window(labelled("sheet"), &error));
    start();
    EXPECT_EQ(threads, 0);
    ASSERT_EQ(log_lines().size(), 2u);
    EXPECT_EQ(log_lines()[1], "[ERREUR] fenêtre des overlays : a window with label `sheet` already exists");
    ASSERT_TRUE(window("overlay"));
    EXPECT_FALSE(window("overlay")->is_visible());
}

TEST_F(OverlayStart, AFailedOverlayMeansNoSheetAtAll) {
    std::string error;
    ASSERT_TRUE(app.create_window(labelled("overlay"), &error));
    start();
    EXPECT_EQ(threads, 0);
    EXPECT_FALSE(window("sheet"));
    EXPECT_EQ(log_lines().back(), "[ERREUR] fenêtre des overlays : a window with label `overlay` already exists");
}

TEST_F(OverlayStart, NoControlThreadStopsTheProgram) {
    // This style runs the test binary anew for the dying child instead of only forking, which
    // suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(overlay::start_overlay_with(app,
                                             [](std::function<void()>) {
                                                 // The error std::thread gives when the system cannot
                                                 // start another thread.
                                                 throw std::system_error(EAGAIN, std::generic_category());
                                             }),
                 "failed to spawn thread");
}

TEST_F(OverlayStart, ControlThreadEndsAtOnceWithoutOverlayWindow) {
    overlay::run_overlay_control(app);  // would never return with the window
    SUCCEED();
}

TEST(ClickThrough, SwitchesTheInputRegionBetweenNothingAndTheWholeWindow) {
    shell::HeadlessWindow w(labelled("overlay"));
    // An empty region lets the pointer through everywhere, while no region at all means the whole
    // window takes it.
    overlay::set_click_through(w, true);
    ASSERT_TRUE(w.input_region().has_value());
    EXPECT_TRUE(w.input_region()->empty());
    overlay::set_click_through(w, false);
    EXPECT_FALSE(w.input_region().has_value());
}

}  // namespace
