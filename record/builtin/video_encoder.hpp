#pragma once
// The built-in engine's media encoder: H.264 pictures and AAC sound into one MP4 file, behind the
// three operations the frame handler uses (send a picture, send sound, finish).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/frame_source.hpp"

namespace halvo::record::builtin {

// An error text, or nothing on success.
using EncodeResult = std::optional<std::string>;

// Sound handed to the encoder: signed 16-bit little-endian PCM, 2 interleaved channels.
inline constexpr std::uint32_t kAudioRate = 48'000;
inline constexpr std::size_t kAudioFrameBytes = 4;
inline constexpr std::int64_t kAudioBitrate = 160'000;
// Picture timestamps come in 100 ns units, relative to the first picture sent.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

class MediaEncoder {
public:
    // Dropping an encoder that was not finished still ends its streams and completes the file as
    // far as it can, ignoring errors.
    virtual ~MediaEncoder() = default;
    // A picture of exactly the encoder's size, `timestamp` 100 ns units after the first one.
    virtual EncodeResult send_frame(const platform::BgraView& picture, std::int64_t timestamp) = 0;
    // Whole sample frames of sound; stamped by the count of sample frames handed over before.
    virtual EncodeResult send_audio(std::span<const std::uint8_t> bytes) = 0;
    // Flushes both streams and completes the file. Called at most once.
    virtual EncodeResult finish() = 0;
};

struct EncoderSettings {
    std::filesystem::path path;
    std::uint32_t width = 0;  // even, at least 2
    std::uint32_t height = 0;
    std::uint32_t fps = 30;
    std::uint32_t bitrate = 0;  // video, bits per second
    bool audio = false;         // false: the file has no sound track
};

// libx264 (no B-frames, a key frame at least every 2 s) and the native AAC encoder into a
// fragmented MP4 file at settings.path (a fragment at least every kFragmentSpacing, each with its
// own index). An error text when an encoder or the file cannot be opened; nothing is
// left on disk then.
std::variant<std::unique_ptr<MediaEncoder>, std::string> open_media_encoder(const EncoderSettings& settings);

// The x264 preset: real time at 1280x720 and 30 frames/s on two cores.
inline constexpr const char* kX264Preset = "veryfast";
// Longest stretch between two key frames: the clip cutter starts clips on key frames.
inline constexpr std::int64_t kKeyFrameSpacing = 2 * kTicksPerSecond;
// Longest stretch held by one fragment: what a kill can take from the end of the file.
inline constexpr std::int64_t kFragmentSpacing = 2 * kTicksPerSecond;

// A picture of another size placed at the top-left corner of a width x height surface of opaque
// black, cut where it does not fit. The same picture when the size already matches; otherwise a
// view of `canvas`, which it reuses.
platform::BgraView fit_picture(const platform::BgraView& picture, std::int32_t width, std::int32_t height,
                               std::vector<std::uint8_t>& canvas);

// Timestamp in the video stream's units (90 kHz) for a picture at `timestamp` (100 ns units),
// kept strictly after `previous` (the last one given, or none).
std::int64_t video_stream_time(std::int64_t timestamp, std::optional<std::int64_t> previous);
inline constexpr std::int64_t kVideoTimescale = 90'000;

}  // namespace halvo::record::builtin
