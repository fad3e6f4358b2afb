// The recorder end to end under a private X server with a window manager: the recorder's passes
// on a headless application, a stand-in game window as Wine shows it, a scripted live game, and
// real files from the built-in engine and from halvo-obs.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "app/launch_app.hpp"
#include "app/quit.hpp"
#include "app/tray.hpp"
#include "common/json.hpp"
#include "core/log.hpp"
#include "core/shared_state.hpp"
#include "league/live_game.hpp"
#include "platform/cursor.hpp"
#include "platform/game_window.hpp"
#include "platform/monitors.hpp"
#include "platform/window_details.hpp"
#include "platform/window_stacking.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/continued_game.hpp"
#include "record/library/description_files.hpp"
#include "record/library/library.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/recorder.hpp"
#include "record/recording_start.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "shell/single_instance.hpp"
#include "tests/capture_display/recording_checks.hpp"
#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/fake_live_game.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/private_x_server.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/test_ca.hpp"

// Last: its macros (Bool, None, Status) clash with names of the headers above.
#include <X11/Xlib.h>

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::clips;
using namespace halvo::record::library;
using namespace std::chrono_literals;
using common::json;
using testkit::FakeGameWindow;
using testkit::FakeWindowOptions;
using testkit::wait_until;
namespace fs = std::filesystem;

namespace {

constexpr double kGameStart = 600.0;  // game clock when the stand-in game is first asked

// The game as its live interface shows it: the clock runs, and the player's kills come when the
// test says.
class ScriptedGame {
public:
    ScriptedGame() {
        base_ = json::parse(testkit::sample_all_game_data());
        base_["gameData"]["gameMode"] = "CLASSIC";
        server_.on("GET", testkit::kAllGameDataPath, [this](const testkit::RecordedRequest&) {
            testkit::Reply reply;
            reply.body = document().dump();
            return reply;
        });
        league::set_live_game_origin_for_tests(server_.origin());
    }
    ~ScriptedGame() { league::set_live_game_origin_for_tests(""); }

    double game_time() const {
        return kGameStart + std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }
    // The player kills someone now.
    void kill() {
        std::lock_guard lock(mutex_);
        const auto t = game_time();
        base_["events"]["Events"].push_back({{"Assisters", json::array()}, {"EventID", 100 + kills_++},
                                             {"EventName", "ChampionKill"}, {"EventTime", t},
                                             {"KillerName", "Lysandre"}, {"VictimName", "Ombre"}});
        for (auto& p : base_["allPlayers"]) {
            if (p.value("riotIdGameName", "") == "Lysandre") p["scores"]["kills"] = p["scores"].value("kills", 0) + 1;
        }
    }

private:
    json document() {
        std::lock_guard lock(mutex_);
        json doc = base_;
        doc["gameData"]["gameTime"] = game_time();
        return doc;
    }

