/*
 * Runs posted tasks on threads that share one queue and one mutex, growing the pool while fewer
 * workers are idle than tasks are queued, up to the bound.
 */
#include "shell/thread_pool.hpp"

#include <algorithm>

#include "common/signal_stack.hpp"

namespace halvo::shell {

ThreadPool::ThreadPool(unsigned initial_workers, unsigned max_workers)
    : max_workers_(std::max(1u, max_workers)) {
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < std::min(std::max(1u, initial_workers), max_workers_); ++i) add_worker();
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void ThreadPool::add_worker() {
    // Counted as idle before the thread has even started, so that the next post does not add a
    // worker for the same task.
    ++idle_;
    threads_.push_back(common::start_thread([this] { work(); }));
}

void ThreadPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // Every queued task needs an idle worker of its own, or it would wait behind a slow one.
        if (idle_ < queue_.size() && threads_.size() < max_workers_) add_worker();
    }
    wake_.notify_one();
}

unsigned ThreadPool::workers() const {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(threads_.size());
}

unsigned ThreadPool::idle_workers() const {
    std::lock_guard lock(mutex_);
    return idle_;
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Empty here means the pool is stopping; tasks still queued at that point are run first,
        // and the destructor's join waits for them.
        if (queue_.empty()) return;
        auto task = std::move(queue_.front());
        queue_.pop_front();
        --idle_;
        lock.unlock();
        task();
        lock.lock();
        ++idle_;
    }
}

}  // namespace halvo::shell
