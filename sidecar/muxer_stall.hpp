#pragma once
// Whether libobs's muxer of a replay file still makes progress. On a starved machine a save can
// take far longer than the replay buffer's length while its muxer still writes: such a muxer is
// left to finish. Only one that does nothing at all (no processor time, no byte read or written,
// its file no longer growing) for a while is hung; a stopped process does nothing, so it counts as
// hung once stopped that long, and one that runs a moment now and then does not.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::sidecar {

// What the muxer of a file did so far, summed over the processes that write it, with the file's size.
struct MuxerWork {
    std::uint64_t cpu_ticks = 0;
    std::uint64_t io_bytes = 0;
    std::uint64_t file_bytes = 0;
    bool operator==(const MuxerWork&) const = default;
};

class MuxerStall {
public:
    using Clock = std::chrono::steady_clock;
    explicit MuxerStall(Clock::duration still) : still_(still) {}

    // A look at the muxer writing `file` ("" or no work: none runs) at `now`. True when the same
    // muxer has done nothing since a look at least `still` ago: it is hung.
    bool look(std::string_view file, const std::optional<MuxerWork>& work, Clock::time_point now);
    // How long the muxer looked at last has done nothing.
    Clock::duration still_for(Clock::time_point now) const { return file_.empty() ? Clock::duration{} : now - since_; }

private:
    Clock::duration still_;
    std::string file_;
    MuxerWork last_;
    Clock::time_point since_{};
};

// How long a muxer may do nothing before it is hung: far past a starved machine's pauses in
// scheduling (seconds), and within the bound the desktop program gives a save.
inline constexpr std::chrono::seconds kMuxerStill{10};

}  // namespace halvo::sidecar
