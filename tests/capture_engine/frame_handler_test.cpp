#include <gtest/gtest.h>

#include <filesystem>

#include "record/builtin/capture_engine.hpp"
#include "tests/capture_engine/fake_media.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::builtin;
using std::chrono::milliseconds;

namespace {

const Instant kStart = Instant{} + std::chrono::hours(2);
// The first picture's stamp (100 ns units) on the clock kStart is read from, as the capture loop stamps.
constexpr std::int64_t kT0 = 2LL * 3600 * 10'000'000;

// A solid picture of the given size, tightly packed.
struct Picture {
    std::vector<std::uint8_t> pixels;
    platform::BgraView view;
    Picture(std::int32_t w, std::int32_t h, std::uint8_t blue) : pixels(std::size_t(w) * h * 4, blue) {
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
        view = {pixels.data(), w, h, w * 4};
    }
};

struct Rig {
    std::shared_ptr<testkit::EncoderLog> log = std::make_shared<testkit::EncoderLog>();
    std::shared_ptr<CaptureShared> shared = std::make_shared<CaptureShared>();
    CaptureHandler handler;
    std::optional<AudioChannel::Sender> sound;
    Picture picture{4, 2, 0x40};

    explicit Rig(std::uint32_t fps = 30, bool audio = false) {
        handler.encoder = std::make_unique<testkit::FakeEncoder>(log);
        handler.width = 4;
        handler.height = 2;
        handler.min_interval = min_frame_interval(fps);
        handler.shared = shared;
        if (audio) {
            auto [sender, receiver] = AudioChannel::open();
            sound.emplace(std::move(sender));
            handler.audio_in.emplace(std::move(receiver));
        }
    }
    EncodeResult frame(std::int64_t time, milliseconds now = milliseconds(0)) {
        return handle_capture_frame(handler, {time, picture.view}, kStart + now);
    }
    std::vector<std::int64_t> timestamps() const {
        std::vector<std::int64_t> out;
        for (const auto& p : log->pictures) out.push_back(p.timestamp);
        return out;
    }
};

}  // namespace

