// The engine's sound against a private PulseAudio daemon (own runtime folder, a null output): a
// tone played by the game's process tree, noise played by another program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "platform/window_process.hpp"
#include "record/builtin/capture_engine.hpp"
#include "tests/capture_display/recording_checks.hpp"
#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/private_sound_server.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::builtin;
using namespace std::chrono_literals;

namespace {

class CaptureSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::display_available()) GTEST_SKIP() << "no X display: run through tests/kit/with-display";
        if (!testkit::sound_tools_available())
            GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed (scripts/install-deps)";
    }
    testkit::TempDir dir;
};

}  // namespace

TEST_F(CaptureSound, GameSoundIsTheGamesProcessTreeOnly) {
    testkit::PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    // Full-scale noise from a program that is not the game.
    testkit::Program noise(fmt::format("exec {} --client-name=bruit < /dev/urandom", testkit::kPlaySound));
    ASSERT_TRUE(testkit::wait_until([] { return testkit::PrivateSoundServer::playing("bruit"); }));

    struct Case {
        const char* name;
        platform::SoundSource::Kind kind;
        int tones;  // tones the game plays (lavfi's sine: peaks at -18 dB), started once recording runs
        double min_db, max_db;
    };
    const std::vector<Case> cases = {
        {"game, silent", platform::SoundSource::Kind::game_process, 0, -300, -60},
        {"game, playing", platform::SoundSource::Kind::game_process, 1, -24, -14},
        // Two streams of the game, mixed: how far their peaks add up depends on how the two
        // tones' phases met (-12 dB at best, below -15 when a stream was starved), so each tone is
        // also looked for on its own below.
        {"game, two streams", platform::SoundSource::Kind::game_process, 2, -19, -9},
        {"whole system", platform::SoundSource::Kind::whole_system, 1, -3, 1},
    };
    // The tones are made before any recording, so a game stream carries its tone from the moment
    // it exists, as a game's does: a generator started beside the player needed 6 to 10 s on a
    // starved machine before its first sound, while the player's stream was already there,
    // playing silence.
    auto tone_hz = [](int i) { return 440 * (i + 2) / 2; };
    auto tone_file = [&](int i) { return dir.path() / fmt::format("sine-{}.raw", tone_hz(i)); };
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(std::system(fmt::format("ffmpeg -nostdin -v error -f lavfi -i sine=frequency={}:sample_rate=48000:"
                                          "duration=60 -ac 2 -f s16le -y '{}'",
                                          tone_hz(i), tone_file(i).string())
                                  .c_str()),
                  0);
    for (const auto& c : cases) {
        // The game process is a shell whose children play: its descendants count as the game.
        std::string players;
        for (int i = 0; i < c.tones; ++i)
            players += fmt::format("{} --client-name=jeu-{} < '{}' & ", testkit::kPlaySound, i, tone_file(i).string());
        testkit::Program game(c.tones ? fmt::format("sleep 0.5; {}wait", players) : std::string("sleep 60; true"));
        testkit::FakeWindowOptions o;
        o.width = 320, o.height = 180, o.pid = game.pid(), o.moving = true;
        testkit::FakeGameWindow window(o);

        CaptureRequest request;
        request.game_window = window.id();
        request.width = 320;
        request.height = 180;
        request.bitrate = 1'500'000;
        request.audio = platform::SoundSource{c.kind, platform::window_process_id(window.id())};
        ASSERT_EQ(request.audio->process_id, game.pid()) << c.name;
        request.path = dir.path() / fmt::format("HALVO_{}.mp4", int(&c - cases.data()));
        const auto recorded = testkit::record_for(request, 3s, [&](const CaptureShared& shared) {
            // Every stream of the game plays before the recording may end, and goes on for a second
            // of it: on a busy machine a stream can start late enough to miss a 3 s recording.
            for (int i = 0; i < c.tones; ++i)
                EXPECT_TRUE(testkit::PrivateSoundServer::wait_playing(fmt::format("jeu-{}", i))) << c.name;
            if (!c.tones) return;
            std::this_thread::sleep_for(1s);
            // The file ends with its last picture, sound included, and a starved capture may send
            // none for seconds: two more pictures (the second grabbed after the first was sent)
            // make the file reach past that second of sound.
            const auto sent = shared.frames.load();
            EXPECT_TRUE(testkit::wait_until([&] { return shared.frames.load() >= sent + 2; }, 90s)) << c.name;
        });
        ASSERT_TRUE(recorded.error.empty()) << c.name << ": " << recorded.error;
        const auto facts = testkit::video_facts(request.path);
        EXPECT_EQ(facts.streams, "h264,aac") << c.name;
        // Both tracks end together, however late the sound thread was served.
        EXPECT_NEAR(facts.audio_seconds, facts.video_seconds, 0.1) << c.name;
        const double loudest = testkit::max_volume(request.path);
        EXPECT_GE(loudest, c.min_db) << c.name;
        EXPECT_LE(loudest, c.max_db) << c.name;
        // Every stream of the game is in the mix: each tone alone, through a narrow band pass,
        // still comes near its -18 dB (the other tone there falls below -35 dB).
        if (c.kind == platform::SoundSource::Kind::game_process) {
            for (int i = 0; i < c.tones; ++i) {
                const double band = testkit::max_volume(request.path, fmt::format("bandpass=f={}:width_type=q:w=10", tone_hz(i)));
                EXPECT_GE(band, -24) << c.name << ", tone " << tone_hz(i) << " Hz";
            }
        }
    }
}
