/*
 * Counts the marks each session holds in a map guarded by a mutex. A session stays in the map only
 * while its count is above zero, so being found there is what busy means. BusyGame ties one mark
 * to an object's lifetime, and a separate match on names tells which videos a session covers.
 */
#include "record/state/library_busy.hpp"

#include <utility>

namespace halvo::record::state {

namespace {
// A clip is named after its recording: "<session>_clipNN".
constexpr std::string_view kClipInfix = "_clip";
}  // namespace

void BusyGames::mark(std::string_view session) {
    std::lock_guard lock(mutex_);
    auto it = marks_.find(session);
    if (it == marks_.end()) it = marks_.emplace(std::string(session), 0u).first;
    ++it->second;
}

void BusyGames::release(std::string_view session) {
    std::lock_guard lock(mutex_);
    const auto it = marks_.find(session);
    if (it == marks_.end()) return;
    if (--it->second == 0) marks_.erase(it);
}

bool BusyGames::busy(std::string_view session) const {
    std::lock_guard lock(mutex_);
    return marks_.find(session) != marks_.end();
}

std::vector<std::string> BusyGames::sessions() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(marks_.size());
    for (const auto& [session, count] : marks_) out.push_back(session);
    return out;
}

BusyGame::BusyGame(BusyGames& games, std::string session) : games_(&games), session_(std::move(session)) {
    games_->mark(session_);
}

// The moved-from object is left with a null pointer, so its destructor releases nothing and the
// mark is released once.
BusyGame::BusyGame(BusyGame&& other) noexcept
    : games_(std::exchange(other.games_, nullptr)), session_(std::move(other.session_)) {}

BusyGame::~BusyGame() {
    if (games_) games_->release(session_);
}

bool belongs_to_game(std::string_view video_id, std::string_view video_session, std::string_view session) {
    // Without this, an empty session would match every video whose own session is empty.
    if (session.empty()) return false;
    if (video_id == session || video_session == session) return true;
    // For session "g1", "g1_clip01" matches, but "g1_clip" does not: its 7 characters are not more
    // than 2 + 5.
    return video_id.size() > session.size() + kClipInfix.size() && video_id.starts_with(session) &&
           video_id.substr(session.size(), kClipInfix.size()) == kClipInfix;
}

}  // namespace halvo::record::state
