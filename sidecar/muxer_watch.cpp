/*
 * Ends the processes under this one that keep a stop from finishing. An optional side thread looks
 * at them until the deadline, settle() takes over once the stop has returned, and both go through
 * ending(), which drops the mutex while processes are killed. The state, guarded by that mutex,
 * lets only one of them do so at a time, and settle() is woken when it is done.
 */
#include "sidecar/muxer_watch.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "sidecar/child_processes.hpp"

namespace halvo::sidecar {

namespace {

constexpr const char* kMuxerEnded = "muxer de libobs bloqué ({}) : arrêté de force {} s après la demande d’arrêt";
constexpr const char* kMuxerEndedAtEnd =
    "muxer de libobs figé après ses dernières données ({}) : arrêté {} s après la demande d’arrêt";
// How often settle() looks whether a forced output's muxer ended by itself.
constexpr auto kLookEvery = std::chrono::milliseconds(100);
// How often the watch looks at the muxers given all their data.
constexpr auto kLookAtEndEvery = std::chrono::milliseconds(500);

// Serves as the identity of a set of muxers: pids 41 and 57 give "41,57,", so a process that comes
// or goes restarts the stall count, and no process gives the empty text that look() takes as none
// running.
std::string pids_of(const std::vector<ChildProcess>& processes) {
    std::string out;
    for (const auto& p : processes) out += std::to_string(p.pid) + ",";
    return out;
}

}  // namespace

MuxerWatch::MuxerWatch(Clock::time_point stop_asked, Bounds bounds, std::function<void(const std::string&)> tell,
                       bool beside)
    : stop_asked_(stop_asked),
      grace_(bounds.grace),
      still_at_end_(bounds.still_at_end),
      tell_(std::move(tell)),
      deadline_(stop_asked + bounds.longest) {
    if (beside) side_.start([this] { run(); });
}

void MuxerWatch::forced() {
    {
        std::lock_guard lock(side_.mutex);
        // Forcing only brings the deadline nearer. With a longest of 60 s and a grace of 10 s, an
        // output forced at 20 s moves it to 30 s, and one forced at 55 s leaves it at 60 s.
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
            // Processes are being ended: what was ended is known once they are.
            settled_.wait(lock, [this] { return state_ != State::ending; });
            break;
        case State::watching:
            // Decided under the lock, so the thread cannot begin ending processes meanwhile.
            if (!forced_ || running_descendants().empty()) {
                state_ = State::settled;
                return ended_;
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
    MuxerStall at_end(still_at_end_);
    for (;;) {
        const auto look = std::min(deadline_, Clock::now() + kLookAtEndEvery);
        // settle() may have decided while this thread waited; the thread then leaves without
        // ending anything.
        if (side_.wait_until(lock, look) || state_ != State::watching) return;
        if (Clock::now() >= deadline_) break;
        end_hung_at_end(lock, at_end);
    }
    end_processes(lock);
}

void MuxerWatch::end_hung_at_end(std::unique_lock<std::mutex>& lock, MuxerStall& at_end) {
    ending(lock, kMuxerEndedAtEnd, State::watching, [&] {
        const auto given_all = descendants_given_all_input();
        std::optional<MuxerWork> work;
        if (!given_all.empty()) {
            const auto done = work_of(given_all);
            // The file size stays 0 here, so only processor time and bytes read or written count
            // as progress.
            work = MuxerWork{done.cpu_ticks, done.io_bytes, 0};
        }
        if (!at_end.look(pids_of(given_all), work, Clock::now())) return std::vector<std::string>{};
        // Forgets this set before it is killed, so that a later look starts a fresh count.
        at_end.look({}, std::nullopt, Clock::now());
        return kill_processes(given_all);
    });
}

void MuxerWatch::end_processes(std::unique_lock<std::mutex>& lock) {
    ending(lock, kMuxerEnded, State::settled, [] { return kill_descendants(); });
}

void MuxerWatch::ending(std::unique_lock<std::mutex>& lock, const char* words, State then,
                        const std::function<std::vector<std::string>()>& end) {
    state_ = State::ending;
    lock.unlock();
    std::optional<std::string> text;
    // Whatever happens in the telling, the stop learns what was ended.
    try {
        const auto names = end();
        if (!names.empty()) {
            const auto after = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - stop_asked_);
            // Set before tell_ runs, so a throw there does not lose it. The seconds are rounded
            // down: 12.9 s is told as 12.
            text = fmt::format(fmt::runtime(words), fmt::join(names, ", "), after.count());
            tell_(*text);
        }
    } catch (...) {
    }
    lock.lock();
    // A round that ended nothing keeps the text of an earlier one.
    if (text) ended_ = std::move(text);
    state_ = then;
    settled_.notify_all();
}

}  // namespace halvo::sidecar
