#include <gtest/gtest.h>

#include <limits>

#include "record/builtin/audio_pump.hpp"
#include "tests/capture_engine/fake_media.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::builtin;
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

// Runs each case through pump (pump_audio or finish_audio) and checks what reached the encoder.
template <typename Pump>
void check_pump(const std::vector<PumpCase>& cases, Pump pump) {
    for (const auto& c : cases) {
        auto log = std::make_shared<testkit::EncoderLog>();
        testkit::FakeEncoder encoder(log);
        std::uint64_t position = c.position;
        auto chunks = c.chunks;
        EXPECT_FALSE(pump(std::move(chunks), kFirst, kFirst + c.now, position, encoder)) << c.name;
        std::vector<Sent> got;
        for (const auto& s : log->sounds) got.push_back({s.silent, s.frames});
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(position, c.want_position) << c.name;
    }
}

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
    check_pump(cases, pump_audio);
}

// At the stop the track is made to end where the picture ends: sound past it is left out, a
// track that falls short is filled with silence.
TEST(AudioPump, TheLastPumpEndsTheTrackWithThePicture) {
    const std::vector<PumpCase> cases = {
        {"sound up to the end", 0, {chunk_at(milliseconds(1'000), 48'000)}, milliseconds(1'000), {{false, 48'000}},
         48'000},
        {"sound past the end is cut", 0, {chunk_at(milliseconds(1'200), 57'600)}, milliseconds(1'000),
         {{false, 48'000}}, 48'000},
        {"a chunk wholly past the end", 48'000, {chunk_at(milliseconds(1'500), 960)}, milliseconds(1'000), {}, 48'000},
        // The sound thread was held back at the end: 0.6 s of silence, not a short track.
        {"sound that stopped short", 0, {chunk_at(milliseconds(400), 19'200)}, milliseconds(1'000),
         {{false, 19'200}, {true, 28'800}}, 48'000},
        {"a gap before a chunk past the end stops at the end", 24'000, {chunk_at(milliseconds(2'000), 960)},
         milliseconds(1'000), {{true, 24'000}}, 48'000},
    };
    check_pump(cases, finish_audio);
}

// While pictures come, sound is written only up to the end of the last picture; the rest waits,
// and goes on seamlessly once the next picture has moved the end.
TEST(AudioPump, SoundWaitsForThePicture) {
    struct Case {
        const char* name;
        std::uint64_t position;
        std::vector<AudioChunk> chunks;
        milliseconds now, picture_end;
        std::vector<Sent> want;
        std::uint64_t want_position;
        std::size_t want_held;        // sample frames left waiting
        milliseconds next_picture_end;  // a second pump of what waited, nothing new
        std::vector<Sent> want_next;
    };
    const std::vector<Case> cases = {
        {"sound before the picture's end", 42'240, {chunk_at(milliseconds(900), 960)}, milliseconds(900),
         milliseconds(1'000), {{false, 960}}, 43'200, 0, milliseconds(1'033), {}},
        // Handled half a second after its picture: the sound captured meanwhile is not written yet.
        {"a chunk across the picture's end", 0, {chunk_at(milliseconds(1'500), 72'000)}, milliseconds(1'500),
         milliseconds(1'000), {{false, 48'000}}, 48'000, 24'000, milliseconds(1'500), {{false, 24'000}}},
        {"a chunk wholly past the picture's end", 48'000, {chunk_at(milliseconds(1'100), 960)}, milliseconds(1'100),
         milliseconds(1'000), {}, 48'000, 960, milliseconds(1'200), {{true, 3'840}, {false, 960}}},
        // The game is silent: the track follows the clock, 0.25 s behind, but not past the picture.
        {"silence stops at the picture", 0, {}, milliseconds(10'000), milliseconds(1'000), {{true, 36'000}}, 36'000,
         0, milliseconds(1'000), {}},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<testkit::EncoderLog>();
        testkit::FakeEncoder encoder(log);
        std::uint64_t position = c.position;
        std::vector<AudioChunk> held;
        EXPECT_FALSE(pump_audio_to_picture(c.chunks, kFirst, kFirst + c.now, kFirst + c.picture_end, position,
                                           encoder, held))
            << c.name;
        std::vector<Sent> got;
        for (const auto& s : log->sounds) got.push_back({s.silent, s.frames});
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(position, c.want_position) << c.name;
        std::size_t waiting = 0;
        for (const auto& h : held) waiting += h.bytes.size() / kAudioFrameBytes;
        EXPECT_EQ(waiting, c.want_held) << c.name;

        log->sounds.clear();
        std::vector<AudioChunk> still;
        EXPECT_FALSE(pump_audio_to_picture(std::move(held), kFirst, kFirst + c.now, kFirst + c.next_picture_end,
                                           position, encoder, still))
            << c.name;
        got.clear();
        for (const auto& s : log->sounds) got.push_back({s.silent, s.frames});
        EXPECT_EQ(got, c.want_next) << c.name << ", next picture";
        EXPECT_TRUE(still.empty()) << c.name;
    }
}

// Sound is stamped by the count of sample frames the server delivered, not by when the reading
// thread got round to it.
TEST(SoundClock, StampsByTheSampleCountAndResyncsOnlyWhenItMustGo) {
    struct Step {
        std::uint64_t frames;
        milliseconds arrived;
        milliseconds stamped;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"steady 20 ms chunks", {{960, milliseconds(20), milliseconds(20)}, {960, milliseconds(40), milliseconds(40)}}},
        // The reader was held back 300 ms, then got everything at once: each chunk keeps its instant.
        {"late reader",
         {{960, milliseconds(20), milliseconds(20)}, {960, milliseconds(340), milliseconds(40)},
          {14'400, milliseconds(340), milliseconds(340)}}},
        // More sound than the wall clock allows: the server's clock is ahead, stamp by arrival.
        {"server clock ahead",
         {{960, milliseconds(20), milliseconds(20)}, {1'920, milliseconds(50), milliseconds(50)}}},
        // The count falls more than a second behind: sound was lost, what comes is placed at arrival.
        {"sound lost by the server",
         {{960, milliseconds(20), milliseconds(20)}, {960, milliseconds(1'500), milliseconds(1'500)},
          {960, milliseconds(1'520), milliseconds(1'520)}}},
    };
    for (const auto& c : cases) {
        SoundClock clock;
        for (const auto& step : c.steps) {
            const auto stamped = clock.stamp(step.frames, kFirst + step.arrived);
            EXPECT_EQ(std::chrono::duration_cast<milliseconds>(stamped - kFirst), step.stamped) << c.what;
        }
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
