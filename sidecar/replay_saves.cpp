#include "sidecar/replay_saves.hpp"

#include <algorithm>

namespace halvo::sidecar {

bool ReplaySaveLine::request() {
    ++received_;
    return in_libobs_ == 0;
}

void ReplaySaveLine::asked(Clock::time_point now) {
    in_libobs_ = received_;
    asked_at_ = now;
    // A save libobs had not begun writing when it was given up is folded into this one.
    std::erase_if(abandoned_, [](const Abandoned& a) { return a.path.empty(); });
}

void ReplaySaveLine::refused() { in_libobs_ = 0; }

std::optional<ReplaySaveLine::Answer> ReplaySaveLine::saved(std::string_view path, bool stopped_buffer) {
    const auto late = [&](std::vector<Abandoned>::iterator it) {
        Answer answer{it->number, it->asked, false, true};
        abandoned_.erase(it);
        return answer;
    };
    std::optional<Answer> answer;
    auto named = std::find_if(abandoned_.begin(), abandoned_.end(),
                              [&](const Abandoned& a) { return !path.empty() && a.path == path; });
    auto unbegun = std::find_if(abandoned_.begin(), abandoned_.end(), [](const Abandoned& a) { return a.path.empty(); });
    if (named != abandoned_.end()) {
        answer = late(named);
    } else if (stopped_buffer) {
        if (lost_) answer = Answer{lost_->number, lost_->asked, false, true};
        lost_.reset();
    } else if (in_libobs_ != 0) {
        answer = Answer{in_libobs_, asked_at_, received_ > in_libobs_};
        in_libobs_ = 0;
    } else if (unbegun != abandoned_.end()) {
        answer = late(unbegun);
    }
    if (!path.empty()) last_path_ = std::string(path);
    if (const auto ended = std::find(ended_writers_.begin(), ended_writers_.end(), path);
        !path.empty() && ended != ended_writers_.end()) {
        ended_writers_.erase(ended);
        if (answer) answer->writer_ended = true;
    }
    return answer;
}

bool ReplaySaveLine::begun(std::string_view writing) const {
    // A file already answered, or one still written for an earlier save given up (libobs writes
    // one at a time), is not this save's.
    return !writing.empty() && writing != last_path_ &&
           std::none_of(abandoned_.begin(), abandoned_.end(), [&](const Abandoned& a) { return a.path == writing; });
}

void ReplaySaveLine::give_up(Clock::time_point asked, std::string file) {
    abandoned_.push_back(Abandoned{in_libobs_, asked, std::move(file)});
    if (abandoned_.size() > kAbandonedKept) abandoned_.erase(abandoned_.begin());
    in_libobs_ = 0;
}

std::optional<ReplaySaveLine::GivenUp> ReplaySaveLine::give_up_overdue(Clock::time_point now, std::string_view writing) {
    if (!overdue(now)) return std::nullopt;
    const std::string file = begun(writing) ? std::string(writing) : std::string();
    GivenUp given_up{in_libobs_, now - asked_at_, received_ > in_libobs_, file};
    give_up(asked_at_, file);
    return given_up;
}

void ReplaySaveLine::writer_ended(std::string_view writing) {
    if (writing.empty()) return;
    ended_writers_.emplace_back(writing);
    if (ended_writers_.size() > kAbandonedKept) ended_writers_.erase(ended_writers_.begin());
}

std::optional<std::uint64_t> ReplaySaveLine::buffer_lost(std::string_view writing) {
    if (in_libobs_ == 0) return std::nullopt;
    const std::uint64_t last = received_;
    if (begun(writing)) {
        // Its file may still come, and answers it alone; the ones waiting behind it are lost.
        const std::uint64_t writing_for = in_libobs_;
        give_up(asked_at_, std::string(writing));
        if (last == writing_for) return std::nullopt;
        // Numbers up to `last` answer every save not answered yet but those given up.
        return last;
    }
    lost_ = Abandoned{in_libobs_, asked_at_, {}};
    in_libobs_ = 0;
    // Saves given up before libobs began their file were folded into the save just lost.
    std::erase_if(abandoned_, [](const Abandoned& a) { return a.path.empty(); });
    return last;
}

}  // namespace halvo::sidecar
