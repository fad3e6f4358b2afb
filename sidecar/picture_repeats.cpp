#include "sidecar/picture_repeats.hpp"

#include <obs.h>

namespace halvo::sidecar {

namespace {

// Longer than any replay buffer stays behind, however late libobs carries its save out.
constexpr std::uint64_t kKeptNs = 600'000'000'000;

}  // namespace

void PictureRepeats::frame(std::uint64_t at, const void* picture) {
    std::lock_guard lock(mutex_);
    if (picture == picture_ && picture_) {
        last_ = at;
        return;
    }
    if (picture_ && at - since_ > kShortestNs) done_.emplace_back(since_, at);
    while (!done_.empty() && at - done_.front().second > kKeptNs) done_.pop_front();
    picture_ = picture;
    since_ = last_ = at;
}

std::vector<PictureRepeats::Stretch> PictureRepeats::between(std::uint64_t from, std::uint64_t to) const {
    std::lock_guard lock(mutex_);
    std::vector<Stretch> out;
    for (const auto& stretch : done_)
        if (stretch.second >= from && stretch.first <= to) out.push_back(stretch);
    // The picture still shown: repeated up to its latest frame, or to the end asked for.
    if (picture_ && since_ <= to && last_ >= from) {
        const auto end = std::min(to, last_);
        if (end > since_ && end - since_ > kShortestNs) out.emplace_back(since_, end);
    }
    return out;
}

void PictureRepeats::clear() {
    std::lock_guard lock(mutex_);
    done_.clear();
    picture_ = nullptr;
    since_ = last_ = 0;
}

PictureRepeats& picture_repeats() {
    static PictureRepeats repeats;
    return repeats;
}

void picture_repeat_callback(void*, video_data* frame) {
    // On libobs's video thread: nothing may escape.
    try {
        if (frame) picture_repeats().frame(frame->timestamp, frame->data[0]);
    } catch (...) {
    }
}

}  // namespace halvo::sidecar
