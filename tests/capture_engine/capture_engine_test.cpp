// The engine's threads, start and stop order, with stand-ins for the screen, the sound server and
// the encoder (the real ones are tested under a private X server and sound server).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/log.hpp"
#include "record/builtin/capture_engine.hpp"
#include "tests/capture_engine/fake_media.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::builtin;
using namespace std::chrono_literals;

namespace {

// Polls every 5 ms, so `done` runs many times on the test's thread while the engine's threads
// work; it should read atomics or take a lock.
template <class F>
bool wait_for(F done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline, since the condition may have come true during the final
    // sleep.
    return done();
}

// Shared by the test and the FakeSource the engine owns. The atomics may be read or changed while
// a capture runs; `close_after` and `pixels` are plain and must be set before start().
struct SourceScript {
    std::atomic<int> grabs{0};
    int close_after = -1;  // grabs before the item closes; -1: never
    std::atomic<int> blank_after{-1};  // grabs before the window is out of sight; -1: never
    // 8 x 4 pixels of 4 bytes, 128 bytes in all, the size the Rig requests.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8 * 4 * 4, 0x20);
    // Each grab: the stamp the frame carried, and when the grab began.
    std::mutex grabs_mutex;
    std::vector<std::pair<std::int64_t, std::chrono::steady_clock::time_point>> stamps;
};

class FakeSource final : public platform::FrameSource {
public:
    explicit FakeSource(std::shared_ptr<SourceScript> s) : s_(std::move(s)) {}
    platform::GrabOutcome grab(platform::CaptureFrame& frame) override {
        {
            // Logged before the outcome is chosen, so grabs that end in `closed` or `nothing`
            // leave a stamp too. The caller has already set `frame.time`; this source only reads
            // it.
            std::lock_guard lock(s_->grabs_mutex);
            s_->stamps.emplace_back(frame.time, std::chrono::steady_clock::now());
        }
        const int n = ++s_->grabs;
        // The count includes the current grab: with 3, grabs 1 to 3 give pictures and the fourth
        // closes; with 0 the very first one closes.
        if (s_->close_after >= 0 && n > s_->close_after) return platform::GrabOutcome::closed;
        if (s_->blank_after >= 0 && n > s_->blank_after) return platform::GrabOutcome::nothing;
        // Stride 32 is 8 pixels of 4 bytes. The view points into the script's buffer, which `s_`
        // keeps alive as long as this source.
        frame.picture = {s_->pixels.data(), 8, 4, 32};
        return platform::GrabOutcome::frame;
    }

private:
    std::shared_ptr<SourceScript> s_;
};

// An encoder that takes at least `pause` over each picture, as x264 does on a loaded machine.
class SlowEncoder final : public MediaEncoder {
public:
    SlowEncoder(std::shared_ptr<testkit::EncoderLog> log, std::chrono::milliseconds pause)
        : inner_(std::move(log)), pause_(pause) {}
    EncodeResult send_frame(const platform::BgraView& p, std::int64_t timestamp) override {
        // The pause comes before the hand-over, so a picture shows up in the log only once its
        // encoding time has passed.
        std::this_thread::sleep_for(pause_);
        return inner_.send_frame(p, timestamp);
    }
    EncodeResult send_audio(std::span<const std::uint8_t> bytes) override { return inner_.send_audio(bytes); }
    EncodeResult finish() override { return inner_.finish(); }

private:
    testkit::FakeEncoder inner_;
    std::chrono::milliseconds pause_;
};

// A sound server that never fails or runs dry: each read blocks for 20 ms at most, then hands over
// a full 20 ms of sound. The bytes are non-zero so that FakeEncoder does not log them as silent.
class FakeSound final : public platform::SoundCapture {
public:
    std::optional<std::string> read(std::vector<std::uint8_t>& out, std::chrono::milliseconds wait) override {
        std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(20)));
        out.assign(960 * 4, 7);  // 20 ms of sound
        return std::nullopt;
    }
};

