#pragma once
// A thread beside a stop that ends with its owner: as the owner's last member it is destroyed
// first, so its thread never sees the owner's other members gone.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/signal_stack.hpp"

namespace halvo::sidecar {

class SideThread {
public:
    SideThread() = default;
    ~SideThread() {
        {
            std::lock_guard lock(mutex);
            done_ = true;
        }
        wake();
        if (thread_.joinable()) thread_.join();
    }
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    // Without a thread the stop still ends; only what the thread would do is not done.
    template <typename Body>
    void start(Body body) {
        try {
            thread_ = common::start_thread(std::move(body));
        } catch (const std::system_error&) {
        }
    }
    // Waits with `lock` on `mutex` held until `until` (read anew at each wake) or the owner's end;
    // true at the owner's end.
    bool wait_until(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point& until) {
        while (!done_ && std::chrono::steady_clock::now() < until) wake_.wait_until(lock, until);
        return done_;
    }
    void wake() { wake_.notify_all(); }

    std::mutex mutex;

private:
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace halvo::sidecar
