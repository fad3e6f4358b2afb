/*
 * Checks the app and tray commands end to end on a headless app. The fixture registers the
 * handlers on a dispatcher and hooks it into the app, so `app->call` goes through the hook to the
 * handler and comes back as a payload to compare. Tray clicks take the same route through their
 * own hooks. The log is state shared by the whole process, so it is reset around the fixture's
 * tests.
 */
#include <gtest/gtest.h>

#include "app/app_commands.hpp"
#include "app/launch_app.hpp"
#include "app/tray.hpp"
#include "core/log.hpp"
#include "core/shared_state.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using testkit::TempDir;

namespace {

class AppCommandsTest : public ::testing::Test {
protected:
    AppCommandsTest() { make_app({}); }

    // The hooks capture `this` and look up `dispatcher` only when called. The main window is
    // created hidden, which the tray test relies on.
    void make_app(std::vector<std::string> args) {
        app::register_app_commands(dispatcher);
        app::register_tray_commands(dispatcher);
        shell::AppHooks hooks;
        hooks.invoke = [this](shell::App& a, shell::CommandRequest r) { return dispatcher.invoke(a, std::move(r)); };
        hooks.on_tray_menu = [](shell::App& a, const std::string& id) { app::on_tray_menu_event(a, id); };
        hooks.on_tray_icon = [](shell::App& a, shell::TrayClick c) { app::on_tray_icon_event(a, c); };
        app = std::make_unique<shell::HeadlessApp>(
            shell::HeadlessOptions{.args = std::move(args), .log_dir = dir / "logs", .local_data_dir = dir.path()},
            std::move(hooks));
        app::place_managed_states(app->states(), nullptr, nullptr);
        shell::WindowSpec main;
        main.label = "main";
        main.visible = false;
        app->create_window(main, nullptr);
    }

    shell::HeadlessWindow& main_window() { return static_cast<shell::HeadlessWindow&>(*app->window("main")); }

    // The log outlives the fixture object. Without a reset on both sides, lines or a folder left
    // by one test would show up in the next.
    void SetUp() override { core::reset_log_for_tests(); }
    void TearDown() override { core::reset_log_for_tests(); }

    // Members are destroyed in reverse order: the app goes first, while the dispatcher its hooks
    // use and the folder it was given still exist.
    TempDir dir;
    core::Dispatcher dispatcher;
    std::unique_ptr<shell::HeadlessApp> app;
};

TEST(PageLogLevel, MapsOnlyExactWarnAndError) {
    // The match is case-sensitive: "warn" gives WARN, but "WARN" falls back to INFO like an
    // unknown or empty level.
    const std::pair<const char*, const char*> cases[] = {
        {"warn", "WARN"}, {"error", "ERREUR"}, {"info", "INFO"}, {"WARN", "INFO"}, {"", "INFO"}, {"debug", "INFO"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(app::page_log_level(in), out) << in;
}

TEST_F(AppCommandsTest, LogFolderCommandsFollowTheLoggerState) {
    auto paths = app->call("app_paths", "{}");
    ASSERT_TRUE(paths.ok);
    // The path is pasted in without JSON escaping, so this comparison holds only while the
    // temporary path has no character that JSON escapes.
    EXPECT_EQ(paths.payload, R"({"data":")" + dir.path().string() + R"(","logs":null})");
    EXPECT_EQ(app->call("open_logs", "{}").payload, "journal indisponible");

    // Passing `log_dir` to the app does not start the log, as the null above shows; from here on
    // the same command reports the folder.
    core::init_log(dir / "logs");
    EXPECT_EQ(app->call("app_paths", "{}").payload,
              R"({"data":")" + dir.path().string() + R"(","logs":")" + (dir / "logs").string() + R"("})");
    EXPECT_EQ(app->call("log_event", R"({"level":"warn","message":"mise à jour : échec"})").payload, "null");
    const auto lines = core::recent_error_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[WARN] mise à jour : échec"), std::string::npos);
}

TEST_F(AppCommandsTest, CopyTextWithoutAClipboardIsRefused) {
    EXPECT_EQ(app->call("copy_text", R"({"text":""})").payload, "presse-papiers occupé");
}

TEST_F(AppCommandsTest, TrayMenuLanguageAndHandlers) {
    ASSERT_FALSE(app::create_tray(*app).has_value());
    auto texts = [&] {
        std::vector<std::string> out;
        const auto tray = app->tray("main");
        for (const auto& item : tray->menu) out.push_back(item.id + "=" + item.text);
        return out;
    };
    using V = std::vector<std::string>;
    const V fr{"open=Ouvrir HALVO", "quit=Quitter"};
    const V en{"open=Open HALVO", "quit=Quit"};
    EXPECT_EQ(texts(), fr);
    // Only the exact "fr" gives French. It comes last, after the English cases, so it also proves
    // that the menu can switch back.
    const std::pair<const char*, V> cases[] = {{"en", en}, {"FR", en}, {"fr-FR", en}, {"", en}, {"fr", fr}};
    for (const auto& [lang, expected] : cases) {
        EXPECT_EQ(app->call("set_tray_lang", std::string(R"({"lang":")") + lang + "\"}").payload, "null");
        EXPECT_EQ(texts(), expected) << lang;
    }

    // The pages ask whether closing hides to the icon or quits.
    EXPECT_EQ(app->call("tray_shown", "{}").payload, "true");
    app->set_tray_host(false);
    EXPECT_EQ(app->call("tray_shown", "{}").payload, "false");
    app->set_tray_host(true);

    // The window is now both hidden and minimized, so the left click has to show, restore and
    // focus it, while the right click must leave it hidden.
    main_window().minimize();
    app->tray_icon_click(shell::TrayClick::Right);
    EXPECT_FALSE(main_window().is_visible());
    app->tray_icon_click(shell::TrayClick::LeftUp);
    EXPECT_TRUE(main_window().is_visible());
    EXPECT_FALSE(main_window().minimized());
    EXPECT_TRUE(main_window().focused());

    EXPECT_FALSE(app->exit_code().has_value());
    app->tray_menu_click("quit");
    EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(AppCommandsTest, ManagedStatesStartEmpty) {
    const auto& shared = app->states().expect<core::Shared>();
    EXPECT_EQ(shared.snapshot(), core::ClientState{});
    EXPECT_FALSE(shared.current_credentials().has_value());
    // The one flag here that starts true.
    EXPECT_TRUE(shared.open_with_league.load());
    auto& record = app->states().expect<record::state::RecordControl>();
    EXPECT_EQ(record.status, record::state::RecordStatus{});
    EXPECT_EQ(record.settings, record::state::Settings{});
    EXPECT_FALSE(record.toggle.load());
}

}  // namespace
