#pragma once
// Black-picture detection: about twice a second the recorded picture's luma plane is sampled on a
// fixed grid; a run of dark frames makes the recording move to its next capture candidate.
#include <cstdint>
#include <optional>

struct video_data;

namespace halvo::sidecar {

struct BlackStats {
    std::uint64_t examined = 0;
    std::uint64_t dark = 0;
    std::uint64_t consecutive = 0;
    double brightness_sum = 0.0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Dark frames in a row that make the picture count as black.
inline constexpr std::uint64_t kDarkRunForFallback = 6;

void begin_black_stats(std::uint32_t width, std::uint32_t height);
void reset_dark_run();
BlackStats black_stats_snapshot();

// The sampler skips frames itself: libobs 29.0 has no frame-rate divisor for raw callbacks.
void set_sampler_divisor(std::uint32_t divisor);
void set_sampler_masked(bool masked);

// Mean and spread of the 36 x 64 sample grid of a luma plane; none when the plane cannot be read.
struct LumaSample {
    double mean = 0.0;
    int spread = 0;
};
std::optional<LumaSample> sample_luma(const std::uint8_t* plane, std::uint32_t linesize, std::uint32_t width,
                                      std::uint32_t height);
bool is_dark(const LumaSample& sample);

// Counts one analysed frame into the stats (the sampler's step after sampling).
void count_frame(const LumaSample& sample);

// The raw-video callback registered with libobs for the recording.
void raw_frame_callback(void* param, video_data* frame);

// Derived statistics values.
double dark_seconds(const BlackStats& stats);
double mean_brightness(const BlackStats& stats);

}  // namespace halvo::sidecar
