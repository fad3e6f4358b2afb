#pragma once
// The bound on libobs's muxer during a stop. A muxer that hangs (its process stopped, or stuck in
// a write) holds libobs for good: the output never reports its stop, and the forced stop and the
// release then wait for the muxer's end, while libobs still draws pictures. Once a forced stop has
// had its time (or the longest orderly stop has passed), every process libobs started is ended;
// libobs then sees its pipe broken and lets go. What the muxer wrote stays in the file.
// A muxer may also hang at its very end, once libobs has given it all its data and waits for it:
// the installed one sometimes loses the wake-up between its two threads there and waits for good.
// One that then does nothing for a while is ended without waiting for the bound; the file lacks
// only what it had still to write.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sidecar/muxer_stall.hpp"
#include "sidecar/side_thread.hpp"

namespace halvo::sidecar {

class MuxerWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Bounds {
        Clock::duration longest;  // from the stop asked: the longest the outputs may take, forced or not
        Clock::duration grace;    // from an output forced: how long its muxer may take to end
        // How long a muxer given all its data may do nothing before it is hung at its end.
        Clock::duration still_at_end = kMuxerStill;
    };
    // `tell` says on standard error which processes were ended, as soon as they are.
    // `beside`: whether a thread watches while the stop runs; without one (or when the system
    // gives none) only settle() keeps the bound, once the stop returned.
    MuxerWatch(Clock::time_point stop_asked, Bounds bounds, std::function<void(const std::string&)> tell,
               bool beside = true);

    // An output was forced: its muxer has its grace from now.
    void forced();
    // Once the stop returned. libobs may let go of a forced output without waiting for its muxer,
    // which then still runs, hung: it has the rest of its grace to end, and is ended past it. A
    // watch already ending processes is waited for, and one that has not begun will not begin.
    // Returns the text that names the processes ended, when any had to be.
    std::optional<std::string> settle();

private:
    enum class State { watching, ending, settled };
    void run();
    // With `lock` held and the state `watching`: ends every process under this one.
    void end_processes(std::unique_lock<std::mutex>& lock);
    // With `lock` held and the state `watching`: ends the muxer hung at its end, if one is.
    void end_hung_at_end(std::unique_lock<std::mutex>& lock, MuxerStall& at_end);
    // With `lock` held and the state `watching`: runs `end` without the lock (it returns the
    // names of the processes it ended), tells them in `words`, and leaves the state `then`.
    void ending(std::unique_lock<std::mutex>& lock, const char* words, State then,
                const std::function<std::vector<std::string>()>& end);

    Clock::time_point stop_asked_;
    Clock::duration grace_;
    Clock::duration still_at_end_;
    std::function<void(const std::string&)> tell_;
    std::condition_variable settled_;
    Clock::time_point deadline_;       // guarded by the side thread's mutex
    State state_ = State::watching;    // the same
    bool forced_ = false;              // the same
    std::optional<std::string> ended_; // the same
    SideThread side_;
};

}  // namespace halvo::sidecar
