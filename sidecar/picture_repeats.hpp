#pragma once
// Where libobs handed the encoders one picture again and again. A picture drawn late, or an
// encoder that falls behind, has libobs repeat the last picture it kept for every frame it
// missed: a replay file then holds stretches of one old picture, timed as if each frame were
// new, and a clip cut at a moment inside one starts on a picture seconds older. Watched on
// libobs's video thread (a raw frame callback sees every frame it hands the encoders, repeats
// included, a repeat with the same picture memory), read when a replay file is saved.
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

struct video_data;

namespace halvo::sidecar {

class PictureRepeats {
public:
    // Shorter repeats cannot make a clip's first picture more than a second and a half older
    // than the moment it is cut at (cuts start at a key frame up to a second before it).
    static constexpr std::uint64_t kShortestNs = 500'000'000;

    using Stretch = std::pair<std::uint64_t, std::uint64_t>;  // [from, to) on the monotonic clock, ns

    // A frame handed to the encoders at `at` (its time on libobs's clock), showing `picture`.
    void frame(std::uint64_t at, const void* picture);
    // The stretches longer than kShortestNs that overlap [from, to], the one still going cut at to.
    std::vector<Stretch> between(std::uint64_t from, std::uint64_t to) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<Stretch> done_;
    const void* picture_ = nullptr;
    std::uint64_t since_ = 0;  // the first frame of the current picture
    std::uint64_t last_ = 0;   // its latest frame
};

// The repeats of the recording in progress, and the raw frame callback that watches them.
PictureRepeats& picture_repeats();
void picture_repeat_callback(void* param, video_data* frame);

}  // namespace halvo::sidecar
