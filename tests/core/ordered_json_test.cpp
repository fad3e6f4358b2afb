// The ordered reader (the command bridge reads every page message with it) gives what the JSON
// library's own ordered parse gives: keys in their order, a repeated key in its first place with
// its last value, in small objects and in objects of many keys alike.
#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"

namespace {

using halvo::common::ordered_json;

// One object of `count` keys "k0", "k1", …, then `tail` as it stands.
std::string keys(int count, const std::string& tail = "") {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":" + std::to_string(i));
    return text + tail + "}";
}

TEST(OrderedJson, ReadsAsTheLibrarysOwnOrderedParse) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"scalars", R"([null,true,-3,18446744073709551615,2.5,"é\u0000"])"},
        {"keys out of byte order", R"({"z":1,"a":2,"m":{"y":[],"b":{}}})"},
        {"a key repeated in a small object", R"({"a":1,"b":2,"a":3})"},
        {"a key repeated in a large object", keys(100, R"(,"k7":"again","k99":[1],"k7":{"x":1})")},
        {"a key repeated as the index starts", keys(15, R"(,"k0":"again","k15":1,"k1":"again")")},
        {"objects inside a large object", keys(40, R"(,"inner":)" + keys(40, R"(,"k3":"inner again")") + R"(,"k3":"outer again")")},
        {"an array of objects", "[" + keys(3) + "," + keys(30) + ",{}," + keys(3) + "]"},
        {"a page message", R"(["record_settings",{"settings":{"folder":"/v","limitGb":12,"modes":{"rift":true}}}])"},
        {"one object of many keys", keys(20000)},
    };
    for (const auto& c : cases) {
        const auto ours = halvo::common::parse_ordered_json(c.text);
        ASSERT_TRUE(ours) << c.name;
        EXPECT_EQ(halvo::common::dump_json(*ours), halvo::common::dump_json(ordered_json::parse(c.text))) << c.name;
    }
}

TEST(OrderedJson, RefusesWhatTheLibraryRefuses) {
    for (const std::string& text : {keys(40, ","), keys(40, R"(,"k1")"), std::string(R"({"a":1,"a"})"), std::string("[{]")}) {
        std::string error;
        EXPECT_FALSE(halvo::common::parse_ordered_json(text, &error)) << text;
        EXPECT_NE(error, "") << text;
    }
}

}  // namespace