    testkit::FakeLiveGame server_;
    std::mutex mutex_;
    json base_;
    int kills_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

FakeWindowOptions game_at(int x, int y, int width, int height) {
    FakeWindowOptions o;
    o.x = x, o.y = y, o.width = width, o.height = height;
    o.rgb = 0x2040c0;
    o.moving = true;
    return o;
}

bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class RecorderDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::display_available()) GTEST_SKIP() << "no X display: run through tests/kit/with-display";
        core::init_log(logs.path());
        shell::AppHooks hooks;
        hooks.on_tray_menu = [](shell::App& a, const std::string& id) { app::on_tray_menu_event(a, id); };
        app = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{}, std::move(hooks));
        auto config = app::local_client_config();
        config.ca_file = testkit::test_certs().ca;
        auto shared = std::make_shared<core::Shared>();
        std::string error;
        shared->local_client = common::HttpClient::create(config, &error);
        ASSERT_TRUE(shared->local_client) << error;
        app->states().manage(shared);
        control = std::make_shared<RecordControl>();
        control->default_folder = videos();
        control->settings.engine = "windows";
        control->settings.audio = "none";
        control->settings.method = "window";
        control->settings.quality = "performance";
        control->settings.before = 3;
        control->settings.after = 2;
        // As once the pages have told them: the cases below are about what they say.
        control->settings_told = true;
        app->states().manage(control);
        // The build lays a halvo-obs beside the test's programs' folder: only HALVO_OBS_DIR counts here.
        set_resource_folder_for_tests(std::optional<fs::path>{});
        ::unsetenv("HALVO_OBS_DIR");
    }

    void TearDown() override {
        recorder.request_stop();
        if (recorder.joinable()) recorder.join();
        set_resource_folder_for_tests(std::nullopt);
    }

    void start_recorder() {
        recorder = std::jthread([this](std::stop_token stop) { run_recorder_until(*app, stop); });
    }

    fs::path videos() const { return dir.path() / "videos"; }
    RecordStatus status() { return status_snapshot(*control); }
    bool wait_status(const std::function<bool(const RecordStatus&)>& wanted, std::chrono::milliseconds limit = 60s) {
        return wait_until([&] { return wanted(status()); }, limit);
    }
    // The recording started by itself (or the start failed, and the status says why).
    bool recording_started() {
        wait_status([](const RecordStatus& s) { return s.state == "recording" || !s.detail.empty(); }, 90s);
        return status().state == "recording";
    }
    std::string id() {
        const auto current = current_recording(*control);
        return current ? *current : std::string();
    }
    // The live game summary holds a mark.
    bool summary_has_mark(const std::string& session) const {
        std::error_code ec;
        const auto file = videos() / (session + ".partie.json");
        if (!fs::exists(file, ec)) return false;
        const auto summary = parse_game_summary(testkit::read_file(file));
        return summary && !summary->events.empty();
    }
    std::vector<json> states_sent() const {
        std::vector<json> out;
        for (const auto& e : app->events()) {
            if (e.event == "record-state") out.push_back(json::parse(e.payload));
        }
        return out;
    }
    std::string log_text() const { return testkit::read_file(logs.path() / "halvo.log"); }
    bool logged(const std::string& line) const { return log_text().find(line) != std::string::npos; }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(videos(), ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Waits until the session's finishing work is done.
    bool wait_finished() {
        return wait_until([&] { return control->busy.sessions().empty() && status().state == "idle"; }, 60s);
    }
    static double duration(const fs::path& file) {
        const auto probe = probe_video(file);
        return std::holds_alternative<VideoProbe>(probe) ? std::get<VideoProbe>(probe).duration : -1;
    }

    // Starts a manual recording, quits after a few seconds, runs the main loop until the exit;
    // checks the exit code, the status and the files. Returns the whole recording.
    fs::path quit_mid_recording(const std::function<void()>& quit) {
        control->settings.capture = "off";
        start_recorder();
        request_toggle(*control);
        EXPECT_TRUE(wait_status([](const RecordStatus& s) { return s.state == "recording"; }));
        const auto session = id();
        std::this_thread::sleep_for(3s);
        quit();
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(app->run(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
        EXPECT_EQ(status().state, "idle");
        EXPECT_EQ(status().note, "saved") << status().detail;
        const auto whole = videos() / (session + ".mp4");
        EXPECT_GT(duration(whole), 2.0);
        EXPECT_TRUE(testkit::decodes_cleanly(whole));
        EXPECT_TRUE(read_meta(whole));
        EXPECT_EQ(files(), (std::vector<std::string>{session + ".json", session + ".mp4", session + ".partie.json"}));
        const auto summary = parse_game_summary(testkit::read_file(videos() / (session + ".partie.json")));
        EXPECT_TRUE(summary && !summary->live);
        EXPECT_TRUE(logged("enregistrement rangé"));
        return whole;
    }

    // The program as it starts: this side's initial values, and the pages have told nothing yet.
    void pages_not_yet_loaded() {
        control->settings = Settings{};
        control->settings_told = false;
    }
    // The sidecar's start commands, as the stand-in received them.
    std::vector<json> sidecar_starts(const fs::path& commands) const {
        std::vector<json> out;
        std::istringstream lines(testkit::read_file(commands));
        for (std::string line; std::getline(lines, line);) {
            const auto command = json::parse(line, nullptr, false);
            if (command.is_object() && command.value("cmd", "") == "start") out.push_back(command);
        }
        return out;
    }
    // The folder's library videos (not their descriptions, summaries or replay buffers).
    static std::vector<std::string> videos_in(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (library_entry(e)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testkit::TempDir dir, logs;
    std::unique_ptr<shell::HeadlessApp> app;
    std::shared_ptr<RecordControl> control;
    std::jthread recorder;
};

}  // namespace

// An automatic start at the game's first data (the sidecar chosen but missing), a kill, the game
// closes: one clip with its description, the game summary, the whole file gone.
TEST_F(RecorderDisplay, BuiltInHighlightsFromTheGamesKills) {
    control->settings.engine = "obs";
    const auto empty_obs = dir.path() / "obs-vide";
    fs::create_directories(empty_obs);
    ::setenv("HALVO_OBS_DIR", empty_obs.c_str(), 1);
    ScriptedGame live;
    auto game = std::make_unique<FakeGameWindow>(game_at(100, 100, 640, 360));
    start_recorder();

    ASSERT_TRUE(wait_status([](const RecordStatus& s) { return s.state == "recording"; }));
    const auto session = id();
    EXPECT_EQ(status().engine, "moteur libobs introuvable : moteur Windows (Windows · fenêtre du jeu)");
    EXPECT_FALSE(status().manual);
    std::this_thread::sleep_for(4s);
    live.kill();
    // The next poll (every 2 s) reads the kill; the clip needs 2 s after it.
    ASSERT_TRUE(wait_until([&] { return summary_has_mark(session); }));
    std::this_thread::sleep_for(5s);
    game.reset();

    ASSERT_TRUE(wait_finished());
    const auto s = status();
    EXPECT_EQ(s.note, "saved") << s.detail;
    EXPECT_EQ(s.clips, 1u);
    EXPECT_FALSE(s.keptFull);
    std::vector<std::string> states;
    for (const auto& st : states_sent()) {
        if (states.empty() || states.back() != st["state"].get<std::string>()) states.push_back(st["state"]);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"idle", "recording", "saving", "idle"}));

    EXPECT_EQ(files(), (std::vector<std::string>{session + ".partie.json", session + "_clip01.json",
                                                  session + "_clip01.mp4"}));
    const auto meta = read_meta(videos() / (session + "_clip01.mp4"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind, "clip");
    EXPECT_EQ(meta->mode, "CLASSIC");
    ASSERT_EQ(meta->events.size(), 1u);
    EXPECT_EQ(meta->events[0].kind, EventKind::kill);
    EXPECT_NEAR(duration(videos() / (session + "_clip01.mp4")), 5.0, 0.5);
    const auto summary = parse_game_summary(testkit::read_file(videos() / (session + ".partie.json")));
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->live);
    EXPECT_EQ(summary->kda, (std::array<std::uint32_t, 3>{3, 0, 1}));  // the sample's two kills and one assist, and ours
    EXPECT_TRUE(logged("enregistrement lancé (début de partie, moteur libobs introuvable : moteur Windows (Windows · "
                       "fenêtre du jeu)) : 640x360, 30 images/s"));
    EXPECT_TRUE(logged(", 1 clip(s), fichier entier non gardé, image masquée 0 fois (0 s, jeu plus à l'écran)"));
}

// Ctrl+Shift+R and Ctrl+Shift+H typed into the game on its monitor; a second recording in the
// same second gets "-2"; covered at the end, the whole file kept is trimmed to where the game was
// last seen; stale temporaries of an earlier run go at the first idle pass.
TEST_F(RecorderDisplay, ShortcutsAndTheWholeGameOnScreen) {
    control->settings.capture = "off";
    control->settings.method = "screen";
    core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
    const std::string taken = "HALVO_2026-03-01_21-05-09";
    fs::create_directories(videos());
    testkit::write_file(videos() / (taken + ".mp4"), "une vidéo plus ancienne");
    testkit::write_file(videos() / "HALVO_2020-01-01_10-00-00_clip01.part", "reste");
    testkit::write_file(videos() / "HALVO_2020-01-01_10-00-00.fin.mp4", "reste");
    ScriptedGame live;
    FakeGameWindow game(game_at(0, 0, 1280, 720));
    game.activate();
    start_recorder();
    ASSERT_TRUE(wait_until([&] { return !fs::exists(videos() / "HALVO_2020-01-01_10-00-00.fin.mp4"); }));
    EXPECT_FALSE(fs::exists(videos() / "HALVO_2020-01-01_10-00-00_clip01.part"));

    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_quietly("xdotool keydown ctrl+shift+r sleep 0.4 keyup ctrl+shift+r"));
    ASSERT_TRUE(wait_status([](const RecordStatus& s) { return s.state == "recording"; }));
    const auto recording = std::chrono::steady_clock::now();
    EXPECT_EQ(id(), taken + "-2");
    EXPECT_TRUE(status().manual);
    EXPECT_EQ(status().engine, "Windows · écran du jeu");
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(run_quietly("xdotool keydown ctrl+shift+h sleep 0.4 keyup ctrl+shift+h"));
    ASSERT_TRUE(wait_until([&] { return logged("temps fort demandé par le joueur"); }));
    std::this_thread::sleep_for(2s);

    // Another program comes in front of the game: the picture is held, then the player stops.
    FakeWindowOptions other;
    other.title = "Navigateur";
    other.wm_instance = other.wm_class = "navigateur";
    other.width = 1280, other.height = 720;
    const auto covered = std::chrono::steady_clock::now();
    FakeGameWindow cover(other);
    cover.activate();
    std::this_thread::sleep_for(2500ms);
    request_toggle(*control);

    ASSERT_TRUE(wait_finished());
    const auto finished = std::chrono::steady_clock::now();
    const auto s = status();
    EXPECT_EQ(s.note, "saved") << s.detail;
    EXPECT_TRUE(s.keptFull);
    EXPECT_EQ(s.clips, 1u);
    const auto session = taken + "-2";
    EXPECT_EQ(testkit::read_file(videos() / (taken + ".mp4")), "une vidéo plus ancienne");
    const auto whole = videos() / (session + ".mp4");
    const auto facts = testkit::video_facts(whole);
    EXPECT_EQ(facts.width, 1280);
    EXPECT_EQ(facts.height, 720);
    // The file holds the game while it was in front, and not the held picture. How long each part
    // lasted depends on the machine's load, so both are measured here: the game was in front
    // and recorded at least from the "recording" status to the cover; the recording lasted at
    // most from the key press to the end of the finishing, and the closing line says how long of
    // that the picture was held (rounded to whole seconds: half a second, and a picture's 1/30 s).
    // A picture may come late on a busy machine: up to a second less of the game.
    const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
    std::smatch held;
    const auto text = log_text();
    ASSERT_TRUE(std::regex_search(text, held, std::regex(R"(image masquée 1 fois \((\d+) s,)"))) << text;
    const double length = duration(whole);
    EXPECT_GE(length, seconds(covered - recording) - 1.0) << "the game in front is not all in the file";
    EXPECT_LE(length, seconds(finished - pressed) - std::stod(held[1]) + 0.5 + 0.04)
        << "the held picture is in the file";
    const auto meta = read_meta(whole);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind, "full");
    const auto clip = read_meta(videos() / (session + "_clip01.mp4"));
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->events.size(), 1u);
    EXPECT_EQ(clip->events[0].kind, EventKind::manual);
    EXPECT_TRUE(logged("enregistrement lancé (à la main, Windows · écran du jeu) : 1280x720, 30 images/s"));
    EXPECT_TRUE(logged("fichier entier gardé, image masquée 1 fois ("));
    core::set_log_clock_for_tests(nullptr);
}

