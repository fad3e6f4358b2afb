#pragma once
// Cuts a stretch out of an MP4 recording into a new MP4 file without re-encoding: the compressed
// samples are copied as they are. Both operations block; callers run them on their own threads.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvo::record::clips {

struct VideoProbe {
    double duration = 0.0;  // movie duration in seconds, millisecond precision
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t audio_tracks = 0;
};

// The file's movie duration, the chosen video track's picture size and the count of audio
// tracks; or an error text.
std::variant<VideoProbe, std::string> probe_video(const std::filesystem::path& source);

// Sample numbers are 1-based, as in the sample tables.
struct SampleSpan {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const SampleSpan&) const = default;
};

// Chooses the samples of one track for the stretch [start_ticks, end_ticks): from the sample that
// contains the start (moved back to the last sync sample at or before it when sync_samples is
// given) to the last sample that begins before the end. decode_times holds each sample's decode
// time (first sample at 0). Nothing when the track has no sample or the sync list is empty.
std::optional<SampleSpan> sample_range(const std::vector<std::uint64_t>& decode_times,
                                       const std::vector<std::size_t>* sync_samples, std::uint64_t start_ticks,
                                       std::uint64_t end_ticks);

// Writes the stretch [start, end] (seconds of the source's timeline) of source into target. The
// clip begins at the last key frame at or before start and ends with the last picture that begins
// before end. Returns the clip's length in seconds, or an error text; a failed cut leaves no
// target file behind.
std::variant<double, std::string> cut_clip(const std::filesystem::path& source, const std::filesystem::path& target,
                                           double start, double end);

// Whether a failure text of cut_clip tells of the clip's writing (a full disk, a folder that
// refuses the file), which may pass, rather than of a source that does not hold the stretch.
bool writing_failure(std::string_view failure);

}  // namespace halvo::record::clips