// Everything one capture needs, with working defaults. A test changes the fields first and then
// calls start(), because the services look at the error and timing fields only when the engine
// opens something.
struct Rig {
    testkit::TempDir dir;
    std::shared_ptr<SourceScript> script = std::make_shared<SourceScript>();
    std::shared_ptr<testkit::EncoderLog> log = std::make_shared<testkit::EncoderLog>();
    std::optional<std::string> source_error, encoder_error, sound_error;
    std::atomic<int> sound_opens{0};
    std::chrono::milliseconds encode_time{0};
    CaptureServices services;
    CaptureRequest request;

    // The services hold `this`, so the Rig must stay where it is and outlive any use of them.
    Rig() {
        services.open_source = [this](const platform::CaptureItem&)
            -> std::variant<std::unique_ptr<platform::FrameSource>, std::string> {
            if (source_error) return *source_error;
            return std::make_unique<FakeSource>(script);
        };
        services.open_encoder =
            [this](const EncoderSettings& s) -> std::variant<std::unique_ptr<MediaEncoder>, std::string> {
            // Written before the refusal below, so a refused encoder leaves a file behind and
            // StartFailuresLeaveNoFile can tell that the engine removed it.
            testkit::write_file(s.path, "mp4");  // as a real encoder leaves its file
            if (encoder_error) return *encoder_error;
            if (encode_time > 0ms) return std::make_unique<SlowEncoder>(log, encode_time);
            return std::make_unique<testkit::FakeEncoder>(log);
        };
        services.open_sound =
            [this](const platform::SoundSource&) -> std::variant<std::unique_ptr<platform::SoundCapture>, std::string> {
            ++sound_opens;
            if (sound_error) return *sound_error;
            return std::make_unique<FakeSound>();
        };
        request.game_window = 0x400001;
        request.width = 8;
        request.height = 4;
        request.fps = 60;
        request.bitrate = 1'500'000;
        // The Rig does not make `videos` itself; a test can put a plain file there to make the
        // folder impossible.
        request.path = dir.path() / "videos" / "HALVO_2026-03-01_21-05-09.mp4";
    }

    // Throws on a start error, which gtest reports as a failed test. Tests that expect the error
    // use start_error() instead.
    StartedCapture start() {
        auto started = start_builtin_capture(request, services);
        if (auto* e = std::get_if<std::string>(&started)) throw std::runtime_error(*e);
        return std::move(std::get<StartedCapture>(started));
    }
};

// A start that succeeds gives "started", which matches none of the expected prefixes.
std::string start_error(Rig& rig) {
    auto started = start_builtin_capture(rig.request, rig.services);
    if (auto* e = std::get_if<std::string>(&started)) return *e;
    return "started";
}

}  // namespace

TEST(CaptureEngine, RecordsUntilStoppedThenCompletesTheFile) {
    for (const bool monitor : {false, true}) {
        Rig rig;
        if (monitor) rig.request.monitor = "HDMI-1";
        auto [capture, label] = rig.start();
        EXPECT_EQ(label, monitor ? "Windows · écran du jeu" : "Windows · fenêtre du jeu");
        ASSERT_TRUE(wait_for([&] { return capture.shared->frames.load() >= 5; }));
        EXPECT_TRUE(capture.shared->first_frame->get());
        EXPECT_FALSE(capture.capture_ended());
        EXPECT_EQ(rig.sound_opens.load(), 0) << "no sound asked, no audio thread";

        const auto stopped = stop_builtin_capture(capture);
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(stopped)) << std::get<std::string>(stopped);
        EXPECT_EQ(std::get<std::filesystem::path>(stopped), rig.request.path);
        EXPECT_TRUE(rig.log->finished);
        EXPECT_TRUE(capture.capture_ended());
        // The log's vectors have no lock, so they are read only after the stop. Equal counts mean
        // that no picture was counted without reaching the encoder.
        EXPECT_EQ(rig.log->pictures.size(), capture.shared->frames.load());
        EXPECT_TRUE(rig.log->sounds.empty());
        // 60 frames/s: never two pictures closer than 90 % of a period.
        for (std::size_t i = 1; i < rig.log->pictures.size(); ++i)
            EXPECT_GE(rig.log->pictures[i].timestamp - rig.log->pictures[i - 1].timestamp, 149'999);
    }
}

