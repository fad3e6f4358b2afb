// The built-in engine end to end under a private X server with a window manager: a stand-in game
// window recorded into MP4 files that ffprobe, ffmpeg and the clip cutter read back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/display_loss.hpp"
#include "platform/monitors.hpp"
#include "record/builtin/capture_engine.hpp"
#include "record/clips/clip_cutter.hpp"
#include "tests/capture_display/recording_checks.hpp"
#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/private_x_server.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::builtin;
using namespace halvo::record::clips;
using namespace std::chrono_literals;
using testkit::FakeGameWindow;
using testkit::FakeWindowOptions;

namespace {

constexpr std::uint32_t kGameRgb = 0x2040c0;   // blue-ish: blue is high, green low
constexpr std::uint32_t kCoverRgb = 0x00ff00;  // pure green: blue 0

FakeWindowOptions game_at(int x, int y, int width, int height) {
    FakeWindowOptions o;
    o.x = x, o.y = y, o.width = width, o.height = height;
    o.rgb = kGameRgb;
    o.moving = true;
    return o;
}

// Something drawn over the game that must not be recorded from the game's pixels (like our overlay).
FakeWindowOptions cover_at(int x, int y, int width, int height) {
    FakeWindowOptions o;
    o.title = "Recouvrement";
    o.wm_instance = o.wm_class = "Cover";
    o.x = x, o.y = y, o.width = width, o.height = height;
    o.rgb = kCoverRgb;
    o.override_redirect = true;
    return o;
}

// A recorded pixel under the cover is the game's: its blue, or its sweeping grey bar, or where the
// bar's edge crosses the point, the two mixed by the encoder's halved colour resolution (blue about
// 0x7f). The cover's green has no blue at all.
::testing::AssertionResult shows_the_game(const testkit::Pixel& p) {
    if (p.b > 0x60 && p.g < p.b + 0x20) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "covered game pixel " << p.text();
}

class CaptureDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::display_available()) GTEST_SKIP() << "no X display: run through tests/kit/with-display";
    }

    CaptureRequest request_for(const FakeGameWindow& game, std::uint32_t width, std::uint32_t height) {
        CaptureRequest r;
        r.game_window = game.id();
        r.width = width;
        r.height = height;
        r.fps = 30;
        r.bitrate = 1'500'000;
        r.path = dir.path() / "videos" / "HALVO_2026-03-01_21-05-09.mp4";
        return r;
    }

    // Records 2 s without sound, checks the file, and gives its picture at 1 s (empty on failure).
    std::vector<std::uint8_t> record_silent_picture(const CaptureRequest& request) {
        const auto recorded = testkit::record_for(request, 2s);
        if (!recorded.error.empty()) {
            ADD_FAILURE() << recorded.error;
            return {};
        }
        const int w = int(request.width), h = int(request.height);
        testkit::expect_recording(testkit::video_facts(request.path), "h264", w, h, 30, recorded.seconds);
        return testkit::decode_frame(request.path, 1.0, w, h);
    }

    testkit::TempDir dir;
};

}  // namespace

TEST_F(CaptureDisplay, WindowTargetRecordsTheGamesOwnPixels) {
    FakeGameWindow game(game_at(100, 100, 640, 360));
    FakeGameWindow cover(cover_at(100, 100, 200, 100));
    auto request = request_for(game, 640, 360);
    auto recorded = testkit::record_for(request, 2s);
    ASSERT_TRUE(recorded.error.empty()) << recorded.error;
    EXPECT_EQ(recorded.label, "Windows · fenêtre du jeu");

    testkit::expect_recording(testkit::video_facts(request.path), "h264", 640, 360, 30, recorded.seconds);
    EXPECT_TRUE(testkit::decodes_cleanly(request.path));

    const auto frame = testkit::decode_frame(request.path, 1.0, 640, 360);
    ASSERT_FALSE(frame.empty());
    // Under the cover: the game, never the green window above it.
    const auto under = testkit::pixel(frame, 640, 50, 50);
    EXPECT_TRUE(shows_the_game(under));
}

