// What a halvo-obs recording holds, on the real libobs under a private X server with a window
// manager: the game's own picture with our windows over it, and the sound of the game's process
// tree alone (or the whole system's) from a private sound server. Checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <fmt/format.h>

#include "tests/capture_display/recording_checks.hpp"
#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/private_sound_server.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/sidecar/sidecar_process.hpp"

using halvo::common::json;
using namespace halvo::testkit;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kGameSelector = "League of Legends (TM) Client:RiotWindowClass:League of Legends.exe";

// The game window: its left half red, its right half blue.
constexpr std::uint32_t kGameLeft = 0xD02020, kGameRight = 0x2020D0;
constexpr std::uint32_t kOverlayColour = 0x20D020, kMainColour = 0xD0D020, kDesktopColour = 0x808080;
constexpr const char* kMuxerHungAtItsEnd = "muxer de libobs figé après ses dernières données (";
constexpr int kGameX = 100, kGameY = 80, kGameWidth = 640, kGameHeight = 360;

json start_line(const fs::path& path, const json& source, const json& audio, int base_width, int base_height,
                int width, int height) {
    return {{"cmd", "start"}, {"mode", "file"},        {"path", path.string()}, {"source", source},
            {"baseWidth", base_width}, {"baseHeight", base_height}, {"width", width}, {"height", height},
            {"fps", 30},      {"bitrate", 2500},       {"audio", audio}};
}

// Starts a recording, lets it run, stops it; the events between `ready` and `finished` other than
// `started` are returned (a quiet recording has none).
struct RunResult {
    std::vector<json> events;
    json finished;
    std::string stderr_text;
    json last_stats;  // the stats that met `until`, when given
};
int number(const json& stats, const char* name) { return stats.value(name, 0); }
// With `until`, the recording then goes on until its stats (asked once a second) meet it: pictures
// come slowly on a loaded machine, and the wait is for what the recording did, not for a time.
RunResult record(const json& start, std::chrono::milliseconds length, const std::vector<std::string>& env = {},
                 const std::function<void()>& once_started = {},
                 const std::function<bool(const json&)>& until = {}) {
    RunResult out;
    SidecarProcess sidecar(sidecar_program(), env);
    auto ready = sidecar.next_event();
    EXPECT_TRUE(ready && (*ready)["event"] == "ready") << sidecar.stderr_text();
    sidecar.send(start.dump());
    auto started = sidecar.wait_event("started", kSidecarPatience, &out.events);
    EXPECT_TRUE(started) << sidecar.stderr_text();
    if (once_started) once_started();
    std::this_thread::sleep_for(length);
    for (const auto end = std::chrono::steady_clock::now() + kSidecarPatience; until;) {
        sidecar.send(R"({"cmd":"stats"})");
        out.last_stats = sidecar.wait_event("stats", kSidecarPatience, &out.events).value_or(json());
        if (out.last_stats.is_null() || until(out.last_stats)) break;
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the recording never came to what the test waits for: " << out.last_stats.dump();
            break;
        }
        std::this_thread::sleep_for(1s);
    }
    sidecar.send(R"({"cmd":"stop"})");
    out.finished = sidecar.wait_event("finished", kSidecarPatience, &out.events).value_or(json());
    sidecar.close_input();
    EXPECT_TRUE(sidecar.wait_event("bye"));
    EXPECT_EQ(sidecar.wait_exit(), 0);
    out.stderr_text = sidecar.stderr_text();
    return out;
}

bool near(const Pixel& p, std::uint32_t rgb) {
    const int r = int(rgb >> 16) & 0xff, g = int(rgb >> 8) & 0xff, b = int(rgb) & 0xff;
    return std::abs(p.r - r) < 60 && std::abs(p.g - g) < 60 && std::abs(p.b - b) < 60;
}

class GameCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) GTEST_SKIP() << "no X display: run under tests/kit/with-display --wm";
    }
    TempDir dir;
};

// ---- The picture ----------------------------------------------------------------------------------

