#include "sidecar/replay_saves.hpp"

namespace halvo::sidecar {

bool ReplaySaveLine::request(Clock::time_point now) {
    ++received_;
    return in_libobs_ == 0 || overdue(now);
}

void ReplaySaveLine::asked(Clock::time_point now) {
    in_libobs_ = received_;
    asked_at_ = now;
}

void ReplaySaveLine::refused() { in_libobs_ = 0; }

std::optional<ReplaySaveLine::Answer> ReplaySaveLine::saved() {
    if (in_libobs_ == 0) return std::nullopt;
    Answer answer{in_libobs_, asked_at_, received_ > in_libobs_};
    in_libobs_ = 0;
    return answer;
}

bool ReplaySaveLine::overdue(Clock::time_point now) const {
    return in_libobs_ != 0 && received_ > in_libobs_ && now - asked_at_ >= kOverdue;
}

}  // namespace halvo::sidecar