TEST(FrameHandler, MinimumIntervalFollowsTheFrameRate) {
    EXPECT_EQ(min_frame_interval(30), 299'999);
    EXPECT_EQ(min_frame_interval(60), 149'999);
    EXPECT_EQ(grab_period(30), std::chrono::nanoseconds(33'333'000));
    EXPECT_EQ(grab_period(60), std::chrono::nanoseconds(16'666'000));

    struct Case {
        std::uint32_t fps;
        std::vector<std::int64_t> times;  // after kT0
        std::vector<std::int64_t> sent;   // timestamps handed to the encoder
    };
    const std::vector<Case> cases = {
        {30, {0, 299'998, 299'999}, {0, 299'999}},
        {60, {0, 149'998, 149'999}, {0, 149'999}},
        // The refused frame does not move the reference: the next is measured from the last accepted one.
        {30, {0, 200'000, 299'999, 500'000, 599'998}, {0, 299'999, 599'998}},
        // 0.9 of a period apart, across period boundaries: each is accepted, times keep growing.
        {30, {0, 300'000, 600'000, 900'000}, {0, 300'000, 600'000, 900'000}},
        // A clock that steps back is not a new frame.
        {30, {1'000'000, 0}, {0}},
    };
    for (const auto& c : cases) {
        Rig rig(c.fps);
        for (auto t : c.times) EXPECT_FALSE(rig.frame(kT0 + t));
        EXPECT_EQ(rig.timestamps(), c.sent) << c.fps << " frames/s";
        EXPECT_EQ(rig.shared->frames.load(), c.sent.size());
    }
}

TEST(FrameHandler, StreamTimesGrowStrictly) {
    // 100 ns units to the video stream's 90 kHz, never twice the same.
    EXPECT_EQ(video_stream_time(0, std::nullopt), 0);
    EXPECT_EQ(video_stream_time(300'000, 0), 2'700);
    EXPECT_EQ(video_stream_time(333'333, 0), 3'000);
    EXPECT_EQ(video_stream_time(50, 0), 1);
    EXPECT_EQ(video_stream_time(300'000, 2'700), 2'701);
    std::optional<std::int64_t> previous;
    for (std::int64_t t : {0, 299'999, 599'998, 899'997, 1'199'996}) {
        const auto pts = video_stream_time(t, previous);
        if (previous) {
            EXPECT_GT(pts, *previous);
        }
        previous = pts;
    }
}

TEST(FrameHandler, HiddenGameKeepsOnlyTheFirstPictureWhileSoundGoesOn) {
    Rig rig(30, true);
    rig.shared->hidden = true;
    // One chunk queued before each frame; the refused frame (too close) must not pump it.
    const std::vector<std::pair<std::int64_t, milliseconds>> frames = {
        {0, milliseconds(0)}, {333'333, milliseconds(10)}, {400'000, milliseconds(12)}, {666'666, milliseconds(20)}};
    for (const auto& [t, now] : frames) {
        rig.sound->send({std::vector<std::uint8_t>(64, 1), kStart + now});
        EXPECT_FALSE(rig.frame(kT0 + t, now));
    }
    EXPECT_EQ(rig.log->pictures.size(), 1u);
    EXPECT_EQ(rig.shared->frames.load(), 1u);
    ASSERT_TRUE(rig.shared->first_frame->get());
    EXPECT_EQ(*rig.shared->first_frame->get(), kStart);
    // Three accepted frames, four chunks: the last pump took the chunk of the refused frame too.
    std::size_t sound_frames = 0;
    for (const auto& s : rig.log->sounds) sound_frames += s.frames;
    EXPECT_EQ(rig.log->sounds.size(), 4u);
    EXPECT_EQ(sound_frames, 64u);

    // Shown again: pictures flow, their times still counted from the first picture.
    rig.shared->hidden = false;
    EXPECT_FALSE(rig.frame(kT0 + 1'000'000, milliseconds(100)));
    EXPECT_EQ(rig.timestamps(), (std::vector<std::int64_t>{0, 1'000'000}));
}

TEST(FrameHandler, PicturesOfAnotherSizeArePaddedOrCut) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::vector<std::uint8_t> want_blue;  // blue byte of the 4x2 encoded picture, row by row
    };
    const std::vector<Case> cases = {
        {"same size", 4, 2, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}},
        {"smaller: black at the right and bottom", 2, 1, {0x40, 0x40, 0, 0, 0, 0, 0, 0}},
        {"larger: cut", 6, 3, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}},
        {"wider and lower", 5, 1, {0x40, 0x40, 0x40, 0x40, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.picture = Picture(c.width, c.height, 0x40);
        // Rows wider than the picture, as shared-memory images may have.
        std::vector<std::uint8_t> padded;
        for (int y = 0; y < c.height; ++y) {
            padded.insert(padded.end(), rig.picture.pixels.begin() + std::size_t(y) * c.width * 4,
                          rig.picture.pixels.begin() + std::size_t(y + 1) * c.width * 4);
            padded.insert(padded.end(), 8, 0x99);
        }
        rig.picture.view = {padded.data(), c.width, c.height, c.width * 4 + 8};
        ASSERT_FALSE(rig.frame(kT0)) << c.name;
        ASSERT_EQ(rig.log->pictures.size(), 1u) << c.name;
        const auto& got = rig.log->pictures[0];
        EXPECT_EQ(got.width, 4) << c.name;
        EXPECT_EQ(got.height, 2) << c.name;
        for (std::size_t i = 0; i < c.want_blue.size(); ++i) {
            EXPECT_EQ(got.pixels[i * 4], c.want_blue[i]) << c.name << " pixel " << i;
            EXPECT_EQ(got.pixels[i * 4 + 3], 0xff) << c.name << " pixel " << i << " is opaque";
        }
    }
}

TEST(FrameHandler, EncoderErrorFailsTheCaptureAndLaterFramesAreIgnored) {
    struct Case {
        const char* name;
        bool audio;
        int fail_at;
    };
    // Picture sends fail on the second frame; with sound, the first frame's pump (call 2) fails.
    for (const auto& c : {Case{"picture", false, 2}, Case{"sound pump", true, 2}}) {
        Rig rig(30, c.audio);
        rig.log->fail_at = c.fail_at;
        if (c.audio) rig.sound->send({std::vector<std::uint8_t>(64, 1), kStart});
        auto error = rig.frame(kT0, milliseconds(0));
        if (!c.audio) {
            EXPECT_FALSE(error);
            error = rig.frame(kT0 + 333'333, milliseconds(33));
        }
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, "encodeur en panne");
        EXPECT_TRUE(rig.shared->failed.load()) << c.name;
        EXPECT_TRUE(rig.log->dropped) << c.name << ": the encoder is closed";
        EXPECT_FALSE(rig.handler.encoder);
        const int calls = rig.log->calls;
        EXPECT_FALSE(rig.frame(kT0 + 999'999, milliseconds(100))) << c.name;
        EXPECT_EQ(rig.log->calls, calls) << c.name << ": later frames are ignored";
    }
}

TEST(FrameHandler, StopWithoutAnyFrameDeletesTheFile) {
    testkit::TempDir dir;
    struct Case {
        const char* name;
        std::uint64_t frames;
        bool fail_finish;
        std::optional<std::string> halt_error;
        std::string want;  // "" for the path
    };
    const std::vector<Case> cases = {
        {"no frame", 0, false, std::nullopt, "aucune image reçue"},
        {"no frame, finishing failed too", 0, true, std::string("panne"), "aucune image reçue"},
        {"frames", 3, false, std::nullopt, ""},
        {"capture thread error", 3, false, std::string("encodeur en panne"), "arrêt : encodeur en panne"},
        {"finishing failed", 3, true, std::string("encodeur en panne"), "fichier : disque plein"},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / "HALVO_x.mp4";
        testkit::write_file(path, "partial");
        Rig rig;
        rig.log->fail_finish = c.fail_finish;
        rig.shared->frames = c.frames;
        const auto got = finish_capture(rig.handler, path, c.halt_error, kStart);
        EXPECT_TRUE(rig.log->finished) << c.name;
        EXPECT_FALSE(rig.handler.encoder) << c.name;
        if (c.want.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(got)) << c.name;
            EXPECT_EQ(std::get<std::filesystem::path>(got), path);
            EXPECT_TRUE(std::filesystem::exists(path)) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.name;
            EXPECT_EQ(std::get<std::string>(got), c.want) << c.name;
            EXPECT_EQ(std::filesystem::exists(path), c.frames > 0) << c.name;
        }
    }
}

// On a busy machine the first picture is handled long after it was grabbed (2 to 3 pictures a
// second): the recording clock, which places the game's events, and the sound both start at the
// picture's own stamp, where the file's picture track starts, not when it was handled.
TEST(FrameHandler, TheRecordingStartsAtTheFirstPicturesStamp) {
    Rig rig(30, true);
    rig.sound->send({std::vector<std::uint8_t>(48'000 * kAudioFrameBytes / 10, 1), kStart + milliseconds(3'000)});
    EXPECT_FALSE(rig.frame(kT0, milliseconds(3'000)));  // grabbed at kStart, handled 3 s later
    ASSERT_TRUE(rig.shared->first_frame->get());
    EXPECT_EQ(*rig.shared->first_frame->get(), kStart);
    // The sound waits for a picture that reaches it: the next one, due at 3 s.
    EXPECT_FALSE(rig.frame(kT0 + 30'000'000, milliseconds(3'010)));
    // The sound captured in the 0.1 s before the handling sits 2.9 s into the track, after silence.
    ASSERT_GE(rig.log->sounds.size(), 2u);
    std::uint64_t silence = 0;
    for (std::size_t i = 0; i + 1 < rig.log->sounds.size(); ++i) silence += rig.log->sounds[i].frames;
    EXPECT_EQ(silence, 2'900u * 48);
    EXPECT_FALSE(rig.log->sounds.back().silent);
}

// On a loaded machine the last picture before the stop is encoded half a second after it was
// due, and the sound captured meanwhile is already queued: the track still ends with that
// picture. While the game is hidden the picture is held and the sound goes on to the stop.
TEST(FrameHandler, TheSoundEndsWithTheLastPictureHoweverLateItWasHandled) {
    testkit::TempDir dir;
    struct Case {
        const char* name;
        bool hidden;
        std::uint64_t want_sound;  // sample frames in the finished track
    };
    // 31 pictures, the last due at 1 s and lasting 1/30 s; the stop comes at 1.6 s.
    const std::vector<Case> cases = {
        {"pictures flowing", false, 49'599},
        {"picture held while hidden", true, 76'800},
    };
    for (const auto& c : cases) {
        Rig rig(30, true);
        rig.shared->hidden = c.hidden;
        milliseconds queued(0);
        auto sound_until = [&](milliseconds until) {
            for (; queued + milliseconds(20) <= until; queued += milliseconds(20))
                rig.sound->send({std::vector<std::uint8_t>(960 * kAudioFrameBytes, 1), kStart + queued + milliseconds(20)});
        };
        for (int i = 0; i <= 30; ++i) {
            const std::int64_t t = i * 333'333LL + (i == 30 ? 10 : 0);
            const milliseconds handled(i == 30 ? 1'500 : t / 10'000);
            sound_until(handled);
            ASSERT_FALSE(rig.frame(kT0 + t, handled)) << c.name;
        }
        sound_until(milliseconds(1'600));
        const auto path = dir.path() / "HALVO_x.mp4";
        testkit::write_file(path, "partial");
        const auto got = finish_capture(rig.handler, path, std::nullopt, kStart + milliseconds(1'600));
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(got)) << c.name;
        EXPECT_EQ(rig.log->sound_frames(), c.want_sound) << c.name;
    }
}