struct PictureCase {
    const char* name;
    json source;
    int base_width, base_height;  // the canvas
    int scale;                    // the recorded picture is the canvas divided by this
    int left, top;                // where the game's top-left corner is on the canvas
    bool decorated = false;       // a windowed game in the window manager's frame
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class GamePicture : public GameCapture, public ::testing::WithParamInterface<PictureCase> {};

// Our overlay (click-through, above everything) and our main window (in front) both cover part
// of the game; the recording shows the game's own pixels there.
TEST_P(GamePicture, ShowsTheGamesOwnPixelsUnderOurWindows) {
    const auto& c = GetParam();
    FakeWindowOptions desk;
    desk.title = "Bureau", desk.wm_instance = "desktop", desk.wm_class = "Desktop";
    desk.width = 1920, desk.height = 1080, desk.rgb = kDesktopColour;
    FakeGameWindow desktop(desk);

    FakeWindowOptions g;
    g.x = kGameX, g.y = kGameY, g.width = kGameWidth, g.height = kGameHeight, g.rgb = kGameLeft;
    g.decorated = c.decorated;
    FakeGameWindow game(g);
    game.fill_rect(kGameWidth / 2, 0, kGameWidth / 2, kGameHeight, kGameRight);
    ASSERT_EQ(game.screen_rect(), (FakeGameWindow::Rect{kGameX, kGameY, kGameWidth, kGameHeight}));

    FakeWindowOptions o;
    o.title = "HALVO overlay", o.wm_instance = o.wm_class = "halvo-desktop";
    o.x = 300, o.y = 200, o.width = 160, o.height = 120, o.rgb = kOverlayColour;
    o.override_redirect = true, o.click_through = true;
    FakeGameWindow overlay(o);

    FakeWindowOptions m;
    m.title = "HALVO", m.wm_instance = m.wm_class = "halvo-desktop";
    m.x = 600, m.y = 300, m.width = 400, m.height = 300, m.rgb = kMainColour;
    FakeGameWindow main_window(m);
    main_window.activate();

    const fs::path file = dir / "picture.mp4";
    const int width = c.base_width / c.scale, height = c.base_height / c.scale;
    // A starved capture may show nothing (black) for its first seconds: the recording goes on until
    // more than 2 pictures that are not dark were examined, then 1.5 s more of them are in the file,
    // and its picture is read from that last stretch. A capture that stays black never gets there.
    int encoded_shown = -1;
    auto run = record(start_line(file, c.source, {{"kind", "none"}}, c.base_width, c.base_height, width, height), 1s,
                      {}, {}, [&](const json& s) {
                          if (encoded_shown < 0 && number(s, "examined") - 2 * s.value("darkSeconds", 0.0) > 2)
                              encoded_shown = number(s, "encoded");
                          return encoded_shown >= 0 && number(s, "encoded") >= encoded_shown + 45;
                      });
    EXPECT_EQ(run.events, std::vector<json>{});
    EXPECT_EQ(run.finished["code"], 0);

    const double at = number(run.last_stats, "encoded") / 30.0 - 0.5;
    const auto frame = decode_frame(file, at, width, height);
    ASSERT_FALSE(frame.empty()) << "no picture at " << at << " s";
    // Points of the game, in its own coordinates, and what the game draws there.
    struct Point {
        const char* where;
        int x, y;
        std::uint32_t rgb;
    };
    const Point points[] = {
        {"left half, uncovered", 60, 60, kGameLeft},
        {"left half, under the overlay", 280, 180, kGameLeft},
        {"right half, under the overlay", 340, 180, kGameRight},
        {"right half, under the main window", 580, 300, kGameRight},
        {"right half, uncovered", 560, 60, kGameRight},
        // The edges: no title bar above the game, nothing of it cut or squeezed.
        {"top-left corner", 4, 4, kGameLeft},
        {"bottom-right corner", kGameWidth - 5, kGameHeight - 5, kGameRight},
    };
    for (const auto& p : points) {
        const Pixel seen = pixel(frame, width, (c.left + p.x) / c.scale, (c.top + p.y) / c.scale);
        EXPECT_TRUE(near(seen, p.rgb)) << p.where << ": " << seen.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, GamePicture,
    ::testing::Values(PictureCase{"Window", {{"kind", "window"}, {"window", kGameSelector}}, kGameWidth, kGameHeight, 1, 0, 0},
                      PictureCase{"FramedWindow", {{"kind", "window"}, {"window", kGameSelector}}, kGameWidth,
                                  kGameHeight, 1, 0, 0, true},
                      PictureCase{"MonitorWithTheGame",
                                  {{"kind", "monitor"}, {"monitor", "screen"}, {"window", kGameSelector}},
                                  1920, 1080, 2, kGameX, kGameY}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The sound ------------------------------------------------------------------------------------

struct SoundCase {
    const char* name;
    json audio;
    bool game_plays;  // a child of the game's process plays a tone (lavfi's sine: peaks at -18 dB)
    double min_db, max_db;
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class GameSound : public GameCapture, public ::testing::WithParamInterface<SoundCase> {
protected:
    void SetUp() override {
        GameCapture::SetUp();
        if (!IsSkipped() && !sound_tools_available())
            GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed (scripts/install-deps)";
    }
};

// Full-scale noise from another program plays all along; the game's tone begins only once the
// recording runs, so its stream is one the capture must pick up on the way.
TEST_P(GameSound, HoldsWhatTheSettingAsksFor) {
    const auto& c = GetParam();
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    Program noise(fmt::format("exec {} --client-name=bruit < /dev/urandom", kPlaySound));
    ASSERT_TRUE(PrivateSoundServer::wait_playing("bruit"));

    // The tone is made before the recording, so the game's stream carries it from the moment it
    // exists, as a game's does: a generator started beside the player needed seconds on a starved
    // machine before its first sound, while the player's stream already played silence.
    const fs::path tone = dir / "sine-440.raw";
    if (c.game_plays) {
        ASSERT_EQ(std::system(fmt::format("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000:"
                                          "duration=60 -ac 2 -f s16le -y '{}'",
                                          tone.string())
                                  .c_str()),
                  0);
    }
    const fs::path go = dir / "go";
    Program game(fmt::format("while [ ! -e '{}' ]; do sleep 0.05; done; {}wait", go.string(),
                             c.game_plays ? fmt::format("{} --client-name=jeu < '{}' & ", kPlaySound, tone.string())
                                          : std::string("sleep 60 & ")));
    FakeWindowOptions g;
    g.width = 320, g.height = 180, g.pid = game.pid(), g.moving = true;
    FakeGameWindow window(g);

    // libobs's muxer sometimes hangs at its very end, once given all its data (its two threads
    // lose a wake-up); the sidecar ends it and the stop says so. That stop is the muxer's, not the
    // sound's: the recording is made again, a few times at most.
    fs::path file;
    RunResult run;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        file = dir / fmt::format("sound-{}.mp4", attempt);
        run = record(start_line(file, {{"kind", "window"}, {"window", kGameSelector}}, c.audio, 320, 180, 320, 180),
                     3s, {}, [&] {
                         std::ofstream(go.string()) << "";
                         if (c.game_plays) {
                             EXPECT_TRUE(PrivateSoundServer::wait_playing("jeu"));
                         }
                     });
        const json& error = run.finished.is_object() && run.finished.contains("error") ? run.finished["error"] : json();
        if (!error.is_string() || !error.get<std::string>().starts_with(kMuxerHungAtItsEnd)) break;
        std::cout << "attempt " << attempt << ": " << run.finished["error"] << std::endl;
    }
    EXPECT_EQ(run.events, std::vector<json>{}) << run.stderr_text;
    EXPECT_EQ(run.finished["code"], 0);
    const auto facts = video_facts(file);
    EXPECT_EQ(facts.streams, "h264,aac");
    const double loudest = max_volume(file);
    EXPECT_GE(loudest, c.min_db);
    EXPECT_LE(loudest, c.max_db);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GameSound,
    ::testing::Values(
        SoundCase{"GameSoundWhileTheGamePlays", {{"kind", "process"}, {"window", kGameSelector}}, true, -24, -14},
        SoundCase{"GameSoundWhileTheGameIsSilent", {{"kind", "process"}, {"window", kGameSelector}}, false, -300, -60},
        SoundCase{"WholeSystem", {{"kind", "desktop"}}, true, -3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// No sound server, or a game window whose process is gone: the start says the video will be
// silent, the log says why, and the recording goes on.
TEST_F(GameCapture, GameSoundThatCannotBeCapturedIsToldAndTheRecordingGoesOn) {
    std::uint32_t ended = 0;
    {
        Program quits("exit 0");
        ended = quits.pid();
    }  // ended and reaped
    struct Case {
        const char* name;
        std::uint32_t pid;  // 0: this test program, alive
        std::vector<std::string> env;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"no sound server", 0, {"PULSE_SERVER=unix:/nonexistent/native"}, "enregistrement : son indisponible ("},
        {"process gone", ended, {}, "enregistrement : son indisponible (processus du jeu introuvable)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowOptions g;
        g.width = 320, g.height = 180, g.pid = c.pid;
        FakeGameWindow window(g);
        const fs::path file = dir / fmt::format("{}.mp4", c.pid);
        auto run = record(start_line(file, {{"kind", "window"}, {"window", kGameSelector}},
                                     {{"kind", "process"}, {"window", kGameSelector}}, 320, 180, 320, 180),
                          2s, c.env);
        EXPECT_EQ(run.events,
                  (std::vector<json>{{{"event", "error"}, {"message", "son du jeu seul indisponible : la vidéo sera muette"}}}));
        EXPECT_EQ(run.finished["code"], 0);
        EXPECT_NE(run.stderr_text.find(std::string("[obs ATTENTION] ") + c.why), std::string::npos) << run.stderr_text;
        EXPECT_EQ(video_facts(file).streams, "h264,aac");
    }
}

}  // namespace
