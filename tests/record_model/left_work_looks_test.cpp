// The idle recorder's looks again at an earlier run's files still written: no longer every two
// seconds for the rest of the session while the same files stay locked.
#include <gtest/gtest.h>

#include "record/left_work_looks.hpp"

namespace halvo::record {
namespace {

using namespace std::chrono_literals;

TEST(LeftWorkLooks, TheSameFilesStillWrittenAreLookedAtLessAndLessOftenAndAChangeStartsOver) {
    struct Look {
        std::vector<std::string> waiting;  // what the look found still written
        std::chrono::seconds next;         // when the next one is due after it
    };
    const std::vector<Look> looks = {
        {{"HALVO_2026-03-01_21-05-09"}, 2s},
        {{"HALVO_2026-03-01_21-05-09"}, 4s},
        {{"HALVO_2026-03-01_21-05-09"}, 8s},
        {{"HALVO_2026-03-01_21-05-09"}, 16s},
        {{"HALVO_2026-03-01_21-05-09"}, 32s},
        {{"HALVO_2026-03-01_21-05-09"}, 60s},
        {{"HALVO_2026-03-01_21-05-09"}, 60s},
        // Another game's file came to be written: over from the start.
        {{"HALVO_2026-03-01_22-10-00", "HALVO_2026-03-01_21-05-09"}, 2s},
        {{"HALVO_2026-03-01_21-05-09", "HALVO_2026-03-01_22-10-00"}, 4s},
        {{"HALVO_2026-03-01_21-05-09"}, 2s},
    };
    LeftWorkLooks schedule;
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    EXPECT_TRUE(schedule.due(now)) << "the first at once";
    for (std::size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(i);
        schedule.looked(now, looks[i].waiting);
        EXPECT_FALSE(schedule.due(now + looks[i].next - 1ms));
        EXPECT_TRUE(schedule.due(now + looks[i].next));
        now += looks[i].next;
    }
}

}  // namespace
}  // namespace halvo::record
