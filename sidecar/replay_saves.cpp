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

std::optional<ReplaySaveLine::Answer> ReplaySaveLine::saved(std::string_view path) {
    const auto late = [&](std::vector<Abandoned>::iterator it) {
        Answer answer{it->number, it->asked, false, true, it->writer_ended};
        abandoned_.erase(it);
        return answer;
    };
    std::optional<Answer> answer;
    auto named = std::find_if(abandoned_.begin(), abandoned_.end(),
                              [&](const Abandoned& a) { return !path.empty() && a.path == path; });
    auto unbegun = std::find_if(abandoned_.begin(), abandoned_.end(), [](const Abandoned& a) { return a.path.empty(); });
    if (named != abandoned_.end()) {
        answer = late(named);
    } else if (in_libobs_ != 0) {
        answer = Answer{in_libobs_, asked_at_, received_ > in_libobs_};
        in_libobs_ = 0;
    } else if (unbegun != abandoned_.end()) {
        answer = late(unbegun);
    }
    if (!path.empty()) last_path_ = std::string(path);
    return answer;
}

std::optional<ReplaySaveLine::GivenUp> ReplaySaveLine::give_up_overdue(Clock::time_point now, std::string_view writing) {
    if (!overdue(now)) return std::nullopt;
    // A file already answered, or one still written for an earlier save given up (libobs writes
    // one at a time), is not this save's.
    const bool begun = !writing.empty() && writing != last_path_ &&
                       std::none_of(abandoned_.begin(), abandoned_.end(), [&](const Abandoned& a) { return a.path == writing; });
    const std::string file = begun ? std::string(writing) : std::string();
    abandoned_.push_back(Abandoned{in_libobs_, asked_at_, file});
    if (abandoned_.size() > kAbandonedKept) abandoned_.erase(abandoned_.begin());
    GivenUp given_up{in_libobs_, now - asked_at_, received_ > in_libobs_, file};
    in_libobs_ = 0;
    return given_up;
}

void ReplaySaveLine::writer_ended(std::string_view writing) {
    for (auto& a : abandoned_)
        if (!writing.empty() && a.path == writing) a.writer_ended = true;
}

}  // namespace halvo::sidecar
