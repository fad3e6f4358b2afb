// The setup step and the window life cycle on the headless backend.
#include "app/setup_app.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "app/tray.hpp"
#include "core/log.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "shell/single_instance.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/update_package.hpp"
#include "update/updater.hpp"

namespace halvo::app {
namespace {

using shell::HeadlessApp;

class SetupStep : public ::testing::Test {
protected:
    void SetUp() override { core::reset_log_for_tests(); }
    void TearDown() override { core::reset_log_for_tests(); }

    std::unique_ptr<HeadlessApp> make_app(std::vector<std::string> args,
                                          std::shared_ptr<shell::InstanceGuard> instance = nullptr) {
        shell::HeadlessOptions o;
        o.args = std::move(args);
        o.instance = std::move(instance);
        o.log_dir = dir / "data/logs";
        shell::AppHooks hooks;
        hooks.on_window_event = [](shell::App& a, shell::Window& w, shell::WindowEvent& e) { on_window_event(a, w, e); };
        hooks.on_tray_menu = [](shell::App& a, const std::string& id) { on_tray_menu_event(a, id); };
        hooks.on_tray_icon = [](shell::App& a, shell::TrayClick c) { on_tray_icon_event(a, c); };
        auto app = std::make_unique<HeadlessApp>(o, hooks);
        app->states().manage(std::make_shared<record::state::RecordControl>());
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
        core::reset_log_for_tests();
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

// A new version started by an update tells the version that started it that it runs only once its
// whole setup went through. One whose setup fails (no tray icon) says nothing: its predecessor,
// still waiting, sees it end and puts itself back; and the replaced version kept beside the install
// folder stays, as it may have to go back.
TEST_F(SetupStep, OnlyASetupThatWentThroughSaysItRunsAndRemovesTheReplacedVersion) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        bool tray;
    };
    for (const Case c : {Case{"setup done", true}, Case{"no tray icon", false}}) {
        testkit::TempDir run;
        // Started as a successor: the instance lock and the pipe's write end inherited, named by
        // the environment.
        const int lock = ::open((run / "app.test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        int ready[2] = {-1, -1};
        ASSERT_GE(lock, 3);
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        ::setenv(shell::kInheritedLockVariable, std::to_string(lock).c_str(), 1);
        ::setenv(shell::kReadinessVariable, std::to_string(ready[1]).c_str(), 1);
        auto claim = shell::claim_instance(run.path(), "app.test", {{"halvo-desktop"}, "/"});
        ASSERT_TRUE(claim.guard) << claim.error;
        const fs::path install = run / "opt/HALVO";
        const fs::path replaced = run / "opt/.HALVO.maj-ancien";
        testkit::lay_out_install(install, "0.20.0", run / "arguments");
        testkit::lay_out_install(replaced, "0.19.3", run / "arguments");
        auto app = make_app({"halvo-desktop"}, std::move(claim.guard));
        auto updater = std::make_shared<update::Updater>(update::UpdaterSettings{}, "0.20.0");
        updater->set_for_tests("", std::nullopt, install);
        app->states().manage(updater);
        if (!c.tray) app->refuse_trays("aucun hôte de zone de notification");

        EXPECT_EQ(setup_app(*app, {}).has_value(), !c.tray) << c.what;
        pollfd said{ready[0], POLLIN, 0};
        if (c.tray) {
            ASSERT_EQ(::poll(&said, 1, 30000), 1) << c.what;
            char byte = 0;
            EXPECT_EQ(::read(ready[0], &byte, 1), 1);
            EXPECT_EQ(byte, 'r');
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (fs::exists(replaced) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_FALSE(fs::exists(replaced)) << c.what;
        } else {
            EXPECT_EQ(::poll(&said, 1, 0), 0) << c.what;
            EXPECT_TRUE(fs::exists(replaced / "halvo-desktop")) << c.what;
        }
        app.reset();
        ::close(ready[0]);
    }
}

// A new version started by an update says in its log which version it took over from. A start
// that was not handed the instance's lock says nothing of it, whatever its environment holds, nor
// does one handed something that is no version; either way the variable is not passed on to what
// the program starts.
TEST_F(SetupStep, ASuccessorSaysWhichVersionItTookOverFrom) {
    struct Case {
        const char* what;
        bool handed_lock;
        std::string version;
        bool told;
    };
    const Case cases[] = {
        {"successor", true, "0.19.2", true},
        {"pre-release", true, "0.19.3-rc.1", true},
        {"plain start", false, "0.19.2", false},
        {"not a version", true, "0.19.2\n[ERREUR] faux", false},
        {"empty", true, "", false},
    };
    for (const auto& c : cases) {
        core::reset_log_for_tests();
        testkit::TempDir run;
        const int lock = ::open((run / "app.test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 3);
        if (c.handed_lock) ::setenv(shell::kInheritedLockVariable, std::to_string(lock).c_str(), 1);
        ::setenv(shell::kPredecessorVersionVariable, c.version.c_str(), 1);
        auto claim = shell::claim_instance(run.path(), "app.test", {{"halvo-desktop"}, "/"});
        ASSERT_TRUE(claim.guard) << c.what << ": " << claim.error;
        EXPECT_EQ(std::getenv(shell::kPredecessorVersionVariable), nullptr) << c.what;
        if (!c.handed_lock) ::close(lock);
        std::filesystem::remove(dir / "data/logs/halvo.log");
        auto app = make_app({"halvo-desktop", "--minimized"}, std::move(claim.guard));
        ASSERT_EQ(setup_app(*app, {}), std::nullopt) << c.what;
        const std::string log = testkit::read_file(dir / "data/logs/halvo.log");
        const auto start = log.find("[INFO] HALVO 0.19.3 lancé · ");
        const auto took_over = log.find("[INFO] HALVO 0.19.3 prend la suite de la version " + c.version + " (mise à jour)\n");
        EXPECT_NE(start, std::string::npos) << c.what << "\n" << log;
        if (c.told) {
            ASSERT_NE(took_over, std::string::npos) << c.what << "\n" << log;
            EXPECT_GT(took_over, start) << c.what << "\n" << log;
        } else {
            EXPECT_EQ(log.find("prend la suite"), std::string::npos) << c.what << "\n" << log;
        }
        app.reset();
    }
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
}  // namespace halvo::app
