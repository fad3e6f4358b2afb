/*
 * Gives tests a MediaEncoder that encodes nothing and notes each call in an EncoderLog. The test
 * shares ownership of the log, so it can be read after the engine has destroyed the encoder. Each
 * send is counted first, and a refused one adds no picture or sound. Apart from `sound_total` the
 * log has no protection between threads: set it up before a capture starts and read it after the
 * stop.
 */
#pragma once
// Stand-ins for the engine's encoder: it records what it is handed and fails where told.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/builtin/video_encoder.hpp"

namespace halvo::testkit {

struct EncoderLog {
    struct Picture {
        std::int64_t timestamp = 0;
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> pixels;  // tightly packed BGRA rows
    };
    struct Sound {
        std::size_t frames = 0;
        bool silent = false;
    };
    std::vector<Picture> pictures;
    std::vector<Sound> sounds;
    int calls = 0;                  // send calls, pictures and sound together
    std::optional<int> fail_at;     // the send call (1-based) that fails
    bool fail_finish = false;
    bool finished = false;
    bool dropped = false;
    std::atomic<std::uint64_t> sound_total{0};  // sample frames so far, readable from another thread

    std::uint64_t sound_frames() const {
        std::uint64_t n = 0;
        for (const auto& s : sounds) n += s.frames;
        return n;
    }
};

class FakeEncoder final : public record::builtin::MediaEncoder {
public:
    explicit FakeEncoder(std::shared_ptr<EncoderLog> log) : log_(std::move(log)) {}
    ~FakeEncoder() override { log_->dropped = true; }

    record::builtin::EncodeResult send_frame(const platform::BgraView& p, std::int64_t timestamp) override {
        if (auto e = fail()) return e;
        EncoderLog::Picture pic{timestamp, p.width, p.height, {}};
        // Copies `width * 4` bytes from each row and skips the rest of the stride; the copy stays
        // valid when the caller reuses its buffer.
        for (int y = 0; y < p.height; ++y)
            pic.pixels.insert(pic.pixels.end(), p.pixels + std::size_t(y) * p.stride,
                              p.pixels + std::size_t(y) * p.stride + std::size_t(p.width) * 4);
        log_->pictures.push_back(std::move(pic));
        return std::nullopt;
    }

    record::builtin::EncodeResult send_audio(std::span<const std::uint8_t> bytes) override {
        if (auto e = fail()) return e;
        bool silent = true;
        // An empty buffer counts as silent.
        for (auto b : bytes) silent = silent && b == 0;
        log_->sounds.push_back({bytes.size() / record::builtin::kAudioFrameBytes, silent});
        log_->sound_total += bytes.size() / record::builtin::kAudioFrameBytes;
        return std::nullopt;
    }

    record::builtin::EncodeResult finish() override {
        // Set even when finishing is told to fail, so it shows the call and not its success.
        log_->finished = true;
        if (log_->fail_finish) return std::string("disque plein");
        return std::nullopt;
    }

private:
    record::builtin::EncodeResult fail() {
        ++log_->calls;
        // With 3, calls 1 and 2 succeed and every send from the third on fails.
        if (log_->fail_at && log_->calls >= *log_->fail_at) return std::string("encodeur en panne");
        return std::nullopt;
    }
    std::shared_ptr<EncoderLog> log_;
};

}  // namespace halvo::testkit
