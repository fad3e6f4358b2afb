#pragma once
// Recording with the built-in engine for a while, and what ffprobe and ffmpeg read back.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "record/builtin/capture_engine.hpp"

namespace halvo::testkit {

// Polls until done() or the limit (generous: the machine may be busy).
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

struct Recorded {
    std::string error;  // start or stop error text; empty on success
    std::string label;
    double seconds = 0;  // from the first frame to the stop
};

// Starts the engine, waits for its first frame, runs `during` (if any), and stops it once
// `length` has passed since the first frame.
Recorded record_for(const record::builtin::CaptureRequest& request, std::chrono::milliseconds length,
                    const std::function<void(const record::builtin::CaptureShared&)>& during = {});

struct VideoFacts {
    std::string streams;  // codec names in order, joined by ","
    int width = 0, height = 0, has_b_frames = -1;
    long frames = 0;
    double video_seconds = 0, audio_seconds = 0;
};
VideoFacts video_facts(const std::filesystem::path& file);

// The streams, the size asked, no B-frames, and frames near fps × seconds: none missing beyond
// what a busy machine may drop, none invented.
void expect_recording(const VideoFacts& facts, const std::string& streams, int width, int height, int fps,
                      double seconds);

// The picture at `seconds` as width × height RGB bytes; empty when it cannot be decoded.
std::vector<std::uint8_t> decode_frame(const std::filesystem::path& file, double seconds, int width, int height);

struct Pixel {
    int r = 0, g = 0, b = 0;
    std::string text() const;
};
Pixel pixel(const std::vector<std::uint8_t>& rgb, int width, int x, int y);

// Loudest sample of the sound track in dB (ffmpeg volumedetect); -200 for digital silence.
// `filters`: ffmpeg audio filters applied first (a band pass, to hear one tone alone).
double max_volume(const std::filesystem::path& file, std::string_view filters = {});

}  // namespace halvo::testkit