// A windowed game under a window manager that frames it: the recording is the game's own client
// area at its own size, neither the title bar nor the borders, nothing cut at the bottom.
TEST_F(CaptureDisplay, FramedWindowIsRecordedWithoutItsFrame) {
    constexpr std::uint32_t kTopRgb = 0xff0000, kBottomRgb = 0x00ff00;
    auto options = game_at(100, 100, 1280, 720);
    options.decorated = true;
    options.moving = false;
    FakeGameWindow game(options);
    game.fill_rect(0, 0, 1280, 8, kTopRgb);
    game.fill_rect(0, 712, 1280, 8, kBottomRgb);
    const auto frame = record_silent_picture(request_for(game, 1280, 720));
    ASSERT_FALSE(frame.empty());
    struct Point {
        const char* where;
        int x, y;
        std::uint32_t rgb;
    };
    const Point points[] = {
        {"top row", 640, 3, kTopRgb},           {"bottom row", 640, 716, kBottomRgb},
        {"left edge", 2, 360, kGameRgb},        {"right edge", 1277, 360, kGameRgb},
        {"top-left corner", 2, 3, kTopRgb},     {"bottom-right corner", 1277, 716, kBottomRgb},
    };
    for (const auto& p : points) {
        const auto seen = testkit::pixel(frame, 1280, p.x, p.y);
        const int r = int(p.rgb >> 16) & 0xff, g = int(p.rgb >> 8) & 0xff, b = int(p.rgb) & 0xff;
        EXPECT_TRUE(std::abs(seen.r - r) < 60 && std::abs(seen.g - g) < 60 && std::abs(seen.b - b) < 60)
            << p.where << ": " << seen.text();
    }
}

TEST_F(CaptureDisplay, MonitorTargetShowsTheScreenWithTheGamesPixelsInPlace) {
    const auto monitors = platform::list_monitors();
    ASSERT_TRUE(monitors && !monitors->empty());
    FakeGameWindow game(game_at(0, 0, 640, 360));
    FakeGameWindow cover(cover_at(0, 0, 200, 100));
    FakeGameWindow beside(cover_at(800, 100, 100, 100));
    auto request = request_for(game, 1280, 720);  // the screen is larger: its top-left part is kept
    request.monitor = monitors->front().name;
    // Sound asked but no sound server: the warning, and a silent track as long as the pictures.
    ::setenv("PULSE_SERVER", (dir.path() / "no-server").c_str(), 1);
    request.audio = platform::SoundSource{platform::SoundSource::Kind::whole_system, 0};
    core::reset_log_for_tests();
    core::init_log(dir.path() / "logs");
    auto recorded = testkit::record_for(request, 3s);
    ::unsetenv("PULSE_SERVER");
    ASSERT_TRUE(recorded.error.empty()) << recorded.error;
    EXPECT_EQ(recorded.label, "Windows · écran du jeu");
    const auto log = testkit::read_file(dir.path() / "logs" / "halvo.log");
    core::reset_log_for_tests();
    EXPECT_NE(log.find("[WARN] enregistrement : son indisponible ("), std::string::npos) << log;

    const auto facts = testkit::video_facts(request.path);
    testkit::expect_recording(facts, "h264,aac", 1280, 720, 30, recorded.seconds);
    EXPECT_NEAR(facts.audio_seconds, facts.video_seconds, 0.5);
    EXPECT_LT(testkit::max_volume(request.path), -60.0) << "the track is silence";

    const auto frame = testkit::decode_frame(request.path, 1.5, 1280, 720);
    ASSERT_FALSE(frame.empty());
    const auto under = testkit::pixel(frame, 1280, 50, 50);
    EXPECT_TRUE(shows_the_game(under));
    const auto screen = testkit::pixel(frame, 1280, 850, 150);
    EXPECT_GT(screen.g, 0xc0) << "a window away from the game is on the screen " << screen.text();
    EXPECT_LT(screen.b, 0x40) << screen.text();
}