// On a loaded machine the encoder takes longer than a frame period over each picture. A picture
// is stamped with the last deadline passed when its grab begins, never with one that fell due
// while the previous picture was still being encoded: that one would place it up to an encoding
// time too early in the file, against the recording clock that places the game's events.
TEST(CaptureEngine, ASlowEncoderDoesNotStampPicturesBeforeTheirGrab) {
    Rig rig;
    rig.request.fps = 30;
    // About nine periods of 33.3 ms, so several deadlines fall due during each encoding.
    rig.encode_time = 300ms;
    auto [capture, label] = rig.start();
    ASSERT_TRUE(wait_for([&] { return capture.shared->frames.load() >= 4; }));
    stop_builtin_capture(capture);
    // In 100 ns units like the stamps: 33,333,000 ns gives 333,330.
    const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(grab_period(30)).count() / 100;
    std::lock_guard lock(rig.script->grabs_mutex);
    const auto& stamps = rig.script->stamps;
    ASSERT_GE(stamps.size(), 4u);
    auto ticks = [](std::chrono::steady_clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() / 100;
    };
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const auto [stamp, began] = stamps[i];
        EXPECT_LE(stamp, ticks(began)) << "grab " << i;
        // The previous picture's encoding, which took the whole pause, lies between the two grabs.
        const auto previous_began = ticks(stamps[i - 1].second);
        // 3,000,000 units are the 300 ms pause. If the previous grab began at 0, this one begins
        // at 300 ms or later and its stamp must lie past 266.7 ms; a deadline left over from the
        // encoding, say 33.3 ms, fails.
        EXPECT_GT(stamp, previous_began + 3'000'000 - period) << "grab " << i << " stamped "
                                                              << (ticks(began) - stamp) / 10'000 << " ms before it began";
    }
}

TEST(CaptureEngine, StartFailuresLeaveNoFile) {
    struct Case {
        const char* name;
        std::optional<std::string> source_error, encoder_error;
        bool folder_is_a_file;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"window gone", std::string("fenêtre introuvable"), std::nullopt, false, "capture : fenêtre introuvable"},
        {"encoder refused", std::nullopt, std::string("encodeur H.264 indisponible"), false,
         "capture : encodeur H.264 indisponible"},
        {"folder cannot be made", std::nullopt, std::nullopt, true, "dossier : "},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.source_error = c.source_error;
        rig.encoder_error = c.encoder_error;
        rig.request.audio = platform::SoundSource{platform::SoundSource::Kind::whole_system, 0};
        if (c.folder_is_a_file) testkit::write_file(rig.dir.path() / "videos", "not a folder");
        const auto error = start_error(rig);
        // rfind from position 0 is a starts-with test, needed for the folder case, where the table
        // gives only the beginning of the message.
        EXPECT_EQ(error.rfind(c.want, 0), 0u) << c.name << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(rig.request.path)) << c.name;
    }
}

TEST(CaptureEngine, ClosedItemOrFailedEncoderEndsTheCaptureThread) {
    {
        Rig rig;
        // Three pictures, then the close: an ending that still yields a file, with `closed` set
        // and `failed` not.
        rig.script->close_after = 3;
        auto [capture, label] = rig.start();
        ASSERT_TRUE(wait_for([&] { return capture.capture_ended(); }));
        EXPECT_TRUE(capture.shared->closed.load());
        EXPECT_FALSE(capture.shared->failed.load());
        const auto stopped = stop_builtin_capture(capture);
        EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(stopped)) << "frames were written before the close";
    }
    {
        Rig rig;
        // No sound is requested, so send calls are pictures only: two go through and the third
        // fails.
        rig.log->fail_at = 3;
        auto [capture, label] = rig.start();
        ASSERT_TRUE(wait_for([&] { return capture.capture_ended(); }));
        EXPECT_TRUE(capture.shared->failed.load());
        EXPECT_FALSE(capture.shared->closed.load());
        const auto stopped = stop_builtin_capture(capture);
        ASSERT_TRUE(std::holds_alternative<std::string>(stopped));
        EXPECT_EQ(std::get<std::string>(stopped), "arrêt : encodeur en panne");
        EXPECT_TRUE(std::filesystem::exists(rig.request.path)) << "two pictures made it into the file";
    }
    {
        Rig rig;
        // Closes on the first grab, so no picture exists. The file the encoder service wrote must
        // then be deleted, unlike in the failure above, where it is kept along with the error.
        rig.script->close_after = 0;
        auto [capture, label] = rig.start();
        ASSERT_TRUE(wait_for([&] { return capture.capture_ended(); }));
        const auto stopped = stop_builtin_capture(capture);
        ASSERT_TRUE(std::holds_alternative<std::string>(stopped));
        EXPECT_EQ(std::get<std::string>(stopped), "aucune image reçue");
        EXPECT_FALSE(std::filesystem::exists(rig.request.path));
    }
}