// Without a game window the recorder waits between passes: a request is still answered, and a game
// window opening is still noticed (its live data are asked for; its mode is not recorded here, so
// that nothing starts).
TEST_F(RecorderDisplay, AWaitingRecorderAnswersARequestAndNoticesAGameWindowOpening) {
    control->settings.modes.rift = false;
    ScriptedGame live;
    start_recorder();
    request_toggle(*control);
    ASSERT_TRUE(wait_status([](const RecordStatus& s) { return s.note == "no-game"; }));
    FakeGameWindow game(game_at(100, 100, 640, 360));
    ASSERT_TRUE(wait_until([&] { return logged("enregistrement : mode CLASSIC non enregistré"); })) << log_text();
    EXPECT_EQ(status().state, "idle");
}

// SIGTERM during a built-in recording of the window: the file is finished before the program
// exits with 0; quitting blocks new recordings, a pending request included.
TEST_F(RecorderDisplay, QuittingFinishesTheBuiltInRecording) {
    app::catch_quit_signals(*app);
    FakeGameWindow game(game_at(100, 100, 640, 360));
    const auto whole = quit_mid_recording([] { ::kill(::getpid(), SIGTERM); });
    EXPECT_EQ(testkit::video_facts(whole).width, 640);

    request_toggle(*control);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(status().state, "idle");
}

