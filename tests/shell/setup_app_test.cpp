// The setup step and the window life cycle on the headless backend.
#include "app/setup_app.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "core/log.hpp"
#include "app/tray.hpp"
#include "record/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::core {
namespace {

using shell::HeadlessApp;

class SetupStep : public ::testing::Test {
protected:
    void SetUp() override { reset_log_for_tests(); }
    void TearDown() override { reset_log_for_tests(); }

    std::unique_ptr<HeadlessApp> make_app(std::vector<std::string> args) {
        shell::HeadlessOptions o;
        o.args = std::move(args);
        o.log_dir = dir / "data/logs";
        shell::AppHooks hooks;
        hooks.on_window_event = [](shell::App& a, shell::Window& w, shell::WindowEvent& e) { on_window_event(a, w, e); };
        hooks.on_tray_menu = [](shell::App& a, const std::string& id) { on_tray_menu_event(a, id); };
        hooks.on_tray_icon = [](shell::App& a, shell::TrayClick c) { on_tray_icon_event(a, c); };
        auto app = std::make_unique<HeadlessApp>(o, hooks);
        app->states().manage(std::make_shared<record::RecordControl>());
        for (const char* label : {"main", "overlay"}) {
            std::string error;
            app->create_window(shell::WindowSpec{.label = label, .page = "/index.html", .title = "HALVO", .visible = false},
                               &error);
        }
        return app;
    }
    testkit::TempDir dir;
};

TEST_F(SetupStep, ShowsMainUnlessStartedWithExactlyMinimized) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"halvo-desktop"}, true},
        {{"halvo-desktop", "--minimized"}, false},
        {{"halvo-desktop", "x", "--minimized"}, false},
        {{"halvo-desktop", "--Minimized"}, true},
        {{"halvo-desktop", "-minimized"}, true},
        {{"halvo-desktop", "--minimized=1"}, true},
    };
    for (const auto& [args, shown] : cases) {
        reset_log_for_tests();
        auto app = make_app(args);
        ASSERT_EQ(setup_app(*app, {}), std::nullopt);
        EXPECT_EQ(app->window("main")->is_visible(), shown) << args.back();
        // The tray is there either way, French until the pages say otherwise.
        const auto tray = app->tray(kTrayId);
        ASSERT_TRUE(tray);
        EXPECT_EQ(tray->tooltip, "HALVO");
        EXPECT_FALSE(tray->menu_on_left_click);
        ASSERT_EQ(tray->menu.size(), 2u);
        EXPECT_EQ(tray->menu[0].text, "Ouvrir HALVO");
        EXPECT_EQ(tray->menu[1].text, "Quitter");
    }
}

TEST_F(SetupStep, FirstLogLineIsTheStartLine) {
    auto app = make_app({"halvo-desktop", "--minimized"});
    ASSERT_EQ(setup_app(*app, {}), std::nullopt);
    const std::string log = testkit::read_file(dir / "data/logs/halvo.log");
    EXPECT_NE(log.find("[INFO] HALVO 0.19.3 lancé · "), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line only";
}

TEST_F(SetupStep, CloseRequestsAreRefusedAndOnlyMainHides) {
    auto app = make_app({"halvo-desktop"});
    ASSERT_EQ(setup_app(*app, {}), std::nullopt);
    app->window("overlay")->show();
    EXPECT_TRUE(app->close_requested("main"));
    EXPECT_TRUE(app->close_requested("overlay"));
    EXPECT_FALSE(app->window("main")->is_visible());
    EXPECT_TRUE(app->window("overlay")->is_visible());
    EXPECT_FALSE(app->exit_code());

    // Back through the tray: a left click (released), then "Ouvrir HALVO" after a minimise.
    app->tray_icon_click(shell::TrayClick::LeftDown);
    EXPECT_FALSE(app->window("main")->is_visible()) << "a press alone does nothing";
    app->tray_icon_click(shell::TrayClick::LeftUp);
    EXPECT_TRUE(app->window("main")->is_visible());
    auto* main = dynamic_cast<shell::HeadlessWindow*>(app->window("main").get());
    main->minimize();
    app->tray_menu_click("open");
    EXPECT_FALSE(main->minimized());
    EXPECT_TRUE(main->focused());
    app->tray_menu_click("quit");
    EXPECT_EQ(app->exit_code(), 0);
}

// Without a tray host nothing could bring a hidden `main` back: closing it quits as "Quitter" does,
// and says why in the log. The overlay's close request is still refused.
TEST_F(SetupStep, WithoutATrayHostClosingMainQuits) {
    auto app = make_app({"halvo-desktop"});
    ASSERT_EQ(setup_app(*app, {}), std::nullopt);
    app->set_tray_host(false);
    EXPECT_TRUE(app->close_requested("overlay"));
    EXPECT_FALSE(app->exit_code());
    EXPECT_TRUE(app->close_requested("main"));
    EXPECT_EQ(app->exit_code(), 0);
    const std::string log = testkit::read_file(dir / "data/logs/halvo.log");
    EXPECT_NE(log.find("[INFO] aucune zone de notification : fermer la fenêtre quitte HALVO"), std::string::npos) << log;
}

using SetupStepDeathTest = SetupStep;

// A crash on any thread after setup leaves its last line in the log, then ends the process.
TEST_F(SetupStepDeathTest, ACrashIsLoggedBeforeTheProcessEnds) {
    // Forked, not re-run: the child must write into this test's own folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"plantage : l'imprévu", [] { std::thread([] { throw std::runtime_error("l'imprévu"); }).join(); }},
        {"plantage : signal 11 (SIGSEGV)", [] { std::raise(SIGSEGV); }},
    };
    for (const auto& [expected, crash] : cases) {
        const auto log = dir / "data/logs/halvo.log";
        std::filesystem::remove(log);
        EXPECT_DEATH(
            {
                auto app = make_app({"halvo-desktop"});
                setup_app(*app, {});
                crash();
            },
            "");
        const std::string text = testkit::read_file(log);
        const auto last = text.rfind("[ERREUR] ");
        ASSERT_NE(last, std::string::npos) << text;
        EXPECT_EQ(text.substr(last + 9, std::string(expected).size()), expected) << text;
    }
}

}  // namespace
}  // namespace halvo::core