TEST(CaptureEngine, SoundGoesThroughThePumpOrFallsSilentWithAWarning) {
    testkit::TempDir logs;
    // The log is process-wide, so it is reset here to start in this test's folder and again at the
    // end, before that folder goes.
    core::reset_log_for_tests();
    core::init_log(logs.path());
    for (const bool server : {true, false}) {
        Rig rig;
        if (!server) rig.sound_error = "Connection refused";
        rig.request.audio = platform::SoundSource{platform::SoundSource::Kind::game_process, 4242};
        auto [capture, label] = rig.start();
        // The track follows the clock; let it grow past the 0.25 s that silence may lag.
        ASSERT_TRUE(wait_for([&] { return capture.shared->frames.load() >= 40; }));
        const auto stopped = stop_builtin_capture(capture);
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(stopped));
        // One attempt in both runs: a refused sound server is not tried again during the capture.
        EXPECT_EQ(rig.sound_opens.load(), 1);
        std::size_t loud = 0, silent = 0;
        // The conditional picks which counter to add to. Only the run without a server must be
        // free of loud sound; the other may hold some silence as well.
        for (const auto& s : rig.log->sounds) (s.silent ? silent : loud) += s.frames;
        if (server) {
            EXPECT_GT(loud, 0u);
        } else {
            EXPECT_EQ(loud, 0u);
            EXPECT_GT(silent, 0u) << "a silent track as long as the pictures, less 0.25 s";
        }
    }
    const auto text = testkit::read_file(logs.path() / "halvo.log");
    EXPECT_NE(text.find("[WARN] enregistrement : son indisponible (Connection refused)"), std::string::npos) << text;
    // Searches again from one character past the first hit. Both runs write to this log, so the
    // run with a working server must not warn either.
    EXPECT_EQ(text.find("son indisponible", text.find("son indisponible") + 1), std::string::npos) << "one line";
    core::reset_log_for_tests();
}

// A window out of sight gives no frames for as long as the player likes: its sound must still
// reach the file rather than wait in memory for the next picture.
TEST(CaptureEngine, SoundKeepsFlowingWhileNoPictureComes) {
    Rig rig;
    rig.request.audio = platform::SoundSource{platform::SoundSource::Kind::whole_system, 0};
    rig.script->blank_after = 5;
    auto [capture, label] = rig.start();
    // Grabs 1 to 5 give pictures and later ones `nothing`; past 30 grabs, at least 25 have come
    // back empty and the picture count has settled.
    ASSERT_TRUE(wait_for([&] { return capture.shared->frames.load() == 5 && rig.script->grabs.load() > 30; }));
    // Reads the atomic total, because the engine may be appending to `sounds` at this moment.
    const auto sounds = [&] { return rig.log->sound_total.load(); };
    const auto before = sounds();
    // 9,600 sample frames at 48 kHz are 200 ms.
    ASSERT_TRUE(wait_for([&] { return sounds() >= before + 9'600; })) << "200 ms more sound without a picture";
    EXPECT_EQ(capture.shared->frames.load(), 5u);
    // Unlike `closed`, a grab that returns `nothing` must not end the capture.
    EXPECT_FALSE(capture.capture_ended());
    EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(stop_builtin_capture(capture)));
}
