/*
 * Tests the log, from the cleaning of one message up to the file and the in-memory ring of recent
 * error lines. The logger is state shared by the whole process, so the fixture resets it around
 * each of its tests and fixes the clock, which lets whole lines be compared. init_log has to name
 * the folder before write_log can feed the file and the ring. The cleaning and timestamp tests
 * need none of that state and do without the fixture.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/log.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using halvo::testkit::TempDir;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2025-03-07 09:05:01"); });
    }
    void TearDown() override {
        // Left in place, the fixed clock could reach RealClockHasTheFixedShape, which has no
        // fixture and would pass on this string without reading the real clock.
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }
    std::vector<std::string> lines(const std::filesystem::path& file) {
        std::vector<std::string> out;
        std::istringstream in(testkit::read_file(file));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    TempDir dir;
};

struct CleanCase {
    std::string input;
    std::string expected;
};

TEST(LogClean, DropsControlCharactersAndCutsAt400Characters) {
    const std::string e300(300, 'e');
    // Holds 450 characters in 900 bytes: a cut at 400 characters falls at byte 800, while a cut
    // counting bytes would keep only 200 characters.
    const std::string accents400 = [] {
        std::string s;
        for (int i = 0; i < 450; ++i) s += "é";
        return s;
    }();
    const CleanCase cases[] = {
        {"a\tb\rc\nd", "abcd"},
        {std::string(500, 'x'), std::string(400, 'x')},
        // Control characters do not count towards the limit.
        {e300 + std::string(200, '\n') + std::string(150, 'f'), e300 + std::string(100, 'f')},
        {"\x01\x1f\x7f", ""},
        {"\xc2\x85 C1", " C1"},  // U+0085 is a control character too
        // The limit counts characters, not bytes.
        {accents400, accents400.substr(0, 800)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::clean_log_message(c.input), c.expected) << c.input.substr(0, 40);
    }
}

TEST_F(LogTest, OffUntilInitWritesNothing) {
    // A line written before init_log is dropped, not kept for later, and init_log alone creates no
    // file.
    core::write_log("WARN", "lost");
    EXPECT_TRUE(core::recent_error_lines().empty());
    EXPECT_FALSE(core::log_folder().has_value());
    core::init_log(dir / "logs");
    EXPECT_FALSE(std::filesystem::exists(dir / "logs" / "halvo.log"));
}

TEST_F(LogTest, LineFormatAndLevels) {
    core::init_log(dir / "logs");
    core::write_log("INFO", "HALVO 0.19.3 lancé · Debian");
    core::write_log("info", "two\nlines");
    // A message of control characters alone still gives a line, ending in the space after the
    // level.
    core::write_log("ERREUR", "\n\t");
    const auto l = lines(dir / "logs" / "halvo.log");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "2025-03-07 09:05:01 [INFO] HALVO 0.19.3 lancé · Debian");
    EXPECT_EQ(l[1], "2025-03-07 09:05:01 [info] twolines");
    EXPECT_EQ(l[2], "2025-03-07 09:05:01 [ERREUR] ");
    // Only exactly "INFO" stays out of the ring.
    EXPECT_EQ(core::recent_error_lines(), (std::vector<std::string>{l[1], l[2]}));
}

TEST_F(LogTest, RingKeepsLastTwentyNonInfoLinesInOrder) {
    core::init_log(dir.path());
    // INFO lines take no place in the ring, so of the 25 warnings the first five fall out and w6
    // leads; if they counted, w16 would.
    for (int i = 1; i <= 25; ++i) {
        core::write_log("WARN", "w" + std::to_string(i));
        core::write_log("INFO", "i" + std::to_string(i));
    }
    const auto ring = core::recent_error_lines();
    ASSERT_EQ(ring.size(), 20u);
    EXPECT_EQ(ring.front(), "2025-03-07 09:05:01 [WARN] w6");
    EXPECT_EQ(ring.back(), "2025-03-07 09:05:01 [WARN] w25");
}

TEST_F(LogTest, RotatesOnlyPastTheThreshold) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    for (const Case c : {Case{1'000'000, false}, Case{1'000'001, true}}) {
        core::reset_log_for_tests();
        TempDir d;
        testkit::write_file(d / "halvo.1.log", "older");
        testkit::write_file(d / "halvo.log", std::string(c.size, 'x'));
        core::init_log(d.path());
        core::write_log("INFO", "first");
        if (c.rotated) {
            // Rotation replaces the earlier halvo.1.log, which held only the 5 bytes of "older".
            EXPECT_EQ(std::filesystem::file_size(d / "halvo.1.log"), c.size);
            EXPECT_EQ(lines(d / "halvo.log"), std::vector<std::string>{"2025-03-07 09:05:01 [INFO] first"});
        } else {
            EXPECT_EQ(testkit::read_file(d / "halvo.1.log"), "older");
            // The 33 bytes are 19 for the time, 1 space, 6 for [INFO], 1 space, 5 for the message
            // and 1 newline.
            EXPECT_EQ(std::filesystem::file_size(d / "halvo.log"), c.size + 33);
        }
    }
}

TEST_F(LogTest, ConcurrentWritersLoseNoLine) {
    core::init_log(dir.path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) core::write_log("INFO", "t" + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();
    const auto l = lines(dir / "halvo.log");
    // 8 threads times 200 lines. Joined or split lines would show in the count or the prefix; the
    // order between threads is left open.
    ASSERT_EQ(l.size(), 1600u);
    for (const auto& line : l) EXPECT_EQ(line.rfind("2025-03-07 09:05:01 [INFO] t", 0), 0u) << line;
}

TEST(LogTimestamp, RealClockHasTheFixedShape) {
    const auto ts = core::log_timestamp();
    ASSERT_EQ(ts.size(), 19u);
    for (size_t i : {4u, 7u}) EXPECT_EQ(ts[i], '-');
    EXPECT_EQ(ts[10], ' ');
    for (size_t i : {13u, 16u}) EXPECT_EQ(ts[i], ':');
}

}  // namespace
