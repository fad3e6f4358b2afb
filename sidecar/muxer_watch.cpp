#include "sidecar/muxer_watch.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "sidecar/child_processes.hpp"

namespace halvo::sidecar {

namespace {

constexpr const char* kMuxerEnded = "muxer de libobs bloqué ({}) : arrêté de force {} s après la demande d’arrêt";
// How often settle() looks whether a forced output's muxer ended by itself.
constexpr auto kLookEvery = std::chrono::milliseconds(100);

}  // namespace

MuxerWatch::MuxerWatch(Clock::time_point stop_asked, Bounds bounds, std::function<void(const std::string&)> tell,
                       bool beside)
    : stop_asked_(stop_asked), grace_(bounds.grace), tell_(std::move(tell)), deadline_(stop_asked + bounds.longest) {
    if (beside) side_.start([this] { run(); });
}

void MuxerWatch::forced() {
    {
        std::lock_guard lock(side_.mutex);
        deadline_ = std::min(deadline_, Clock::now() + grace_);
        forced_ = true;
    }
    side_.wake();
}

std::optional<std::string> MuxerWatch::settle() {
    std::unique_lock lock(side_.mutex);
    for (;;) {
        switch (state_) {
        case State::settled:
            return ended_;
        case State::ending:
            // The processes are being ended: what was ended is known once they are.
            settled_.wait(lock, [this] { return state_ == State::settled; });
            return ended_;
        case State::watching:
            // Decided under the lock, so the thread cannot begin ending processes meanwhile.
            if (!forced_ || running_descendants().empty()) {
                state_ = State::settled;
                return std::nullopt;
            }
            // Past the deadline, whether the thread is late or was never started.
            if (Clock::now() >= deadline_) {
                end_processes(lock);
                return ended_;
            }
            settled_.wait_until(lock, std::min(deadline_, Clock::now() + kLookEvery));
            break;
        }
    }
}

void MuxerWatch::run() {
    std::unique_lock lock(side_.mutex);
    if (side_.wait_until(lock, deadline_) || state_ != State::watching) return;
    end_processes(lock);
}

void MuxerWatch::end_processes(std::unique_lock<std::mutex>& lock) {
    state_ = State::ending;
    lock.unlock();
    std::optional<std::string> text;
    // Whatever happens in the telling, the stop learns what was ended.
    try {
        const auto names = kill_descendants();
        if (!names.empty()) {
            const auto after = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - stop_asked_);
            text = fmt::format(fmt::runtime(kMuxerEnded), fmt::join(names, ", "), after.count());
            tell_(*text);
        }
    } catch (...) {
    }
    lock.lock();
    ended_ = std::move(text);
    state_ = State::settled;
    settled_.notify_all();
}

}  // namespace halvo::sidecar
