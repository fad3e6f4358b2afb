#include <gtest/gtest.h>

#include <map>

#include "platform/sound_capture.hpp"

using halvo::platform::in_process_tree;

TEST(ProcessTree, GameSoundComesFromTheGameOrItsDescendants) {
    // 1 ← 100 (game) ← 101 ← 102;  1 ← 200 (another program);  300 ↔ 301 (a broken, looping chain)
    const std::map<std::uint32_t, std::uint32_t> parents = {{100, 1}, {101, 100}, {102, 101}, {200, 1},
                                                            {300, 301}, {301, 300}};
    const auto parent_of = [&](std::uint32_t pid) {
        const auto it = parents.find(pid);
        return it == parents.end() ? 0u : it->second;
    };
    struct Case {
        std::uint32_t pid, game;
        bool want;
    };
    const std::vector<Case> cases = {
        {100, 100, true},   // the game itself
        {102, 100, true},   // a grandchild (a sound helper started by a launcher script)
        {200, 100, false},  // another program
        {1, 100, false},    // an ancestor is not a descendant
        {999, 100, false},  // unknown parent
        {300, 100, false},  // a looping chain ends
        {101, 0, false},    // no game process known
    };
    for (const auto& c : cases) EXPECT_EQ(in_process_tree(c.pid, c.game, parent_of), c.want) << c.pid << " in " << c.game;
}
