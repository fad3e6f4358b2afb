#pragma once
// Lets a thread with nothing to do sleep until another thread has something for it (or until a
// time has passed, or until a file descriptor it watches has something to read), instead of
// waking often to look.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <stop_token>

namespace halvo::common {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Wakes the waiting thread; a thread not waiting yet does not wait at its next wait.
    void notify();

    // Waits until notified, `limit` has passed or `stop` is requested; whether it was notified.
    // The notification is taken: the next wait waits again.
    bool wait_for(std::chrono::milliseconds limit, std::stop_token stop = {});

    // Waits until notified or `stop` is requested, however long that takes.
    bool wait(std::stop_token stop = {});

    // The same as wait, also ending as soon as `fd` has something to read. Where the signal could
    // not get a descriptor of its own to wait on beside `fd`, it returns at once (the caller keeps
    // its own pace).
    bool wait_for_readable(int fd, std::stop_token stop = {});

    // The same beside up to four descriptors (negative ones are left out), also ending after
    // `limit`. Where the signal has no descriptor of its own, it waits for the descriptors and
    // the limit alone: a stop request is then seen when the wait ends.
    bool wait_for_readable(std::span<const int> fds, std::chrono::milliseconds limit, std::stop_token stop = {});

private:
    bool take();  // under mutex_

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool pending_ = false;
    // Holds a count exactly while pending_ is set (both change under mutex_), so that a poll can
    // wait for a notification beside another descriptor. -1 when none could be made.
    int fd_ = -1;
};

}  // namespace halvo::common
