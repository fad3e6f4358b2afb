#pragma once
// Sound of the built-in engine: the chunks the audio thread sends, the channel they travel
// through, and the pump that places them on the recording's timeline.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "record/builtin/video_encoder.hpp"

namespace halvo::record::builtin {

using Instant = std::chrono::steady_clock::time_point;

// Raw sound (s16le, 2 channels, 48,000 sample frames per second) and when its last sample was
// captured, as the sound's own clock tells (see SoundClock).
struct AudioChunk {
    std::vector<std::uint8_t> bytes;
    Instant instant{};
};

// An unbounded channel from the audio thread to the frame handler. Either side can tell whether
// the other is gone.
class AudioChannel {
public:
    struct State;
    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> state);
        ~Sender();
        Sender(Sender&&) = default;
        Sender& operator=(Sender&&) = default;
        // False when the receiver is gone (the chunk is dropped).
        bool send(AudioChunk chunk);

    private:
        std::shared_ptr<State> state_;
    };
    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<State> state);
        ~Receiver();
        Receiver(Receiver&&) = default;
        Receiver& operator=(Receiver&&) = default;
        // Every chunk queued now, in arrival order, without waiting.
        std::vector<AudioChunk> take_all();

    private:
        std::shared_ptr<State> state_;
    };
    struct Ends {
        Sender sender;
        Receiver receiver;
    };
    static Ends open();
};

// How far the sound may run from the picture, in sample frames.
inline constexpr std::uint64_t kGapBeforeSilence = 3'000;  // 62.5 ms: a longer gap becomes silence
inline constexpr std::uint64_t kLateChunkDrop = 24'000;    // 0.5 s: a chunk further behind is dropped
inline constexpr std::uint64_t kSilentLag = 12'000;        // 0.25 s: the most the sound lags the clock
inline constexpr std::uint64_t kSilencePiece = 48'000;     // largest piece of silence sent at once

// Stamps sound by its own clock, the count of sample frames the sound server delivered: a chunk
// that reaches us late (a busy machine keeps the reading thread waiting) still gets the instant it
// was captured. Anchored on the first chunk's arrival; anchored again when the count runs ahead
// of the wall clock (the server's clock is faster) or falls more than kResyncLag behind it (the
// server dropped sound it could not keep), so the pump turns the gap into silence.
class SoundClock {
public:
    static constexpr auto kResyncLag = std::chrono::seconds(1);
    // The capture instant of the last sample of `frames` sample frames that arrived at `arrived`.
    Instant stamp(std::uint64_t frames, Instant arrived);

private:
    std::optional<Instant> origin_;
    std::uint64_t frames_ = 0;
};

// Sample frames from `from` to `to` at 48 kHz: 0 when negative, the largest value when too large.
std::uint64_t sample_frames_between(Instant from, Instant to);

// Places the chunks (in arrival order) on the timeline that starts at first_instant: silence
// before a chunk that starts more than kGapBeforeSilence after `position`, chunks before the first
// instant or more than kLateChunkDrop behind dropped, then silence so that the sound ends at most
// kSilentLag before `now`. `position` counts the sample frames handed to the encoder. Stops at
// the first encoder error and returns it; the chunks not yet handled are dropped.
EncodeResult pump_audio(std::vector<AudioChunk> chunks, Instant first_instant, Instant now, std::uint64_t& position,
                        MediaEncoder& encoder);

// The same while pictures come: sound past the end of the last picture sent (`picture_end`) is
// not written but left in `held` for the next pump, and the silence stops there too. A picture is
// stamped when it is due and the sound placed once it is encoded, which on a loaded machine comes
// a good part of a second later: sound written up to then could not be taken back if that picture
// turned out to be the last one, and the sound would run on past it.
EncodeResult pump_audio_to_picture(std::vector<AudioChunk> chunks, Instant first_instant, Instant now,
                                   Instant picture_end, std::uint64_t& position, MediaEncoder& encoder,
                                   std::vector<AudioChunk>& held);

// The last pump, once the sound has stopped: the same placing, then the track is made to end at
// `end` exactly (sound past it left out, silence up to it), so both tracks end together.
EncodeResult finish_audio(std::vector<AudioChunk> chunks, Instant first_instant, Instant end, std::uint64_t& position,
                          MediaEncoder& encoder);

}  // namespace halvo::record::builtin
