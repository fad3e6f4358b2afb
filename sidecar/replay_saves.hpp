#pragma once
// Which `save` commands each replay file answers. libobs writes a replay file at the first packet
// past the moment it was asked, folds a save asked before that into the pending one, and keeps a
// save asked while it still writes the previous file for later: from outside, which requests a
// file answers cannot be told. So libobs is asked one save at a time; commands received meanwhile
// wait, and are asked together as soon as it answers. Each file then answers known commands,
// numbered in the order received, and ends where libobs was asked.
//
// A save libobs leaves unanswered (its muxer slow or hung, or a write that failed without a word)
// would hold every later command for good. Past what its answer needs, the replay buffer's length
// plus a margin, it is given up here, and only here, and the commands waiting are asked. Its file
// may still come later: the file its muxer was writing when it was given up is known, so a late
// file is told apart from the next one's by its path, and answers only the save given up.
//
// When libobs stops the replay buffer itself, what it held is lost: the saves it had not begun to
// write, and those waiting behind them, are answered by that loss.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::sidecar {

class ReplaySaveLine {
public:
    using Clock = std::chrono::steady_clock;

    // How long libobs may take to answer a save before it is given up.
    void set_answer_bound(Clock::duration bound) { bound_ = bound; }
    Clock::duration answer_bound() const { return bound_; }

    // A `save` command came: true when libobs is to be asked now (then call asked()).
    bool request();
    // libobs was asked at `now` for every command received so far.
    void asked(Clock::time_point now);
    // libobs refused to save: the commands it was asked for are answered by the refusal.
    void refused();
    // A `save` command refused before libobs is asked: numbered all the same, as the client
    // numbers it; returns its number. The save under way, if any, is left as it is.
    std::uint64_t refuse_one() { return ++received_; }

    struct Answer {
        std::uint64_t number = 0;     // the last command the file answers
        Clock::time_point asked;      // when libobs was asked for it: where the file ends
        bool ask_again = false;       // commands waited meanwhile: ask libobs now (then asked())
        bool late = false;            // the file of a save given up
        bool writer_ended = false;    // ... whose muxer was ended: the file is not whole
    };
    // libobs wrote the file at `path`: the commands it answers, or none when no save was asked of
    // it. `stopped_buffer`: from the replay buffer libobs stopped, which can only answer a save
    // given up or lost with it.
    std::optional<Answer> saved(std::string_view path, bool stopped_buffer = false);

    struct GivenUp {
        std::uint64_t number = 0;     // the last command it was asked for
        Clock::duration waited{};     // since libobs was asked
        bool ask_waiting = false;     // commands waited behind it: ask libobs now (then asked())
        std::string file;             // the file libobs began for it; empty: none yet
    };
    // True when libobs has not answered its save within the bound at `now`.
    bool overdue(Clock::time_point now) const { return in_libobs_ != 0 && now - asked_at_ >= bound_; }
    // Gives up the save libobs was asked for when its answer is overdue at `now`. `writing` is the
    // replay file libobs's muxer writes now ("" when none): unless it is the file of an earlier
    // answer or of an earlier save given up, libobs began the save given up there, and a late
    // answer is known by it.
    std::optional<GivenUp> give_up_overdue(Clock::time_point now, std::string_view writing);
    // The muxer writing that file was ended: its answer, if any, is not a whole file.
    void writer_ended(std::string_view writing);

    // libobs stopped the replay buffer: the saves asked of it that it had not begun (`writing` as
    // above), and those waiting, are lost with it. Returns the last command lost, none when no
    // save was under way. A save whose file libobs had begun is given up instead: its muxer may
    // still finish it.
    std::optional<std::uint64_t> buffer_lost(std::string_view writing);

    std::uint64_t received() const { return received_; }

private:
    struct Abandoned {
        std::uint64_t number = 0;
        Clock::time_point asked;
        std::string path;  // empty: libobs had not begun its file
    };
    // Saves given up whose file may still come, and files whose muxer was ended; the oldest go
    // first past this many.
    static constexpr std::size_t kAbandonedKept = 16;
    // Whether libobs began `writing` for the save it was asked for last.
    bool begun(std::string_view writing) const;
    void give_up(Clock::time_point asked, std::string file);

    std::uint64_t received_ = 0;
    std::uint64_t in_libobs_ = 0;  // the last command libobs was asked for; 0: none pending
    Clock::time_point asked_at_{};
    Clock::duration bound_ = std::chrono::seconds(120);
    std::string last_path_;  // the file of the last answer
    std::vector<Abandoned> abandoned_;
    std::vector<std::string> ended_writers_;
    // The save asked of the stopped buffer and lost with it: its muxer may still have come to an end.
    std::optional<Abandoned> lost_;
};

}  // namespace halvo::sidecar
