/*
 * Checks where a clip may begin when the replay holds stretches of repeated pictures, and how
 * those stretches are read from a `saved` event. The second step supplies the `PictureRepeat` list
 * that the first one takes.
 */
#include "record/clips/replay_pictures.hpp"

#include <gtest/gtest.h>

namespace halvo::record {

using namespace state;
using namespace clips;

namespace {

// A window of 100 … 111 s, whose cut may open on any frame up to a second before where it is asked.
TEST(FreshClipStart, PastRepeatedPicturesOlderThanTheSlack) {
    struct Case {
        const char* what;
        std::vector<PictureRepeat> repeats;
        std::optional<ClipStart> expected;
    };
    const ClipWindow window{{EventMark{EventKind::kill, 600.0}}, 100.0, 111.0, false};
    // Only a repeat that began well before 100 and ends close to it or later moves the start, to
    // its end: {92.0, 103.0} gives 103.0, with the second value one second on. From 108.5 only 2.5
    // s remain before 111, so there is no clip.
    const Case cases[] = {
        {"no repeat", {}, ClipStart{100.0, 100.0}},
        {"repeats before the key frame", {{90.0, 95.0}, {95.5, 99.0}}, ClipStart{100.0, 100.0}},
        {"a repeat begun within the slack", {{98.9, 100.5}}, ClipStart{100.0, 100.0}},
        {"a repeat ending before the start", {{92.0, 99.5}}, ClipStart{99.5, 100.5}},
        {"a repeat over the start", {{92.0, 103.0}}, ClipStart{103.0, 104.0}},
        {"the latest of two", {{95.0, 99.2}, {97.0, 101.0}}, ClipStart{101.0, 102.0}},
        {"a younger one after an old one", {{92.0, 99.2}, {99.3, 101.0}}, ClipStart{99.2, 100.2}},
        {"too little left", {{92.0, 108.5}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fresh_clip_start(window, c.repeats), c.expected) << c.what;
}

TEST(PictureRepeatsOfSaved, WellFormedStretchesOnly) {
    const auto saved = common::parse_json(
        R"({"event":"saved","path":"x","save":2,"end":70.5,"repeats":[[1,2.5],[3,"x"],[5,4],[6,7,8],null,[9.25,12]]})");
    ASSERT_TRUE(saved);
    // Of six entries two survive: wrong types, a reversed pair, a triple and null are dropped
    // singly, without losing the rest.
    EXPECT_EQ(picture_repeats(*saved), (std::vector<PictureRepeat>{{1.0, 2.5}, {9.25, 12.0}}));
    EXPECT_TRUE(picture_repeats(*common::parse_json(R"({"event":"saved","path":"x"})")).empty());
    EXPECT_TRUE(picture_repeats(*common::parse_json(R"({"event":"saved","repeats":{"a":1}})")).empty());
}

}  // namespace
}  // namespace halvo::record