// "Quitter" from the tray during a built-in recording of the game's monitor.
TEST_F(RecorderDisplay, TrayQuitFinishesTheBuiltInScreenRecording) {
    control->settings.method = "screen";
    FakeGameWindow game(game_at(0, 0, 1280, 720));
    const auto whole = quit_mid_recording([this] { app->tray_menu_click("quit"); });
    EXPECT_EQ(testkit::video_facts(whole).width, 1280);
    EXPECT_EQ(status().engine, "Windows · écran du jeu");
}

// "Quitter" from the tray during a sidecar recording: the sidecar stops in order, and the file is
// described and the game summary closed before the program exits.
TEST_F(RecorderDisplay, TrayQuitFinishesTheSidecarRecording) {
    control->settings.engine = "obs";
    ::setenv("HALVO_OBS_DIR", (fs::path(HALVO_BINARY_DIR) / "fake-obs").c_str(), 1);
    ::setenv("HALVO_FAKE_OBS_CLIP", testkit::make_video(logs.path(), 4).c_str(), 1);
    FakeGameWindow game(game_at(100, 100, 640, 360));
    quit_mid_recording([this] { app->tray_menu_click("quit"); });
    EXPECT_EQ(status().engine.rfind("OBS ", 0), 0u) << status().engine;
    ::unsetenv("HALVO_FAKE_OBS_CLIP");
}

// The sidecar this process started, by its process id; 0 when none runs.
pid_t sidecar_child() {
    // As in the program: a line written to a sidecar killed meanwhile fails, and is told.
    std::signal(SIGPIPE, SIG_IGN);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const auto stat = testkit::read_file(entry.path() / "stat");
        // "pid (comm) state ppid …"
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(halvo-obs)") == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() && state != 'Z')
            return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
    return 0;
}

// The sidecar is killed mid-game, each time after a kill of the player's was saved: a recording is
// started again for the same game, in its game summary, with its clips numbered after the earlier
// ones, and the log says so; past its bound the built-in engine records the rest of the game.
// Before, the game window was taken as handled: nothing more was recorded of that game.
TEST_F(RecorderDisplay, ASidecarKilledMidGameIsStartedAgainForTheSameGame) {
    control->settings.engine = "obs";
    ::setenv("HALVO_OBS_DIR", (fs::path(HALVO_BINARY_DIR) / "fake-obs").c_str(), 1);
    ::setenv("HALVO_FAKE_OBS_CLIP", testkit::make_video(logs.path(), 10).c_str(), 1);
    ScriptedGame live;
    auto game = std::make_unique<FakeGameWindow>(game_at(100, 100, 640, 360));
    start_recorder();
    ASSERT_TRUE(recording_started()) << status().detail;
    const auto session = id();
    const auto clip = [&](int n) { return videos() / fmt::format("{}_clip{:02}", session, n); };
    for (std::uint32_t restart = 1; restart <= kSidecarRestarts + 1; ++restart) {
        SCOPED_TRACE(restart);
        if (restart <= 2) {
            std::this_thread::sleep_for(4s);  // a highlight needs a few seconds of recording before it
            live.kill();
            const auto described = fs::path(clip(static_cast<int>(restart)).string() + ".json");
            ASSERT_TRUE(wait_until([&] { return fs::exists(described); }, 60s)) << log_text();
        }
        const auto sidecar = sidecar_child();
        ASSERT_GT(sidecar, 0);
        ASSERT_EQ(::kill(sidecar, SIGKILL), 0);
        const auto said = fmt::format("moteur arrêté en cours de partie : relancé pour la même partie ({} sur {})",
                                      restart, kSidecarRestarts + 1);
        ASSERT_TRUE(wait_until([&] { return logged(said); }, 60s)) << log_text();
        ASSERT_TRUE(wait_status([](const RecordStatus& s) { return s.state == "recording"; }));
        EXPECT_EQ(id(), session);
    }
    EXPECT_EQ(status().engine.rfind("libobs arrêté 3 fois en cours de partie : moteur Windows (", 0), 0u)
        << status().engine;
    std::this_thread::sleep_for(4s);
    live.kill();
    std::this_thread::sleep_for(4s);  // the clip's seconds after the kill
    game.reset();
    ASSERT_TRUE(wait_finished());

    std::vector<std::string> expected{session + ".partie.json"};
    for (int n = 1; n <= 3; ++n) {
        expected.push_back(clip(n).filename().string() + ".json");
        expected.push_back(clip(n).filename().string() + ".mp4");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected) << log_text();
    const auto summary = parse_game_summary(testkit::read_file(videos() / (session + ".partie.json")));
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->live);
    EXPECT_EQ(summary->events.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const auto meta = read_meta(fs::path(clip(n).string() + ".mp4"));
        ASSERT_TRUE(meta) << n;
        EXPECT_EQ(meta->session, session);
        EXPECT_EQ(meta->events.size(), 1u) << n;
    }
    ::unsetenv("HALVO_FAKE_OBS_CLIP");
}

