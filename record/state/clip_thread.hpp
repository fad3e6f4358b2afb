#pragma once
// The end of a clip thread, as the recorder and a later clip thread see it. The thread itself runs
// detached; a clip that replaces another waits for the end of the thread that made it.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

namespace halvo::record::state {

class ThreadEnd {
public:
    ThreadEnd() : state_(std::make_shared<State>()) {}
    // Called once by the thread when its work is over.
    void signal() const;
    void wait() const;
    bool ended() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
    };
    std::shared_ptr<State> state_;
};

// The last clip handed to a clip thread: its final path, and that thread.
struct ClipInMaking {
    std::filesystem::path path;
    ThreadEnd thread;
};

}  // namespace halvo::record::state
