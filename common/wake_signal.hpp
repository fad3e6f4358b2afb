#pragma once
// Lets a thread with nothing to do sleep until another thread has something for it (or until a
// time has passed), instead of waking often to look.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

namespace halvo::common {

class WakeSignal {
public:
    // Wakes the waiting thread; a thread not waiting yet does not wait at its next wait.
    void notify() {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        changed_.notify_all();
    }

    // Waits until notified, `limit` has passed or `stop` is requested; whether it was notified.
    // The notification is taken: the next wait waits again.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> limit, std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, stop, limit, [this] { return pending_; });
        return std::exchange(pending_, false);
    }

    // Waits until notified or `stop` is requested, however long that takes.
    bool wait(std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [this] { return pending_; });
        return std::exchange(pending_, false);
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool pending_ = false;
};

}  // namespace halvo::common