// A recording started by the player keeps its whole file: when its sidecar is killed, the one
// started again writes its own whole file beside the game's name, described as a video of the same
// game, and the player's stop ends it.
TEST_F(RecorderDisplay, ASidecarStartedAgainKeepsItsWholeFileApart) {
    control->settings.capture = "off";
    control->settings.engine = "obs";
    ::setenv("HALVO_OBS_DIR", (fs::path(HALVO_BINARY_DIR) / "fake-obs").c_str(), 1);
    ::setenv("HALVO_FAKE_OBS_CLIP", testkit::make_video(logs.path(), 4).c_str(), 1);
    FakeGameWindow game(game_at(100, 100, 640, 360));
    start_recorder();
    request_toggle(*control);
    ASSERT_TRUE(wait_status([](const RecordStatus& s) { return s.state == "recording"; }));
    const auto session = id();
    const auto sidecar = sidecar_child();
    ASSERT_GT(sidecar, 0);
    ASSERT_EQ(::kill(sidecar, SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return logged("relancé pour la même partie (1 sur 3)"); }, 60s)) << log_text();
    ASSERT_TRUE(wait_status([](const RecordStatus& s) { return s.state == "recording"; }));
    EXPECT_EQ(id(), session);
    EXPECT_TRUE(status().manual);
    request_toggle(*control);
    ASSERT_TRUE(wait_finished());

    EXPECT_EQ(status().note, "saved") << status().detail;
    const auto second = session + "-2";
    EXPECT_EQ(files(), (std::vector<std::string>{second + ".json", second + ".mp4", session + ".partie.json"}));
    const auto meta = read_meta(videos() / (second + ".mp4"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->kind, "full");
    EXPECT_EQ(meta->session, session);
    ::unsetenv("HALVO_FAKE_OBS_CLIP");
}

// A sidecar slow to answer a highlight save (16 s without a word) does not freeze the recorder:
// Ctrl+Shift+R pressed while the save waits stops the recording, and the save asked before the stop
// is still waited for, its late file cut into the clip.
TEST_F(RecorderDisplay, ShortcutSeenWhileAHighlightSaveWaits) {
    control->settings.capture = "off";
    control->settings.engine = "obs";
    const auto commands = dir.path() / "commandes.txt";
    ::setenv("HALVO_OBS_DIR", (fs::path(HALVO_BINARY_DIR) / "fake-obs").c_str(), 1);
    ::setenv("HALVO_FAKE_OBS_CLIP", testkit::make_video(logs.path(), 4).c_str(), 1);
    ::setenv("HALVO_FAKE_OBS_SCENARIO", "late-save", 1);
    ::setenv("HALVO_FAKE_OBS_LOG", commands.c_str(), 1);
    FakeGameWindow game(game_at(100, 100, 640, 360));
    game.activate();
    start_recorder();
    ASSERT_TRUE(run_quietly("xdotool keydown ctrl+shift+r sleep 0.4 keyup ctrl+shift+r"));
    ASSERT_TRUE(wait_status([](const RecordStatus& s) { return s.state == "recording"; }));
    std::this_thread::sleep_for(5s);  // a highlight needs a few seconds of recording before it
    ASSERT_TRUE(run_quietly("xdotool keydown ctrl+shift+h sleep 0.4 keyup ctrl+shift+h"));
    // The highlight's window closes a few seconds later and its save is asked.
    ASSERT_TRUE(wait_until([&] { return testkit::read_file(commands).find(R"("save")") != std::string::npos; })) << log_text();
    ASSERT_TRUE(run_quietly("xdotool keydown ctrl+shift+r sleep 0.4 keyup ctrl+shift+r"));
    ASSERT_TRUE(wait_finished());
    EXPECT_TRUE(logged("replay sauvé en retard")) << log_text();
    EXPECT_TRUE(logged("1 clip(s) sauvés pendant la partie")) << log_text();
    for (const char* name : {"HALVO_FAKE_OBS_CLIP", "HALVO_FAKE_OBS_SCENARIO", "HALVO_FAKE_OBS_LOG"}) ::unsetenv(name);
}

