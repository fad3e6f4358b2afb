#pragma once
// A clip window: a stretch of a recording kept as a highlight clip, with the marks it holds.
#include <cstdint>
#include <vector>

#include "record/state/event_marks.hpp"

namespace halvo::record::state {

struct ClipWindow {
    std::vector<EventMark> marks;  // in the order they were added
    double start = 0.0;            // recording seconds, never below 0
    double end = 0.0;              // recording seconds
    bool replaces = false;         // reopened after a save: its new clip replaces the earlier one
    // Its rank among the windows handed to the highlight save (from 1; 0: not handed over). A
    // window reopened from another is handed over right after it.
    std::uint64_t handed = 0;
    bool operator==(const ClipWindow&) const = default;
};

}  // namespace halvo::record::state
