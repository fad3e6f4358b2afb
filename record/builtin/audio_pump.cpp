/*
 * Carries sound from the thread that captures it to the encoder and lays it on the recording's
 * timeline. Chunks cross a mutex-guarded queue; the pumps then turn each chunk's instant into a
 * sample frame offset from the first instant and compare it with `position`, filling gaps with
 * silence. The caller keeps one `position` per recording and passes it to every pump, since it is
 * the only record of what was written. The pumps share the same placing step and differ in where
 * they cut the sound and how far they pad it.
 */
#include "record/builtin/audio_pump.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvo::record::builtin {

// Owned jointly by both ends, so it outlives whichever goes first. The mutex guards the queue and
// both flags.
struct AudioChannel::State {
    std::mutex mutex;
    std::deque<AudioChunk> queue;
    bool sender_alive = true;
    bool receiver_alive = true;
};

AudioChannel::Sender::Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}

AudioChannel::Sender::~Sender() {
    // An end that was moved from holds no state; its destruction must not mark the channel as
    // closed.
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
}

bool AudioChannel::Sender::send(AudioChunk chunk) {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(chunk));
    return true;
}

AudioChannel::Receiver::Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

AudioChannel::Receiver::~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    // The sender may keep the state alive much longer, so the sound nobody will read is freed now.
    state_->queue.clear();
}

std::vector<AudioChunk> AudioChannel::Receiver::take_all() {
    std::lock_guard lock(state_->mutex);
    std::vector<AudioChunk> out(std::make_move_iterator(state_->queue.begin()),
                                std::make_move_iterator(state_->queue.end()));
    state_->queue.clear();
    return out;
}

AudioChannel::Ends AudioChannel::open() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
}

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Silence in pieces of at most kSilencePiece sample frames, so a long gap never needs one large buffer.
EncodeResult send_silence(std::uint64_t frames, std::uint64_t& position, MediaEncoder& encoder) {
    static const std::vector<std::uint8_t> zeros(kSilencePiece * kAudioFrameBytes, 0);
    while (frames > 0) {
        const std::uint64_t piece = std::min(frames, kSilencePiece);
        if (auto error = encoder.send_audio(std::span(zeros.data(), piece * kAudioFrameBytes))) return error;
        // Advanced only after the encoder took the piece, so `position` stays true when an error
        // cuts the silence short.
        position += piece;
        frames -= piece;
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t sample_frames_between(Instant from, Instant to) {
    const double seconds = std::chrono::duration<double>(to - from).count();
    const double frames = seconds * double(kAudioRate);
    if (!(frames > 0)) return 0;  // negative, zero or not a number
    // The constant is 2^64, the first double too large for the result type; casting it would be
    // undefined behaviour.
    if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

Instant SoundClock::stamp(std::uint64_t frames, Instant arrived) {
    const auto span = [](std::uint64_t n) {
        return std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(double(n) / kAudioRate));
    };
    const std::uint64_t total = frames_ + frames;
    if (!origin_ || *origin_ + span(total) > arrived || arrived - (*origin_ + span(total)) > kResyncLag) {
        // Moves the origin so that this chunk ends exactly at `arrived`; the running count is
        // kept. A first chunk of 4,800 frames arriving at T puts the origin at T - 100 ms. If the
        // next 4,800 arrive at T + 130 ms they are stamped T + 100 ms; at T + 90 ms the count is
        // ahead, so the origin moves and the stamp is T + 90 ms.
        origin_ = arrived - span(total);
    }
    frames_ = total;
    return *origin_ + span(total);
}

namespace {

// Places the chunks as pump_audio says; samples past `limit` (sample frames since the first
// instant) are left out, or kept in `rest` (their instant unchanged) when it is given.
EncodeResult place_chunks(std::vector<AudioChunk>& chunks, Instant first_instant, std::uint64_t& position,
                          MediaEncoder& encoder, std::uint64_t limit, std::vector<AudioChunk>* rest = nullptr) {
    for (auto& chunk : chunks) {
        if (chunk.instant < first_instant) continue;
        const std::uint64_t end = sample_frames_between(first_instant, chunk.instant);
        const std::uint64_t count = chunk.bytes.size() / kAudioFrameBytes;
        // The instant marks the chunk's last sample, so its start is found by counting back,
        // clamped because the unsigned subtraction would wrap.
        const std::uint64_t start = end > count ? end - count : 0;
        // With position 48,000, a chunk of 4,800 ending at 60,000 starts at 55,200, past 51,000:
        // 7,200 frames of silence go first. A start of 50,000 is within the tolerance, and the
        // chunk is simply appended.
        if (start > saturating_add(position, kGapBeforeSilence)) {
            const std::uint64_t until = std::min(start, limit);
            if (until > position) {
                if (auto error = send_silence(until - position, position, encoder)) return error;
            }
        } else if (position > saturating_add(end, kLateChunkDrop)) {
            continue;  // overlaps sound already written
        }
        const std::uint64_t kept = std::min(count, limit > position ? limit - position : 0);
        if (kept > 0) {
            if (auto error = encoder.send_audio(std::span(chunk.bytes.data(), kept * kAudioFrameBytes))) return error;
            position += kept;
        }
        if (kept < count && rest) {
            // Only the unwritten tail is held. Its instant still marks its end, so the next pump
            // finds the right start: of 4,800 frames ending at 14,400 with the limit at 12,000,
            // the last 2,400 are kept and start at 12,000.
            chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + std::ptrdiff_t(kept * kAudioFrameBytes));
            rest->push_back(std::move(chunk));
        }
    }
    return std::nullopt;
}

// Silence so that the sound ends at most kSilentLag before `target`.
EncodeResult follow_clock(std::uint64_t target, std::uint64_t& position, MediaEncoder& encoder) {
    if (target <= saturating_add(position, kSilentLag)) return std::nullopt;
    // Stops kSilentLag short of the target to leave room for sound still on its way: target 60,000
    // and position 40,000 give 8,000 frames of silence, ending at 48,000.
    return send_silence(target - position - kSilentLag, position, encoder);
}

}  // namespace

EncodeResult pump_audio(std::vector<AudioChunk> chunks, Instant first_instant, Instant now, std::uint64_t& position,
                        MediaEncoder& encoder) {
    if (auto error = place_chunks(chunks, first_instant, position, encoder, std::numeric_limits<std::uint64_t>::max()))
        return error;
    return follow_clock(sample_frames_between(first_instant, now), position, encoder);
}

EncodeResult pump_audio_to_picture(std::vector<AudioChunk> chunks, Instant first_instant, Instant now,
                                   Instant picture_end, std::uint64_t& position, MediaEncoder& encoder,
                                   std::vector<AudioChunk>& held) {
    const std::uint64_t limit = sample_frames_between(first_instant, picture_end);
    if (auto error = place_chunks(chunks, first_instant, position, encoder, limit, &held)) return error;
    return follow_clock(std::min(sample_frames_between(first_instant, now), limit), position, encoder);
}

EncodeResult finish_audio(std::vector<AudioChunk> chunks, Instant first_instant, Instant end, std::uint64_t& position,
                          MediaEncoder& encoder) {
    const std::uint64_t target = sample_frames_between(first_instant, end);
    if (auto error = place_chunks(chunks, first_instant, position, encoder, target)) return error;
    // No later chunk can come, so the silence runs right up to the target, without the lag the
    // other pumps leave.
    if (target > position) return send_silence(target - position, position, encoder);
    return std::nullopt;
}

}  // namespace halvo::record::builtin
