#pragma once
// The games whose files are still being worked on. A recording's session (its identifier) is busy
// from the recording's start until its finishing work is done: highlight clips still being cut, a
// whole-game file still being trimmed and described. While a game is busy the library keeps its
// summary and never prunes its files (their sizes still count towards the limit).
//
// Several parties hold the same game at once (the recorder, each clip thread, the finishing
// thread): each mark has its own release, and the game stays busy until the last one.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::record::state {

class BusyGames {
public:
    void mark(std::string_view session);
    // Releasing a game that holds no mark does nothing.
    void release(std::string_view session);
    bool busy(std::string_view session) const;
    // The busy sessions, sorted.
    std::vector<std::string> sessions() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, unsigned, std::less<>> marks_;
};

// Holds one mark on a game for as long as it lives, so that a thread that ends early (a failed
// cut, an exception) still releases its game.
class BusyGame {
public:
    BusyGame(BusyGames& games, std::string session);
    BusyGame(BusyGame&& other) noexcept;
    BusyGame(const BusyGame&) = delete;
    BusyGame& operator=(const BusyGame&) = delete;
    BusyGame& operator=(BusyGame&&) = delete;
    ~BusyGame();

private:
    BusyGames* games_;
    std::string session_;
};

// True when a library video belongs to the game `session`: the game's whole file, one of its
// clips, or any video whose description names the session.
bool belongs_to_game(std::string_view video_id, std::string_view video_session, std::string_view session);

}  // namespace halvo::record::state
