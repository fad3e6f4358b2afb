// When a page whose web process ended is loaded again: at once while the ends are spread out, for
// the whole life of the program; paced to a few loads a minute while they come back to back, and
// still loaded again then.
#include <gtest/gtest.h>

#include <vector>

#include "shell/page_reloads.hpp"

namespace {

using halvo::shell::ReloadPacing;
using std::chrono::seconds;

TEST(ReloadPacing, ReloadsAtOnceUnlessTheEndsComeBackToBack) {
    struct Case {
        const char* name;
        std::vector<int> ends;   // seconds from the start
        std::vector<int> waits;  // seconds before each load again
    };
    const Case cases[] = {
        {"ends spread over a long life", {0, 21, 42, 63, 84, 3600, 86400, 86401, 86402}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"four ends back to back", {0, 1, 2, 3}, {0, 0, 0, 57}},
        {"a burst, then a quiet minute", {0, 1, 2, 3, 200, 201, 202}, {0, 0, 0, 57, 0, 0, 0}},
        // Each end comes five seconds after the load before it: three loads a minute at most.
        {"a page that ends at each load", {0, 5, 10, 15, 65, 70, 75}, {0, 0, 0, 45, 0, 0, 45}},
        {"ends just past the minute", {0, 1, 2, 60, 61, 62}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ReloadPacing pacing;
        const auto start = ReloadPacing::Clock::time_point{} + std::chrono::hours(1);
        std::vector<int> waits;
        for (const int end : c.ends) {
            waits.push_back(int(std::chrono::duration_cast<seconds>(pacing.after_end(start + seconds(end))).count()));
        }
        EXPECT_EQ(waits, c.waits) << c.name;
    }
}

}  // namespace
