#include "record/clips/replay_pictures.hpp"

#include <cmath>

namespace halvo::record::clips {

using namespace state;

std::vector<PictureRepeat> picture_repeats(const common::json& saved) {
    std::vector<PictureRepeat> out;
    if (!saved.is_object()) return out;
    const auto it = saved.find("repeats");
    if (it == saved.end() || !it->is_array()) return out;
    for (const auto& entry : *it) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number() || !entry[1].is_number()) continue;
        const double from = entry[0].get<double>();
        const double to = entry[1].get<double>();
        if (!std::isfinite(from) || !std::isfinite(to) || to <= from) continue;
        out.push_back(PictureRepeat{from, to});
    }
    return out;
}

std::optional<ClipStart> fresh_clip_start(const ClipWindow& window, const std::vector<PictureRepeat>& repeats) {
    ClipStart start{window.start, window.start};
    // The cut may open on any frame of [start - spacing, start]: one inside a stretch that began
    // more than the slack before the start shows too old a moment.
    std::optional<double> stale_until;
    for (const auto& r : repeats) {
        const bool opens = r.to > window.start - kKeyFrameSpacing && r.from <= window.start;
        if (opens && r.from < window.start - kFirstPictureSlack && (!stale_until || r.to > *stale_until))
            stale_until = r.to;
    }
    if (!stale_until) return start;
    // From the first new picture on, every frame shows its own moment or a later one.
    start.described = *stale_until;
    start.cut = *stale_until + kKeyFrameSpacing;
    if (window.end - start.described < kMinClipLength) return std::nullopt;
    return start;
}

}  // namespace halvo::record::clips
