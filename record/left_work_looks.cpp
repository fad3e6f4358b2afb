/*
 * Backs off while nothing changes: the pause goes 2, 4, 8, 16, 32, then 60 s.
 */
#include "record/left_work_looks.hpp"

#include <algorithm>

namespace halvo::record {

void LeftWorkLooks::looked(Instant now, std::vector<std::string> waiting) {
    // Sorted so that the same files found in another order still compare equal.
    std::sort(waiting.begin(), waiting.end());
    if (next_ && waiting == last_) pause_ = std::min<std::chrono::steady_clock::duration>(pause_ * 2, kLongestPause);
    else pause_ = kFirstPause;
    last_ = std::move(waiting);
    next_ = now + pause_;
}

}  // namespace halvo::record