TEST_F(CaptureDisplay, GameFillingItsMonitorIsRecordedFromItsOwnPixels) {
    const auto monitors = platform::list_monitors();
    ASSERT_TRUE(monitors && !monitors->empty());
    const auto area = monitors->front().area;
    FakeGameWindow game(game_at(area.x, area.y, area.width, area.height));
    FakeGameWindow cover(cover_at(area.x + 600, area.y + 300, 200, 100));
    auto request = request_for(game, 1280, 720);
    request.monitor = monitors->front().name;
    const auto frame = record_silent_picture(request);
    ASSERT_FALSE(frame.empty());
    const auto under = testkit::pixel(frame, 1280, 650, 350);
    EXPECT_TRUE(shows_the_game(under));
}

TEST_F(CaptureDisplay, ResizedWindowKeepsTheFileSize) {
    FakeGameWindow game(game_at(100, 100, 640, 360));
    auto request = request_for(game, 640, 360);
    auto recorded = testkit::record_for(request, 3s, [&](const CaptureShared& shared) {
        testkit::wait_until([&] { return shared.frames.load() >= 10; });
        game.move_resize(100, 100, 800, 450);
        std::this_thread::sleep_for(700ms);
        game.move_resize(100, 100, 320, 180);
    });
    ASSERT_TRUE(recorded.error.empty()) << recorded.error;
    const auto facts = testkit::video_facts(request.path);
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 360);
    EXPECT_TRUE(testkit::decodes_cleanly(request.path));
    // The last picture is the small window at the top-left, black at the right and bottom.
    const auto frame = testkit::decode_frame(request.path, facts.video_seconds - 0.2, 640, 360);
    ASSERT_FALSE(frame.empty());
    EXPECT_GT(testkit::pixel(frame, 640, 20, 170).b, 0x80);
    const auto pad = testkit::pixel(frame, 640, 600, 340);
    EXPECT_LT(std::max({pad.r, pad.g, pad.b}), 0x20) << "padding " << pad.text();
}

TEST_F(CaptureDisplay, WindowPartlyOffTheScreenIsRecordedWhole) {
    auto options = game_at(-200, 100, 640, 360);
    options.override_redirect = true;  // placed exactly there, as a game may put itself
    FakeGameWindow game(options);
    auto request = request_for(game, 640, 360);
    const auto frame = record_silent_picture(request);
    ASSERT_FALSE(frame.empty());
    const auto hidden = testkit::pixel(frame, 640, 100, 180);
    EXPECT_GT(hidden.b, 0x80) << "the part off the screen is the game's picture, not black: " << hidden.text();
    EXPECT_GT(testkit::pixel(frame, 640, 400, 20).b, 0x80);
}

TEST_F(CaptureDisplay, GameThatQuitsClosesTheCaptureAndLeavesAReadableFile) {
    auto game = std::make_unique<FakeGameWindow>(game_at(100, 100, 640, 360));
    auto request = request_for(*game, 640, 360);
    auto started = start_builtin_capture(request);
    ASSERT_TRUE(std::holds_alternative<StartedCapture>(started)) << std::get<std::string>(started);
    auto& capture = std::get<StartedCapture>(started).capture;
    ASSERT_TRUE(testkit::wait_until([&] { return capture.shared->frames.load() >= 45; }));

    // Iconified: no pictures, no error.
    game->iconify();
    std::this_thread::sleep_for(300ms);
    const auto before = capture.shared->frames.load();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(capture.shared->frames.load(), before);
    EXPECT_FALSE(capture.shared->closed.load());
    EXPECT_FALSE(capture.capture_ended());

    game->destroy();
    ASSERT_TRUE(testkit::wait_until([&] { return capture.capture_ended(); }));
    EXPECT_TRUE(capture.shared->closed.load());
    EXPECT_FALSE(capture.shared->failed.load());
    const auto stopped = stop_builtin_capture(capture);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(stopped)) << std::get<std::string>(stopped);
    EXPECT_TRUE(testkit::decodes_cleanly(request.path));

    const auto clip = dir.path() / "clip.mp4";
    const auto cut = cut_clip(request.path, clip, 0.4, 1.3);
    ASSERT_TRUE(std::holds_alternative<double>(cut)) << std::get<std::string>(cut);
    EXPECT_TRUE(testkit::decodes_cleanly(clip));
}

