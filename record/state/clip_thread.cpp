/*
 * A one-way latch: the flag is set under the mutex and never cleared, so a wait begun after the
 * signal returns at once.
 */
#include "record/state/clip_thread.hpp"

namespace halvo::record::state {

void ThreadEnd::signal() const {
    std::lock_guard lock(state_->mutex);
    state_->ended = true;
    state_->changed.notify_all();
}

void ThreadEnd::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->ended; });
}

bool ThreadEnd::ended() const {
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

}  // namespace halvo::record::state
