/*
 * Judges whether a video picture is black from a grid of luma samples and keeps running counts.
 * The callback thins the frames by the divisor, samples the luma plane and counts the result into
 * shared stats, which are copied out under the lock. The picture size must be set by beginning the
 * stats first; until then it is zero and nothing is counted.
 */
#include "sidecar/black_detector.hpp"

#include <obs.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace halvo::sidecar {

namespace {
constexpr int kRows = 36;
constexpr int kColumns = 64;
// Limited-range black is 16; a picture below 22 with almost no spread is a black capture.
constexpr double kDarkMean = 22.0;
constexpr int kDarkSpread = 7;

std::mutex g_lock;
BlackStats g_stats;
std::atomic<bool> g_masked{false};
std::atomic<std::uint32_t> g_divisor{1};
std::atomic<std::uint64_t> g_frame{0};
}  // namespace

void begin_black_stats(std::uint32_t width, std::uint32_t height) {
    std::lock_guard lock(g_lock);
    g_stats = BlackStats{};
    g_stats.width = width;
    g_stats.height = height;
    // Makes the next unmasked frame number 0, which is sampled whatever the divisor.
    g_frame = 0;
}

void reset_dark_run() {
    std::lock_guard lock(g_lock);
    g_stats.consecutive = 0;
}

BlackStats black_stats_snapshot() {
    std::lock_guard lock(g_lock);
    return g_stats;
}

void set_sampler_divisor(std::uint32_t divisor) { g_divisor = std::max<std::uint32_t>(divisor, 1); }
void set_sampler_masked(bool masked) { g_masked = masked; }

std::optional<LumaSample> sample_luma(const std::uint8_t* plane, std::uint32_t linesize, std::uint32_t width,
                                      std::uint32_t height) {
    if (!plane || width == 0 || height == 0 || linesize < width) return std::nullopt;
    std::uint64_t sum = 0;
    int low = 255, high = 0;
    for (int r = 0; r < kRows; ++r) {
        auto line = std::min<std::uint64_t>(std::uint64_t(r) * height / kRows, height - 1);
        const std::uint8_t* row = plane + line * linesize;
        for (int c = 0; c < kColumns; ++c) {
            auto column = std::min<std::uint64_t>(std::uint64_t(c) * width / kColumns, width - 1);
            int v = row[column];
            sum += static_cast<std::uint64_t>(v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    return LumaSample{static_cast<double>(sum) / (kRows * kColumns), high - low};
}

// A flat 21 is dark, but a mean of 18 with a spread of 8 is not.
bool is_dark(const LumaSample& s) { return s.mean < kDarkMean && s.spread <= kDarkSpread; }

void count_frame(const LumaSample& sample) {
    std::lock_guard lock(g_lock);
    ++g_stats.examined;
    g_stats.brightness_sum += sample.mean;
    if (is_dark(sample)) {
        ++g_stats.dark;
        ++g_stats.consecutive;
    } else {
        g_stats.consecutive = 0;
    }
}

void raw_frame_callback(void*, video_data* frame) {
    // Runs on libobs's video thread: no allocation, nothing may escape.
    try {
        if (!frame || g_masked.load(std::memory_order_relaxed)) return;
        // Masked frames returned above and do not advance the counter; with a divisor of 30,
        // frames 0, 30 and 60 are sampled.
        if (g_frame.fetch_add(1, std::memory_order_relaxed) % g_divisor.load(std::memory_order_relaxed) != 0) return;
        std::uint32_t width, height;
        {
            std::lock_guard lock(g_lock);
            width = g_stats.width;
            height = g_stats.height;
        }
        if (auto sample = sample_luma(frame->data[0], frame->linesize[0], width, height)) count_frame(*sample);
    } catch (...) {
    }
}

// Takes each dark sample as half a second, so 13 make 6.5; this holds only when the divisor yields
// two samples a second.
double dark_seconds(const BlackStats& stats) { return static_cast<double>(stats.dark) * 0.5; }

double mean_brightness(const BlackStats& stats) {
    if (stats.examined == 0) return 0.0;
    return std::round(stats.brightness_sum / static_cast<double>(stats.examined) * 10.0) / 10.0;
}

}  // namespace halvo::sidecar