// halvo-obs records with its replay buffer: a kill is saved during the game as a clip, the whole
// file is not kept, and no replay buffer file is left.
TEST_F(RecorderDisplay, SidecarSavesHighlightsDuringTheGame) {
    control->settings.engine = "obs";
    control->settings.audio = "game";
    ::setenv("HALVO_OBS_DIR", (fs::path(HALVO_BINARY_DIR) / "obs").c_str(), 1);
    ScriptedGame live;
    auto game = std::make_unique<FakeGameWindow>(game_at(100, 100, 640, 360));
    start_recorder();
    ASSERT_TRUE(recording_started()) << status().detail;
    const auto session = id();
    EXPECT_EQ(status().engine.rfind("OBS ", 0), 0u) << status().engine;
    std::this_thread::sleep_for(4s);
    live.kill();
    ASSERT_TRUE(wait_until([&] { return fs::exists(videos() / (session + "_clip01.json")); }, 60s)) << log_text();
    game.reset();

    ASSERT_TRUE(wait_finished());
    const auto s = status();
    EXPECT_EQ(s.note, "saved") << s.detail;
    EXPECT_EQ(s.clips, 1u);
    EXPECT_EQ(files(), (std::vector<std::string>{session + ".partie.json", session + "_clip01.json",
                                                  session + "_clip01.mp4"}));
    EXPECT_GT(duration(videos() / (session + "_clip01.mp4")), 2.0);
    EXPECT_TRUE(logged("son du jeu seul indisponible : la vidéo sera muette"));
    // The sidecar records the game window's own pixels: no black picture, so no switch of source.
    EXPECT_FALSE(logged("moteur OBS : image noire")) << log_text();
    EXPECT_TRUE(logged("1 clip(s) sauvés pendant la partie, fichier entier non gardé"));
}

// What the pages tell, and what the engine is asked once they have.
struct ToldCase {
    const char* name;
    const char* capture;
    bool own_folder;
    const char* mode;  // the sidecar's start mode; nullptr: no automatic start
};

class SettingsFromTheFirstSecond : public RecorderDisplay, public ::testing::WithParamInterface<ToldCase> {};

// The program starts while the game is already on, before its pages have loaded: nothing is
// recorded on this side's initial values (highlights into the default folder); once the pages tell
// the player's settings, the game is recorded at once with them, into the player's folder. With
// "off" nothing starts by itself; the player's own start is the first the engine hears of.
TEST_P(SettingsFromTheFirstSecond, AGameOnAtStartIsRecordedOnlyWithThePlayersSettings) {
    const auto& c = GetParam();
    pages_not_yet_loaded();
    const auto own = dir.path() / "MesClips";
    const auto folder = c.own_folder ? own : videos();
    const auto other = c.own_folder ? videos() : own;
    const auto commands = logs.path() / "commandes.txt";
    ::setenv("HALVO_OBS_DIR", (fs::path(HALVO_BINARY_DIR) / "fake-obs").c_str(), 1);
    ::setenv("HALVO_FAKE_OBS_CLIP", testkit::make_video(logs.path(), 4).c_str(), 1);
    ::setenv("HALVO_FAKE_OBS_LOG", commands.c_str(), 1);
    ScriptedGame live;
    auto game = std::make_unique<FakeGameWindow>(game_at(100, 100, 640, 360));
    start_recorder();

    ASSERT_TRUE(wait_until([&] {
        return logged("partie vue avant les réglages d'enregistrement du joueur") || status().state == "recording";
    })) << log_text();
    EXPECT_EQ(status().state, "idle") << testkit::read_file(commands);
    EXPECT_TRUE(sidecar_starts(commands).empty()) << testkit::read_file(commands);

    Settings pushed;
    pushed.capture = c.capture;
    pushed.folder = c.own_folder ? own.string() : "";
    pushed.limitGb = 50;
    pushed.audio = "none";
    pushed.method = "window";
    store_settings(*control, pushed);
    if (!c.mode) {
        // The told settings were acted on (the folder looked through) before the player's start.
        fs::create_directories(folder);
        testkit::write_file(folder / "HALVO_2020-01-01_10-00-00_clip01.part", "reste");
        ASSERT_TRUE(wait_until([&] { return !fs::exists(folder / "HALVO_2020-01-01_10-00-00_clip01.part"); }));
        request_toggle(*control);
    }
    ASSERT_TRUE(recording_started()) << status().detail << log_text();
    const auto session = id();
    const auto starts = sidecar_starts(commands);
    ASSERT_EQ(starts.size(), 1u) << testkit::read_file(commands);
    EXPECT_EQ(starts[0]["mode"], c.mode ? c.mode : "both");
    EXPECT_EQ(starts[0]["replayDir"], folder.string());
    EXPECT_EQ(status().manual, c.mode == nullptr);
    std::this_thread::sleep_for(3s);  // some of the game in the file
    game.reset();
    ASSERT_TRUE(wait_finished()) << log_text();

    EXPECT_EQ(status().note, "saved") << status().detail;
    const bool whole_kept = c.mode == nullptr || std::string(c.mode) == "both";
    EXPECT_EQ(videos_in(folder), whole_kept ? std::vector<std::string>{session + ".mp4"} : std::vector<std::string>{});
    EXPECT_EQ(videos_in(other), std::vector<std::string>{});
    EXPECT_TRUE(logged(whole_kept ? "fichier entier gardé" : "fichier entier non gardé")) << log_text();
    for (const char* name : {"HALVO_FAKE_OBS_CLIP", "HALVO_FAKE_OBS_LOG"}) ::unsetenv(name);
}

