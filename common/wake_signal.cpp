/*
 * Puts a thread to sleep until another calls notify, over two channels kept in step: a flag with a
 * condition variable, and an eventfd that poll can watch beside other descriptors. notify sets
 * both under the mutex, and take, called with the mutex held, clears both. Notifications that pile
 * up before a wait therefore count as one.
 */
#include "common/wake_signal.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace halvo::common {

namespace {
constexpr std::size_t kMostWatched = 4;  // descriptors of the caller's own, beside the signal's
}

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::notify() {
    {
        std::lock_guard lock(mutex_);
        // Writes only when pending_ turns true: three notifications in a row leave the count at 1.
        if (!pending_ && fd_ >= 0) {
            const std::uint64_t one = 1;
            // Cannot fail short of an overflow of the count, which one write per notification never reaches.
            (void)!::write(fd_, &one, sizeof one);
        }
        pending_ = true;
    }
    changed_.notify_all();
}

bool WakeSignal::take() {
    if (!pending_) return false;
    if (fd_ >= 0) {
        std::uint64_t count = 0;
        (void)!::read(fd_, &count, sizeof count);
    }
    pending_ = false;
    return true;
}

bool WakeSignal::wait_for(std::chrono::milliseconds limit, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, stop, limit, [this] { return pending_; });
    return take();
}

bool WakeSignal::wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [this] { return pending_; });
    return take();
}

bool WakeSignal::wait_for_readable(int fd, std::stop_token stop) {
    if (fd_ < 0) {
        std::lock_guard lock(mutex_);
        return take();
    }
    return wait_for_readable(std::span(&fd, 1), std::chrono::milliseconds::max(), std::move(stop));
}

bool WakeSignal::wait_for_readable(std::span<const int> fds, std::chrono::milliseconds limit, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (take()) return true;
    }
    if (stop.stop_requested()) return false;
    // Turns a stop request into a notification, which poll can see through fd_. The callback may
    // run inside this constructor and locks mutex_, so the mutex must be free here.
    std::stop_callback on_stop(stop, [this] { notify(); });
    std::array<pollfd, kMostWatched + 1> watched{};
    std::size_t count = 0;
    if (fd_ >= 0) watched[count++] = {fd_, POLLIN, 0};
    for (const int fd : fds.first(std::min(fds.size(), kMostWatched))) {
        if (fd >= 0) watched[count++] = {fd, POLLIN, 0};
    }
    // A negative limit becomes 0, as poll would take it for endless; milliseconds::max() becomes
    // 2147483647, about 24.8 days.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT32_MAX);
    // An interruption or a failure ends the wait early: the caller looks and waits again.
    (void)::poll(watched.data(), count, static_cast<int>(ms));
    // Released before on_stop is destroyed: that destructor waits for a running callback, which
    // needs mutex_.
    std::lock_guard lock(mutex_);
    return take();
}

}  // namespace halvo::common
