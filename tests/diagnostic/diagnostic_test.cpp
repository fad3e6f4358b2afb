/*
 * Checks the diagnostic text a user can copy out of the program, from its smallest piece to the
 * whole command. The first tests call the masking, formatting and system-version functions
 * directly, with facts made up by hand. The later ones run the "diagnostic" command through a
 * headless app, against fake game and site servers, a temporary home folder and a real log file,
 * and compare the answer line by line. The environment, the log, its clock and the game's address
 * belong to the whole process, so the helpers and the fixture put them back after use; tests that
 * run at the same time in one process would disturb one another.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "app/diagnostic.hpp"
#include "app/launch_app.hpp"
#include "core/log.hpp"
#include "league/live_game.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/fake_live_game.hpp"
#include "tests/kit/closed_port.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/test_ca.hpp"

using namespace halvo;
using testkit::FakeServer;
using testkit::Reply;

namespace {

using testkit::closed_port;

// A plain HTTP site on 127.0.0.1 that sends the head of a 200 answer at once and holds its body
// back for `hold` (or until the client goes away).
class SlowBodySite {
public:
    // The port is left at 0, so the system picks a free one. The socket listens before the thread
    // starts, so a client may connect as soon as the constructor returns, even if the thread has
    // not reached accept yet.
    explicit SlowBodySite(std::chrono::milliseconds hold) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        // getsockname has overwritten the 0 asked for with the port really bound; origin() needs
        // that one.
        port_ = ntohs(addr.sin_port);
        // The thread takes a single connection and then ends: a second client would be queued by
        // the system but get no answer.
        thread_ = std::thread([this, hold] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char buffer[1024];
            // Reads up to the blank line that ends a request's head, which may arrive in several
            // pieces. A client that closes first ends the loop too, and the sends that follow then
            // fail quietly, as MSG_NOSIGNAL keeps a broken connection from raising SIGPIPE.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string body = R"({"status":"ok","version":"0.19.3"})";
            // The head announces all 34 bytes of the body, so a client that wants the body knows
            // it is still to come and has to wait for it.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            // A closed connection counts as readable, which is what cuts the wait short; more
            // bytes from the client would do the same. A hold of 30 seconds becomes a timeout of
            // 30000 ms.
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(hold.count()));  // returns early when the client closes
            ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    // If no client ever came, the thread still sits in accept: shutting the listening socket down
    // wakes it with an error, and without that the join would never return.
    ~SlowBodySite() {
        ::shutdown(listener_, SHUT_RDWR);
        // Joined before the descriptor is closed, so that the thread cannot use a number the
        // system has already given to something else. With a client that stays connected, this can
        // last as long as the hold.
        thread_.join();
        ::close(listener_);
    }
    // No slash at the end: callers append one or a path themselves.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // The old value is saved before the new one is set. A null `value` removes the variable, which
    // is not the same as setting it to an empty text.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Nested scopes on one variable unwind in reverse order, so the outermost one brings back the
    // value found at first.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Kept as a pointer, not copied: the name must outlive the object, as the string literals used
    // here do.
    const char* name_;
    // Empty when the variable was not set, so that the destructor removes it instead of leaving an
    // empty value behind.
    std::optional<std::string> old_;
};

// Gives one more element than there are newlines and keeps empty lines: "a\n\nb" gives "a", "",
// "b", and an empty text gives one empty line. The tests count on this, since a stray newline at
// the end of the report would change the number of lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find('\n', from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

struct MaskCase {
    const char* home;
    std::string text;
    std::string expected;
};

// A match counts when the home folder is followed by a separator, a space or the end:
// "/home/anabel" and "/home/ana.old" merely begin with the same letters. A slash at the end of
// HOME makes no difference, and a home of "/" masks nothing, as it would otherwise match the start
// of every absolute path.
TEST(MaskUserProfile, MasksTheHomeFolderOnlyBeforeASeparatorOrTheEnd) {
    const MaskCase cases[] = {
        {"/home/ana", "/home/ana", "%USERPROFILE%"},
        {"/home/ana", "/home/ana/.wine/drive_c/Riot Games", "%USERPROFILE%/.wine/drive_c/Riot Games"},
        {"/home/ana", "/home/anabel/logs", "/home/anabel/logs"},
        {"/home/ana", "/home/ana.old/x", "/home/ana.old/x"},
        {"/home/ana", "2026-03-01 21:05:09 [WARN] échec /home/ana/Vidéos/HALVO/a.mp4 et /home/ana",
         "2026-03-01 21:05:09 [WARN] échec %USERPROFILE%/Vidéos/HALVO/a.mp4 et %USERPROFILE%"},
        {"/home/ana", "/home/anabel et /home/ana/x", "/home/anabel et %USERPROFILE%/x"},
        {"/home/ana", "/HOME/ANA/x", "/HOME/ANA/x"},  // Linux paths keep their case
        {"/home/ana/", "/home/ana/x", "%USERPROFILE%/x"},
        {"/", "/home/ana/x", "/home/ana/x"},
    };
    for (const auto& c : cases) {
        // HOME changes with every case, so the cases pass only if the function reads it at the
        // time of the call.
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(app::mask_user_profile(c.text), c.expected) << (c.home ? c.home : "(unset)") << " " << c.text;
    }
}

TEST(MaskUserProfile, WithoutHomeTheFolderFromThePasswordDatabaseIsMasked) {
    // The program then builds its paths from the password database's home: those are masked too.
    const passwd* pw = getpwuid(getuid());
    // The database may have no entry for this user, as in some containers; the empty text then
    // leads to the skip below.
    const std::string home = pw && pw->pw_dir ? pw->pw_dir : "";
    if (home.size() < 2 || home.front() != '/') GTEST_SKIP() << "this account has no home folder to mask";
    // Unset, empty and relative all count as having no usable HOME. The cast gives the list one
    // element type: a bare nullptr beside string literals would not compile.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        ScopedEnv unset("HOME", value);
        EXPECT_EQ(app::mask_user_profile(home + "/.local/share/HALVO/logs"), "%USERPROFILE%/.local/share/HALVO/logs");
        // The suffix makes the last folder's name longer, as "/home/ana" becomes "/home/anabel",
        // so nothing may be masked.
        EXPECT_EQ(app::mask_user_profile(home + "bel/logs"), home + "bel/logs");
    }
}

// Facts for a report where nearly every probe succeeded; the tests change single fields from here.
// The paths lie under /home/ana, so a test that expects them masked must set HOME to that.
app::DiagnosticFacts sample_facts() {
    app::DiagnosticFacts f;
    f.version = "0.19.3";
    f.timestamp = "2026-03-01 21:05:09";
    f.system = "Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64)";
    f.web_engine = "2.44.2";
    f.client.running = true;
    f.client.phase = "ChampSelect";
    // Of the account, the expected texts show just "EUW1"; the name and the other values must not
    // appear in the report.
    f.client.account = core::LeagueAccount{"Lysandre", "EUW", "EUW1", "fr_FR", 29, 187};
    f.league_folder = "/home/ana/.wine/drive_c/Riot Games/League of Legends";
    f.game_available = true;
    f.site_millis = 87;
    f.overlays_enabled = true;
    // Differs from the two overlay flags around it, so that swapping the fields in the text would
    // show.
    f.game_window_found = false;
    f.overlays_shown = true;
    f.log_folder = "/home/ana/.local/share/app.halvo.desktop/logs";
    // The second line holds a path to mask; the third holds a neighbour's folder, /home/anabel,
    // that must stay as it is.
    f.recent_errors = {"2026-03-01 21:00:00 [WARN] site injoignable (/api/app/joueur)",
                       "2026-03-01 21:01:00 [ERREUR] fichier /home/ana/Vidéos/HALVO/x.mp4 illisible",
                       "2026-03-01 21:02:00 [ERREUR] dossier /home/anabel/x absent"};
    return f;
}

TEST(FormatDiagnostic, WritesTheLinesInOrderInBothLanguages) {
    // Fixes the home folder to the one in the sample, so that the result does not depend on the
    // account that runs the tests.
    ScopedEnv home("HOME", "/home/ana");
    const auto f = sample_facts();
    EXPECT_EQ(app::format_diagnostic(f, true),
              "HALVO 0.19.3 — diagnostic du 2026-03-01 21:05:09\n"
              "Système : Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64) · WebView2 2.44.2\n"
              "Client League : lancé, phase ChampSelect, serveur EUW1\n"
              "Dossier de League : %USERPROFILE%/.wine/drive_c/Riot Games/League of Legends\n"
              "Partie en cours (API du jeu) : disponible\n"
              "Site HALVO : joignable en 87 ms\n"
              "Overlays : activés · fenêtre du jeu absente · affichés\n"
              "Journal : %USERPROFILE%/.local/share/app.halvo.desktop/logs\n"
              "Erreurs récentes :\n"
              "- 2026-03-01 21:00:00 [WARN] site injoignable (/api/app/joueur)\n"
              "- 2026-03-01 21:01:00 [ERREUR] fichier %USERPROFILE%/Vidéos/HALVO/x.mp4 illisible\n"
              "- 2026-03-01 21:02:00 [ERREUR] dossier /home/anabel/x absent");
    // The labels and state words change with the language, but the log lines are quoted as they
    // were written, in French, and the facts keep their values.
    EXPECT_EQ(app::format_diagnostic(f, false),
              "HALVO 0.19.3 — diagnostic of 2026-03-01 21:05:09\n"
              "System : Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64) · WebView2 2.44.2\n"
              "League client : running, phase ChampSelect, server EUW1\n"
              "League folder : %USERPROFILE%/.wine/drive_c/Riot Games/League of Legends\n"
              "Game in progress (game API) : available\n"
              "HALVO site : reachable in 87 ms\n"
              "Overlays : on · no game window · shown\n"
              "Log : %USERPROFILE%/.local/share/app.halvo.desktop/logs\n"
              "Recent errors :\n"
              "- 2026-03-01 21:00:00 [WARN] site injoignable (/api/app/joueur)\n"
              "- 2026-03-01 21:01:00 [ERREUR] fichier %USERPROFILE%/Vidéos/HALVO/x.mp4 illisible\n"
              "- 2026-03-01 21:02:00 [ERREUR] dossier /home/anabel/x absent");
}

// One change to the sample and the line it should produce. Lines count from 0: the title is 0, the
// system 1, the client 2, and the log folder 7.
struct VariantCase {
    std::string name;
    std::function<void(app::DiagnosticFacts&)> change;
    bool french;
    std::size_t line;  // index of the line that changes
    std::string expected;
};

TEST(FormatDiagnostic, EachProbeFailureBecomesAWord) {
    // An empty client also loses its phase and account, and "closed" replaces the whole line. A
    // client that runs but has told nothing yet gets a "?" for each missing value instead.
    const VariantCase cases[] = {
        {"client closed", [](auto& f) { f.client = {}; }, true, 2, "Client League : fermé"},
        {"client closed, en", [](auto& f) { f.client = {}; }, false, 2, "League client : closed"},
        {"running, nothing known yet", [](auto& f) { f.client = {true, std::nullopt, std::nullopt}; }, true, 2,
         "Client League : lancé, phase ?, serveur ?"},
        {"account without region", [](auto& f) { f.client.account->region.reset(); }, false, 2,
         "League client : running, phase ChampSelect, server ?"},
        {"no League folder", [](auto& f) { f.league_folder.reset(); }, true, 3, "Dossier de League : introuvable"},
        {"no League folder, en", [](auto& f) { f.league_folder.reset(); }, false, 3, "League folder : not found"},
        {"folder outside home", [](auto& f) { f.league_folder = "/opt/Riot Games/League of Legends"; }, true, 3,
         "Dossier de League : /opt/Riot Games/League of Legends"},
        {"no game", [](auto& f) { f.game_available = false; }, true, 4, "Partie en cours (API du jeu) : indisponible"},
        {"no game, en", [](auto& f) { f.game_available = false; }, false, 4, "Game in progress (game API) : unavailable"},
        {"site down", [](auto& f) { f.site_millis.reset(); }, true, 5, "Site HALVO : injoignable"},
        {"site down, en", [](auto& f) { f.site_millis.reset(); }, false, 5, "HALVO site : unreachable"},
        {"overlays off", [](auto& f) { f.overlays_enabled = false; f.game_window_found = true; f.overlays_shown = false; },
         true, 6, "Overlays : désactivés · fenêtre du jeu trouvée · masqués"},
        {"overlays off, en", [](auto& f) { f.overlays_enabled = false; f.game_window_found = true; f.overlays_shown = false; },
         false, 6, "Overlays : off · game window found · hidden"},
        {"logger off", [](auto& f) { f.log_folder.reset(); }, true, 7, "Journal : ?"},
        {"unknown web engine", [](auto& f) { f.web_engine = "?"; }, false, 1,
         "System : Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64) · WebView2 ?"},
    };
    ScopedEnv home("HOME", "/home/ana");
    for (const auto& c : cases) {
        // A fresh sample for every case: the changes reset or overwrite fields, and would
        // otherwise pile up from one case to the next.
        auto f = sample_facts();
        c.change(f);
        const auto lines = split_lines(app::format_diagnostic(f, c.french));
        // Stops the test before the index below could run past the end of a report that came out
        // too short.
        ASSERT_GT(lines.size(), c.line) << c.name;
        EXPECT_EQ(lines[c.line], c.expected) << c.name;
    }
}

// Nine lines come before the errors: the title, seven facts and the heading, at 0 to 8. An empty
// list still takes one line, which gives 9 + 1 = 10, and twenty errors give 9 + 20 = 29.
TEST(FormatDiagnostic, RecentErrorsMakeTenToTwentyNineLines) {
    auto f = sample_facts();
    for (const bool french : {true, false}) {
        // The same facts serve both languages, so the twenty errors of the first pass must go
        // before the empty list is checked again.
        f.recent_errors.clear();
        auto lines = split_lines(app::format_diagnostic(f, french));
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[9], french ? "- aucune" : "- none");
        EXPECT_EQ(lines[8], french ? "Erreurs récentes :" : "Recent errors :");
        for (int i = 0; i < 20; ++i) f.recent_errors.push_back(fmt::format("2026-03-01 21:05:09 [WARN] n{}", i));
        lines = split_lines(app::format_diagnostic(f, french));
        ASSERT_EQ(lines.size(), 29u);
        EXPECT_EQ(lines[9], "- 2026-03-01 21:05:09 [WARN] n0");
        // The errors keep their order: n0 stands at 9 and n19 at 9 + 19 = 28.
        EXPECT_EQ(lines[28], "- 2026-03-01 21:05:09 [WARN] n19");
    }
}

TEST(SystemVersionText, GivesTheSystemNameAndTheKernelAsBuild) {
    // Compared with what the running kernel says of itself, so the test holds on any machine
    // without a fixed version.
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    const std::string text = app::system_version_text();
    const std::string tail = std::string(" (build ") + u.release + ")";
    // Strictly longer, so that some system name must stand before the build. It also keeps the
    // subtraction below from wrapping around.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Two spaces in a row would mean that a part of the text came back empty and was joined all
    // the same.
    EXPECT_EQ(text.find("  "), std::string::npos);
}

// The command itself: a fake game and a fake site, a home folder with a Wine prefix holding
// League, a log in that home, a running client whose account and password must not show.
class DiagnosticCommandTest : public ::testing::Test {
protected:
    // HOME points to the temporary folder before anything else is set up. WINEPREFIX is removed so
    // that a Wine prefix of the person running the tests cannot take the place of the one made
    // here.
    DiagnosticCommandTest() : home_env_("HOME", home_.path().c_str()), prefix_env_("WINEPREFIX", nullptr) {
        std::filesystem::create_directories(home_ / ".wine/drive_c/Riot Games/League of Legends");
        // Drops what an earlier test left in the process-wide log before the fixed clock and the
        // new folder are set. With that clock the title and the log lines have a known time, so
        // they can be compared whole.
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(home_ / "logs");

        app::register_diagnostic_commands(dispatcher_);
        shell::AppHooks hooks;
        // The app hands each command to the fixture's dispatcher through `this`. The dispatcher is
        // declared before the app, so it is destroyed after it and stays usable as long as the app
        // may call.
        hooks.invoke = [this](shell::App& a, shell::CommandRequest r) { return dispatcher_.invoke(a, std::move(r)); };
        app_ = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{}, std::move(hooks));
        auto local = app::local_client_config();
        // Replaces the authority the local client trusts with the one of the test certificates, so
        // that it accepts a server signed by it.
        local.ca_file = testkit::test_certs().ca;
        std::string error;
        shared_ = std::make_shared<core::Shared>();
        shared_->local_client = common::HttpClient::create(local, &error);
        shared_->site_client = common::HttpClient::create(app::site_client_config(), &error);
        // An ASSERT cannot be used in a constructor, so a client that could not be made is
        // reported here and the set-up goes on.
        EXPECT_TRUE(shared_->local_client && shared_->site_client) << error;
        shared_->set_snapshot({true, "InProgress", core::LeagueAccount{"Lysandre", "EUW", "EUW1", "fr_FR", 29, 187}});
        // Values easy to recognise, which report() then searches for in the text.
        shared_->set_credentials(core::LcuCredentials{"s3cret-Password", 54321});
        control_ = std::make_shared<overlay::OverlayControl>();
        // The test keeps its own pointers to these two objects, so it can change what the command
        // sees after the app is built.
        app_->states().manage(shared_);
        app_->states().manage(control_);
    }
    // Puts the process-wide settings back for the tests that follow. The members then go in
    // reverse order, which restores the environment before the temporary home is removed.
    ~DiagnosticCommandTest() override {
        league::set_live_game_origin_for_tests("");
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }

    // Runs the command and returns its text as lines, after checking that no secret or private
    // value is in it; every test that calls it gets that check. An answer that is not a JSON
    // string is reported and becomes a single empty line, so callers assert the number of lines
    // before they index.
    std::vector<std::string> report(const std::string& lang) {
        const auto answer = app_->call("diagnostic", common::dump_json(common::json{{"lang", lang}}));
        EXPECT_TRUE(answer.ok) << answer.payload;
        const auto text = common::parse_json(answer.payload);
        EXPECT_TRUE(text && text->is_string()) << answer.payload;
        const std::string s = text && text->is_string() ? text->get<std::string>() : std::string();
        // The account's name and language, the client's password and port, and the home folder's
        // real path, which must appear masked.
        for (const auto& secret : std::vector<std::string>{"Lysandre", "s3cret", "54321", "fr_FR", home_.path().string()}) {
            EXPECT_EQ(s.find(secret), std::string::npos) << secret << " in\n" << s;
        }
        return split_lines(s);
    }

    // Declared first because the next member reads its path to set HOME; moving it lower would use
    // the folder before it is built.
    testkit::TempDir home_;
    ScopedEnv home_env_;
    ScopedEnv prefix_env_;
    core::Dispatcher dispatcher_;
    std::unique_ptr<shell::HeadlessApp> app_;
    std::shared_ptr<core::Shared> shared_;
    std::shared_ptr<overlay::OverlayControl> control_;
};

TEST_F(DiagnosticCommandTest, ReportsEveryProbeAndMasksTheHomeFolder) {
    testkit::FakeLiveGame game;
    league::set_live_game_origin_for_tests(game.origin());
    FakeServer site;
    site.on("GET", "/api/app/version", Reply{200, R"({"status":"ok","version":"0.19.3"})"});
    // The slash at the end is deliberate: the request must still go to "/api/app/version" and not
    // begin with two slashes, as the check on the target shows.
    ScopedEnv api("HALVO_API_URL", (site.origin() + "/").c_str());
    control_->enabled = true;
    control_->game_found = true;
    // An INFO line must not reach the recent errors. The count of ten lines below proves it: nine
    // fixed lines and the one warning.
    core::write_log("INFO", "démarrage");
    core::write_log("WARN", "clip illisible : " + (home_ / "Videos/HALVO/HALVO_2026-03-01_21-05-09.mp4").string());

    const auto lines = report("fr");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "HALVO 0.19.3 — diagnostic du 2026-03-01 21:05:09");
    EXPECT_TRUE(lines[1].starts_with("Système : ") && lines[1].ends_with(" · WebView2 ?")) << lines[1];
    EXPECT_EQ(lines[2], "Client League : lancé, phase InProgress, serveur EUW1");
    EXPECT_EQ(lines[3], "Dossier de League : %USERPROFILE%/.wine/drive_c/Riot Games/League of Legends");
    EXPECT_EQ(lines[4], "Partie en cours (API du jeu) : disponible");
    // The time really measured differs from run to run, so only its form is checked.
    EXPECT_TRUE(std::regex_match(lines[5], std::regex("Site HALVO : joignable en [0-9]+ ms"))) << lines[5];
    // The test sets the first two flags and leaves the last at its start value, hence "masqués"
    // beside an enabled overlay and a game window that was found.
    EXPECT_EQ(lines[6], "Overlays : activés · fenêtre du jeu trouvée · masqués");
    EXPECT_EQ(lines[7], "Journal : %USERPROFILE%/logs");
    EXPECT_EQ(lines[8], "Erreurs récentes :");
    EXPECT_EQ(lines[9], "- 2026-03-01 21:05:09 [WARN] clip illisible : %USERPROFILE%/Videos/HALVO/HALVO_2026-03-01_21-05-09.mp4");

    // The site probe asks for the version only, without the language cookie.
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/app/version");
    EXPECT_EQ(requests[0].header("Cookie"), "");
    EXPECT_EQ(game.requests().size(), 1u);
}

TEST_F(DiagnosticCommandTest, NoGameAndASiteAnswering404AreUnavailableInEnglish) {
    // Nothing listens on this port, so the game probe is refused at once instead of waiting for a
    // time limit.
    league::set_live_game_origin_for_tests("https://127.0.0.1:" + std::to_string(closed_port()));
    FakeServer site;
    // The server does answer here, but a 404 still counts as unreachable: the probe wants a
    // successful answer, not just a connection.
    site.on("GET", "/api/app/version", Reply{404, R"({"status":"introuvable"})"});
    ScopedEnv api("HALVO_API_URL", site.origin().c_str());
    // An empty snapshot stands for a closed client, and the removal of the Wine prefix leaves no
    // League folder to find.
    shared_->set_snapshot({});
    std::filesystem::remove_all(home_ / ".wine");

    // French is given for "fr" exactly: "FR" in capitals gets the English text like the others.
    for (const std::string lang : {"en", "en-US", "FR"}) {
        const auto lines = report(lang);
        ASSERT_EQ(lines.size(), 10u) << lang;
        EXPECT_EQ(lines[0], "HALVO 0.19.3 — diagnostic of 2026-03-01 21:05:09");
        EXPECT_EQ(lines[2], "League client : closed");
        EXPECT_EQ(lines[3], "League folder : not found");
        EXPECT_EQ(lines[4], "Game in progress (game API) : unavailable");
        EXPECT_EQ(lines[5], "HALVO site : unreachable");
        EXPECT_EQ(lines[6], "Overlays : off · no game window · hidden");
        EXPECT_EQ(lines[7], "Log : %USERPROFILE%/logs");
        EXPECT_EQ(lines[9], "- none");
    }
}

TEST_F(DiagnosticCommandTest, AHangingSiteIsUnreachableAfterEightSeconds) {
    league::set_live_game_origin_for_tests("https://127.0.0.1:" + std::to_string(closed_port()));
    FakeServer site;
    // The answer is held for 30 seconds, well past the site's limit, so the limit is what must end
    // the wait.
    site.on("GET", "/api/app/version", Reply{200, "{}", "application/json", std::chrono::seconds(30)});
    ScopedEnv api("HALVO_API_URL", site.origin().c_str());
    const auto started = std::chrono::steady_clock::now();
    const auto lines = report("fr");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[5], "Site HALVO : injoignable");
    // The lower bound shows that the probe waited for its eight seconds instead of failing early,
    // with 100 ms left for timer differences. The upper bound, below the 30 seconds of the held
    // answer, shows that it did not wait for the server.
    EXPECT_GE(elapsed, std::chrono::milliseconds(7900));
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST_F(DiagnosticCommandTest, SiteTimeRunsToTheAnswersHeadAndTheBodyIsNotAwaited) {
    league::set_live_game_origin_for_tests("https://127.0.0.1:" + std::to_string(closed_port()));
    // The body is held far beyond the site's eight-second limit: awaiting it would make the site
    // unreachable, and the bounds below leave a busy machine seconds of margin.
    SlowBodySite site(std::chrono::seconds(30));
    ScopedEnv api("HALVO_API_URL", site.origin().c_str());
    const auto started = std::chrono::steady_clock::now();
    const auto lines = report("fr");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_GE(lines.size(), 6u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[5], m, std::regex("Site HALVO : joignable en ([0-9]+) ms"))) << lines[5];
    EXPECT_LT(std::stoll(m[1].str()), 6000) << lines[5];
    // The whole report, and not just the time it prints, must be done before the eight-second
    // limit could have ended a wait for the body.
    EXPECT_LT(elapsed, std::chrono::milliseconds(7900));
}

}  // namespace
