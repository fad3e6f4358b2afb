#pragma once
// Pool of worker threads running queued tasks; the command tasks and the League watcher share it.
// Tasks may block for a long time (network, dialogs, the watcher's endless loop), so a task never
// waits for a busy pool: a worker is added whenever none is idle, up to a high bound.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace halvo::shell {

class ThreadPool {
public:
    explicit ThreadPool(unsigned initial_workers = 4, unsigned max_workers = 64);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> task);
    unsigned workers() const;
    // Workers waiting for a task: one that has just run a task counts once it is back waiting.
    unsigned idle_workers() const;

private:
    void add_worker();  // with mutex_ held
    void work();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    unsigned idle_ = 0;
    unsigned max_workers_;
    std::vector<std::thread> threads_;
};

}  // namespace halvo::shell