TEST_F(CaptureDisplay, WhatCannotBeCapturedIsRefusedWithoutAFile) {
    FakeGameWindow game(game_at(100, 100, 320, 180));
    struct Case {
        const char* name;
        std::uint64_t window;
        std::optional<std::string> monitor;
        std::filesystem::path path;
        std::string want;
    };
    const auto path = dir.path() / "HALVO_x.mp4";
    const auto blocker = dir.path() / "fichier";
    testkit::write_file(blocker, "");
    const std::vector<Case> cases = {
        {"no such window", 0x7ffff0, std::nullopt, path, "capture : fenêtre introuvable"},
        {"no such monitor", game.id(), std::string("nulle-part"), path, "capture : écran introuvable"},
        {"folder the system refuses", game.id(), std::nullopt, "/proc/HALVO_x.mp4", "capture : fichier /proc/HALVO_x.mp4"},
        {"folder under a file", game.id(), std::nullopt, blocker / "HALVO_x.mp4", "dossier : "},
    };
    for (const auto& c : cases) {
        auto request = request_for(game, 320, 180);
        request.game_window = c.window;
        request.monitor = c.monitor;
        request.path = c.path;
        const auto started = start_builtin_capture(request);
        ASSERT_TRUE(std::holds_alternative<std::string>(started)) << c.name;
        const auto& error = std::get<std::string>(started);
        EXPECT_EQ(error.rfind(c.want, 0), 0u) << c.name << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
    }
}

// The display server ends in the middle of a recording (the user logs out). The toolkit's
// connection breaks; instead of Xlib ending the process there, the recording is finished in
// order, then the process ends. Under an X server of its own, which the test ends.
TEST(DisplayLoss, TheRecordingIsFinishedBeforeTheProcessEnds) {
    testkit::TempDir dir;
    testkit::PrivateXServer server("640x480x24");
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";

    const auto path = dir.path() / "HALVO_2026-03-01_21-05-09.mp4";
    const auto finished = dir.path() / "fini";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DISPLAY", server.display().c_str(), 1);
        Display* toolkit = XOpenDisplay(nullptr);  // stands for the toolkit's own connection
        if (!toolkit) ::_exit(10);
        FakeGameWindow game(game_at(0, 0, 320, 180));
        CaptureRequest r;
        r.game_window = game.id();
        r.width = 320;
        r.height = 180;
        r.bitrate = 1'000'000;
        r.path = path;
        auto started = start_builtin_capture(r);
        if (!std::holds_alternative<StartedCapture>(started)) ::_exit(11);
        auto& capture = std::get<StartedCapture>(started).capture;
        platform::on_display_lost([&] {
            const auto stopped = stop_builtin_capture(capture);
            if (std::holds_alternative<std::filesystem::path>(stopped)) testkit::write_file(finished, "");
        });
        XSelectInput(toolkit, DefaultRootWindow(toolkit), PropertyChangeMask);
        for (;;) {
            XEvent e;
            XNextEvent(toolkit, &e);  // until the server goes
        }
    }
    // Recording: some of the file is written.
    EXPECT_TRUE(testkit::wait_until([&] { return std::filesystem::exists(path) && std::filesystem::file_size(path) > 20'000; }));
    std::this_thread::sleep_for(1s);
    server.kill();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "10: no display, 11: no capture";
    EXPECT_TRUE(std::filesystem::exists(finished)) << "the engine was stopped in order";
    const auto probe = probe_video(path);
    ASSERT_TRUE(std::holds_alternative<VideoProbe>(probe)) << std::get<std::string>(probe);
    EXPECT_GT(std::get<VideoProbe>(probe).duration, 1.0);
    EXPECT_TRUE(testkit::decodes_cleanly(path)) << "finished, not torn";
}
