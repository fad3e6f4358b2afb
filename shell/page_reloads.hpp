#pragma once
// When a page whose web process ended is loaded again. At once while the ends are spread out: a
// tray program lives for days and must come back from each of its rare ends. Paced while they come
// back to back, so that a page that brings its process down at each load does not do so without
// pause; it is still loaded again once the pace allows, never left blank for good.
#include <chrono>
#include <deque>

namespace halvo::shell {

class ReloadPacing {
public:
    using Clock = std::chrono::steady_clock;
    // At most this many loads again within any span of kSpan.
    static constexpr int kMostReloads = 3;
    static constexpr std::chrono::seconds kSpan{60};

    // The web process ended at `now`: how long to wait before loading the page again (zero: at
    // once). The load is counted at the time returned.
    Clock::duration after_end(Clock::time_point now);

private:
    std::deque<Clock::time_point> reloads_;  // the last kMostReloads, oldest first
};

}  // namespace halvo::shell
