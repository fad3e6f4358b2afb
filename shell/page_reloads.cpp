#include "shell/page_reloads.hpp"

#include <algorithm>

namespace halvo::shell {

ReloadPacing::Clock::duration ReloadPacing::after_end(Clock::time_point now) {
    Clock::time_point at = now;
    // The new load may come no sooner than a span after the load kMostReloads back.
    if (reloads_.size() == kMostReloads) at = std::max(now, reloads_.front() + kSpan);
    reloads_.push_back(at);
    if (reloads_.size() > kMostReloads) reloads_.pop_front();
    return at - now;
}

}  // namespace halvo::shell
