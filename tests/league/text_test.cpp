/*
 * Checks that reading a UTF-8 file gives back its whole content byte for byte or no value at all,
 * the latter for content past the limit, bytes that aren't valid UTF-8 and paths that aren't plain
 * files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "league/text.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

TEST(ReadUtf8File, WholeFileUpToTheLimit) {
    testkit::TempDir dir;
    constexpr std::size_t kLimit = 40'000;  // more than one read step, less than two
    const std::string big(kLimit, 'a');
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"small", "port: 2999\n", "port: 2999\n"},
        {"accents", "Jeux vidéo\r\n", "Jeux vidéo\r\n"},
        {"exactly the limit", big, big},
        {"one byte past", big + "b", std::nullopt},
        {"far past", big + big, std::nullopt},
        {"not UTF-8", "Jeux vid\xE9o", std::nullopt},
        {"cut sequence at the end", "é\xC3", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = dir.path() / c.name;
        testkit::write_file(file, c.content);
        EXPECT_EQ(league::read_utf8_file(file, kLimit), c.expected) << c.name;
    }

    // Not plain files: read nothing and never block.
    ASSERT_EQ(::mkfifo((dir.path() / "tube").c_str(), 0600), 0);
    // An empty name leaves the path of the folder itself. The fifo has no writer, so a plain
    // blocking open for reading would hang here.
    for (const auto* name : {"absent", "tube", ""}) EXPECT_EQ(league::read_utf8_file(dir.path() / name, kLimit), std::nullopt) << name;
}

}  // namespace