INSTANTIATE_TEST_SUITE_P(RecorderDisplay, SettingsFromTheFirstSecond,
                         ::testing::Values(ToldCase{"WholeGamesIntoTheirOwnFolder", "full", true, "both"},
                                           ToldCase{"WholeGamesIntoTheDefaultFolder", "full", false, "both"},
                                           ToldCase{"HighlightsIntoTheirOwnFolder", "highlights", true, "replay"},
                                           ToldCase{"HighlightsIntoTheDefaultFolder", "highlights", false, "replay"},
                                           ToldCase{"OffIntoTheirOwnFolder", "off", true, nullptr},
                                           ToldCase{"OffIntoTheDefaultFolder", "off", false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A start on a folder a killed run left (a save never answered, its whole file there) beside three
// older videos of 3 GiB: nothing is finished before the pages tell the player's limit, and the
// finishing then prunes to that limit, saying what it deleted and why. Before, it ran at the first
// pass on the initial 5 GiB and deleted the two oldest videos of a player whose limit is 50 GiB.
TEST_F(RecorderDisplay, TheStartsFinishingPrunesOnlyToThePlayersLimit) {
    struct Case {
        double limit_gb;
        std::size_t kept;  // of the three older videos, the newest first
    };
    for (const Case c : {Case{50, 3}, Case{5, 1}}) {
        SCOPED_TRACE(c.limit_gb);
        TearDown();
        recorder = std::jthread();
        fs::remove_all(videos());
        fs::create_directories(videos());
        pages_not_yet_loaded();

        std::vector<std::string> older;
        for (int n = 0; n < 3; ++n) {
            const auto id = fmt::format("HALVO_2026-02-0{}_20-00-00", n + 1);
            const auto video = videos() / (id + ".mp4");
            testkit::write_file(video, "");
            fs::resize_file(video, std::uint64_t(3) << 30);  // sparse: the size is what counts
            Meta meta;
            meta.kind = "full";
            meta.session = id;
            meta.startedAt = 1'769'976'000'000 + std::uint64_t(n) * 86'400'000;
            meta.seconds = 1800;
            ASSERT_FALSE(write_meta(video, meta));
            older.insert(older.begin(), id + ".mp4");
        }
        const std::string killed = "HALVO_2026-03-01_21-05-09";
        const auto whole = videos() / (killed + ".mp4");
        fs::copy_file(testkit::make_video(logs.path(), 20), whole, fs::copy_options::overwrite_existing);
        // Written by a run long gone, not by a sidecar still at work.
        fs::last_write_time(whole, fs::last_write_time(whole) - 1h);
        PendingCuts cuts;
        cuts.session = killed;
        cuts.whole_file = killed + ".mp4";
        cuts.whole.kind = "full";
        cuts.whole.session = killed;
        cuts.whole.startedAt = 1'772'395'509'000;
        PendingCut cut;
        cut.start = 5;
        cut.end = 12;
        cut.meta.kind = "clip";
        cut.meta.session = killed;
        cut.meta.startedAt = cuts.whole.startedAt;
        cut.save = 1;
        cut.asked = 1'772'395'529'000;
        cut.file_end = 12;
        cuts.cuts.push_back(cut);
        testkit::write_file(pending_cuts_path(videos(), killed), pending_cuts_text(cuts));

        const auto finished = [&] {
            const std::string line = "partie " + killed + " finie au démarrage";
            const auto text = log_text();
            std::size_t count = 0;
            for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
            return count;
        };
        const auto finished_before = finished();

        start_recorder();
        std::this_thread::sleep_for(2s);  // the passes that used to finish it on the initial values
        EXPECT_EQ(finished(), finished_before) << log_text();
        EXPECT_EQ(videos_in(videos()).size(), 4u);
        Settings pushed;
        pushed.limitGb = c.limit_gb;
        store_settings(*control, pushed);
        ASSERT_TRUE(wait_until([&] { return finished() > finished_before; }, 60s)) << log_text();
        ASSERT_TRUE(wait_until([&] { return control->busy.sessions().empty(); }, 60s));

        auto expected = std::vector<std::string>(older.begin(), older.begin() + static_cast<long>(c.kept));
        expected.push_back(killed + ".mp4");
        expected.push_back(killed + "_clip01.mp4");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(videos_in(videos()), expected) << log_text();
        EXPECT_EQ(logged("bibliothèque au-delà de sa limite (9.00 Gio sur 5.00 Gio) : 2 vidéo(s) effacée(s), 6.00 Gio (" +
                         older[2].substr(0, older[2].size() - 4) + ", " + older[1].substr(0, older[1].size() - 4) +
                         "), reste 3.00 Gio"),
                  c.kept == 1)
            << log_text();
    }
}

// The session's X server ends (a logout) while the sidecar takes long to stop: the threads that
// hold connections of their own (the recorder's probe, and one that follows the game as the
// overlay's does, letting go of its desktop queries and taking them again) ask nothing more of the
// server that went, the recording is put away in order and the process ends; a start made
// meanwhile (the next login's) is not taken by the ending program: it waits, and runs once that
// program has ended. Before, a thread crashed on its lost connection and the start was dropped.
// Everything runs in a child process under an X server of the test's own, which the test ends.
TEST(RecorderDisplayLoss, ALogoutDuringASlowStopPutsTheRecordingAwayAndTheNextStartRuns) {
    testkit::TempDir dir, logs, runtime;
    testkit::PrivateXServer server("1280x720x24");
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
    const auto clip = testkit::make_video(dir.path(), 4);
    const fs::path videos = dir.path() / "videos";
    const std::string identifier = "app.halvo.test";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DISPLAY", server.display().c_str(), 1);
        ::setenv("HALVO_OBS_DIR", (fs::path(HALVO_BINARY_DIR) / "fake-obs").c_str(), 1);
        ::setenv("HALVO_FAKE_OBS_CLIP", clip.c_str(), 1);
        ::setenv("HALVO_FAKE_OBS_SCENARIO", "slow-finish", 1);
        std::signal(SIGPIPE, SIG_IGN);
        auto claim = shell::claim_instance(runtime.path(), identifier, {{}, "/"});
        if (!claim.guard) ::_exit(10);
        claim.guard->listen([](shell::InstanceMessage) {});
        Display* toolkit = XOpenDisplay(nullptr);  // stands for the toolkit's own connection
        if (!toolkit) ::_exit(11);
        core::init_log(logs.path());
        shell::HeadlessOptions options;
        options.instance = std::move(claim.guard);
        auto app = std::make_unique<shell::HeadlessApp>(std::move(options));
        auto shared = std::make_shared<core::Shared>();
        auto config = app::local_client_config();
        config.ca_file = testkit::test_certs().ca;
        shared->local_client = common::HttpClient::create(config, nullptr);
        if (!shared->local_client) ::_exit(12);
        app->states().manage(shared);
        auto control = std::make_shared<RecordControl>();
        control->default_folder = videos;
        control->settings.engine = "obs";
        control->settings.audio = "none";
        control->settings.method = "window";
        control->settings.quality = "performance";
        control->settings_told = true;  // as once the pages have told them
        app->states().manage(control);
        set_resource_folder_for_tests(std::optional<fs::path>{});
        app::catch_quit_signals(*app);
        FakeWindowOptions full_screen;
        full_screen.width = 1280;
        full_screen.height = 720;
        FakeGameWindow game(full_screen);
        std::jthread recorder([&app](std::stop_token stop) { run_recorder_until(*app, stop); });
        std::jthread follower([game = game.id()](std::stop_token stop) {
            while (!stop.stop_requested()) {
                platform::look_for_game_window();
                platform::stacking_against(game, game);
                platform::window_details(game);
                platform::list_monitors();
                platform::cursor_position();
                platform::release_thread_desktop_windows();
                std::this_thread::sleep_for(20ms);
            }
        });
        request_toggle(*control);
        XSelectInput(toolkit, DefaultRootWindow(toolkit), PropertyChangeMask);
        for (;;) {
            XEvent e;
            XNextEvent(toolkit, &e);  // until the server goes
        }
    }

    const auto log = [&] { return testkit::read_file(logs.path() / "halvo.log"); };
    const auto logged = [&](std::string_view line) { return log().find(line) != std::string::npos; };
    const bool started = wait_until([&] { return logged("enregistrement lancé"); }, 120s);
    if (started) std::this_thread::sleep_for(2s);  // a few passes of each thread over the game
    server.kill();
    EXPECT_TRUE(started) << log();
    // The next login's start, once the ending program knows the display went.
    ASSERT_TRUE(wait_until([&] { return logged(app::kDisplayLostLine); }, 60s)) << log();
    auto later = std::async(std::launch::async,
                            [&] { return shell::claim_instance(runtime.path(), identifier, {{"halvo-desktop"}, "/"}); });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log();
    EXPECT_EQ(WEXITSTATUS(status), 1) << "10: no instance, 11: no display, 12: no client";
    const auto claim = later.get();
    EXPECT_TRUE(claim.guard) << "the next start did not run: " << claim.error;
    EXPECT_FALSE(claim.forwarded) << "the next start was handed to the ending program";

    EXPECT_TRUE(logged("enregistrement rangé")) << log();
    EXPECT_TRUE(logged("fin du programme : enregistrement et clips terminés")) << log();
    std::string session;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(videos, ec)) {
        const auto name = e.path().filename().string();
        if (name.ends_with(".partie.json")) session = name.substr(0, name.size() - std::string(".partie.json").size());
    }
    ASSERT_FALSE(session.empty()) << log();
    const auto summary = parse_game_summary(testkit::read_file(videos / (session + ".partie.json")));
    EXPECT_TRUE(summary && !summary->live) << "the game summary was left open";
    EXPECT_TRUE(read_meta(videos / (session + ".mp4"))) << "the whole recording was left undescribed";
}
