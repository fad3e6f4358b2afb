#include <gtest/gtest.h>

#include <limits>

#include "record/audio_pump.hpp"
#include "tests/capture_engine/fake_media.hpp"

using namespace halvo;
using namespace halvo::record;
using std::chrono::milliseconds;

namespace {

const Instant kFirst = Instant{} + std::chrono::hours(1);

AudioChunk chunk_at(milliseconds after_first, std::size_t frames) {
    return {std::vector<std::uint8_t>(frames * kAudioFrameBytes, 1), kFirst + after_first};
}

struct Sent {
    bool silent;
    std::size_t frames;
    bool operator==(const Sent&) const = default;
};

struct PumpCase {
    const char* name;
    std::uint64_t position;
    std::vector<AudioChunk> chunks;
    milliseconds now;
    std::vector<Sent> want;
    std::uint64_t want_position;
};

}  // namespace

TEST(AudioPump, PlacesChunksOnTheTimeline) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::vector<PumpCase> cases = {
        // 1 s written; 960 sample frames (20 ms) that start 50 ms after it: no silence.
        {"50 ms after the written sound", 48'000, {chunk_at(milliseconds(1070), 960)}, milliseconds(1070),
         {{false, 960}}, 48'960},
        // The same chunk starting 100 ms after: 4,800 sample frames of silence first.
        {"100 ms after the written sound", 48'000, {chunk_at(milliseconds(1120), 960)}, milliseconds(1120),
         {{true, 4'800}, {false, 960}}, 53'760},
        {"sound from before the first frame", 0, {chunk_at(milliseconds(-10), 480)}, milliseconds(0), {}, 0},
        // 2 s written: a chunk ending at 1.4 s is 0.6 s behind and dropped; one ending at 1.6 s is kept.
        {"late chunks", 96'000, {chunk_at(milliseconds(1400), 960), chunk_at(milliseconds(1600), 960)},
         milliseconds(1600), {{false, 960}}, 96'960},
        // Nothing plays for 10 s: the track follows the clock 12,000 sample frames behind, in pieces.
        {"silent game",
         0,
         {},
         milliseconds(10'000),
         {{true, 48'000}, {true, 48'000}, {true, 48'000}, {true, 48'000}, {true, 48'000}, {true, 48'000},
          {true, 48'000}, {true, 48'000}, {true, 48'000}, {true, 36'000}},
         468'000},
        {"a silent game already close enough", 40'000, {}, milliseconds(1'000), {}, 40'000},
        {"long gap before a chunk", 0, {chunk_at(milliseconds(3'000), 960)}, milliseconds(3'000),
         {{true, 48'000}, {true, 48'000}, {true, 47'040}, {false, 960}}, 144'000},
        // A chunk longer than the time since the first frame starts at 0.
        {"chunk longer than the recording", 0, {chunk_at(milliseconds(500), 48'000)}, milliseconds(500),
         {{false, 48'000}}, 48'000},
        // Sums near the largest count saturate instead of wrapping round into endless silence.
        {"position near the largest count", kMax - 100, {chunk_at(milliseconds(1'000), 960)}, milliseconds(1'000), {},
         kMax - 100},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<testkit::EncoderLog>();
        testkit::FakeEncoder encoder(log);
        std::uint64_t position = c.position;
        auto chunks = c.chunks;
        EXPECT_FALSE(pump_audio(std::move(chunks), kFirst, kFirst + c.now, position, encoder)) << c.name;
        std::vector<Sent> got;
        for (const auto& s : log->sounds) got.push_back({s.silent, s.frames});
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(position, c.want_position) << c.name;
    }
}

TEST(AudioPump, EncoderErrorStopsAtOnce) {
    auto log = std::make_shared<testkit::EncoderLog>();
    log->fail_at = 2;
    testkit::FakeEncoder encoder(log);
    std::uint64_t position = 0;
    std::vector<AudioChunk> chunks = {chunk_at(milliseconds(20), 960), chunk_at(milliseconds(40), 960),
                                      chunk_at(milliseconds(60), 960)};
    const auto error = pump_audio(std::move(chunks), kFirst, kFirst + milliseconds(5'000), position, encoder);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "encodeur en panne");
    EXPECT_EQ(log->calls, 2);  // neither the third chunk nor the silence was tried
    EXPECT_EQ(position, 960u);
}

TEST(AudioPump, SampleFramesBetweenInstants) {
    EXPECT_EQ(sample_frames_between(kFirst, kFirst + milliseconds(1'000)), 48'000u);
    EXPECT_EQ(sample_frames_between(kFirst, kFirst + milliseconds(62)), 2'976u);
    EXPECT_EQ(sample_frames_between(kFirst, kFirst - milliseconds(1)), 0u);
    EXPECT_EQ(sample_frames_between(kFirst, kFirst), 0u);
}

TEST(AudioChannel, EitherSideSeesTheOtherGo) {
    auto [sender, receiver] = AudioChannel::open();
    EXPECT_TRUE(sender.send(chunk_at(milliseconds(0), 4)));
    EXPECT_TRUE(sender.send(chunk_at(milliseconds(1), 8)));
    auto got = receiver.take_all();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].bytes.size(), 32u);
    EXPECT_TRUE(receiver.take_all().empty());
    {
        AudioChannel::Receiver gone = std::move(receiver);
    }
    EXPECT_FALSE(sender.send(chunk_at(milliseconds(2), 4)));
}
