#pragma once
// Where a clip cut out of a replay file begins, so that its first picture shows the moment its
// description gives. libobs that falls behind hands its encoder the last picture it kept again for
// every frame it missed: over such a stretch the file shows the moment the stretch began, seconds
// old, timed as if each frame were new. The sidecar names those stretches in its `saved` answer.
#include <optional>
#include <vector>

#include "common/json.hpp"
#include "record/clips/clip_windows.hpp"

namespace halvo::record::clips {

// [from, to) on the recording's clock: the picture of `from` shown all along.
struct PictureRepeat {
    double from = 0.0;
    double to = 0.0;
    bool operator==(const PictureRepeat&) const = default;
};

// The stretches a `saved` answer names; none from a sidecar that names none. Malformed entries
// are skipped.
std::vector<PictureRepeat> picture_repeats(const common::json& saved);

struct ClipStart {
    double described = 0.0;  // where the clip's first picture is from: its description's start
    double cut = 0.0;        // where the cut is asked to begin
    bool operator==(const ClipStart&) const = default;
};

// A cut begins at the key frame up to this much before where it is asked (the sidecar's encoder
// makes one a second), and the first picture may be this much older than the description says.
inline constexpr double kKeyFrameSpacing = 1.0;
inline constexpr double kFirstPictureSlack = 1.2;

// Where the clip of window begins: at its start, unless a repeated picture older than the slack
// would open it; then from the first new picture after that stretch, cut a key frame's spacing
// later so that no older picture comes first. None when that leaves less than a clip.
std::optional<ClipStart> fresh_clip_start(const state::ClipWindow& window, const std::vector<PictureRepeat>& repeats);

}  // namespace halvo::record::clips
