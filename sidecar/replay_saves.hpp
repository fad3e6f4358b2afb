#pragma once
// Which `save` commands each replay file answers. libobs writes a replay file at the first packet
// past the moment it was asked, folds a save asked before that into the pending one, and keeps a
// save asked while it still writes the previous file for later: from outside, which requests a
// file answers cannot be told. So libobs is asked one save at a time; commands received meanwhile
// wait, and are asked together as soon as it answers. Each file then answers known commands,
// numbered in the order received, and ends where libobs was asked.
#include <chrono>
#include <cstdint>
#include <optional>

namespace halvo::sidecar {

class ReplaySaveLine {
public:
    using Clock = std::chrono::steady_clock;

    // libobs writes nothing and says nothing when it fails to write a file: past this the
    // commands waiting behind its save are asked all the same.
    static constexpr auto kOverdue = std::chrono::minutes(4);

    // A `save` command came: true when libobs is to be asked now (then call asked()).
    bool request(Clock::time_point now);
    // libobs was asked at `now` for every command received so far.
    void asked(Clock::time_point now);
    // libobs refused to save: the commands it was asked for are answered by the refusal.
    void refused();

    struct Answer {
        std::uint64_t number = 0;     // the last command the file answers
        Clock::time_point asked;      // when libobs was asked for it: where the file ends
        bool ask_again = false;       // commands waited meanwhile: ask libobs now (then asked())
    };
    // libobs wrote a file: the commands it answers, or none when no save was asked of it.
    std::optional<Answer> saved();
    // True when libobs has not answered its save for kOverdue and commands wait: ask it again now
    // (then asked()); its answer, if it ever comes, goes to the commands asked last.
    bool overdue(Clock::time_point now) const;

    std::uint64_t received() const { return received_; }

private:
    std::uint64_t received_ = 0;
    std::uint64_t in_libobs_ = 0;  // the last command libobs was asked for; 0: none pending
    Clock::time_point asked_at_{};
};

}  // namespace halvo::sidecar
