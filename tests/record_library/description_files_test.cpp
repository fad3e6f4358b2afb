/*
 * Pins down the JSON text kept beside recordings: the description of one video and the summary of
 * one game. The first tests build a Meta or GameSummary by hand, compare the written text
 * character by character, feed the parsers accepted and refused input, and go through real files
 * in a temporary folder. The RecordingFiles tests start from an ActiveRecording instead and check
 * what is derived from it, above all how times within the recording become game-clock times. Their
 * fixture puts the log in the same temporary folder, because failed summary writes are checked
 * through their warnings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/log.hpp"
#include "record/library/description_files.hpp"
#include "record/state/active_recording.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using record::state::EventKind;
using record::state::EventMark;
using record::library::GameSummary;
using record::library::Meta;

namespace {

// Every field gets a value, so a field lost in writing or reading breaks the equality checks. The
// second event has no game clock on purpose: it must come out as null and come back as nullopt.
Meta sample_meta() {
    Meta m;
    m.kind = "clip";
    m.session = "HALVO_2026-03-01_21-05-09";
    m.champion = "Ahri";
    m.mode = "CLASSIC";
    m.startedAt = 1772395509000;
    m.seconds = 30.0;
    m.kinds = {EventKind::kill, EventKind::objective};
    m.gameTime = 612.25;
    m.favorite = true;
    m.events = {{EventKind::kill, 612.25}, {EventKind::objective, std::nullopt}};
    m.startGameTime = 0.1;
    return m;
}

// The expected text is compared exactly, so key order, the two-space indent and number forms are
// part of the format: 30.0 keeps its decimal and 0.1 is not written with extra digits. The raw
// string's lines must stay at the left margin, since any indent added there becomes part of the
// expected text.
TEST(DescriptionFile, IsWrittenIndentedInDeclaredOrderAndReadsBack) {
    const auto m = sample_meta();
    EXPECT_EQ(record::library::meta_text(m), R"({
  "kind": "clip",
  "session": "HALVO_2026-03-01_21-05-09",
  "champion": "Ahri",
  "mode": "CLASSIC",
  "startedAt": 1772395509000,
  "seconds": 30.0,
  "kinds": [
    "kill",
    "objective"
  ],
  "gameTime": 612.25,
  "favorite": true,
  "events": [
    {
      "kind": "kill",
      "gameTime": 612.25
    },
    {
      "kind": "objective",
      "gameTime": null
    }
  ],
  "startGameTime": 0.1
})");
    EXPECT_EQ(record::library::parse_meta(record::library::meta_text(m)), m);

    // Covers what the sample leaves out: characters that need escaping, an empty list, an unset
    // champion and a number JSON cannot express. This text is not parsed back, as null for seconds
    // is among the refused inputs of the next test.
    Meta bare;
    bare.kind = "full";
    bare.session = "s\"\\\n";
    bare.seconds = std::numeric_limits<double>::infinity();
    const auto text = record::library::meta_text(bare);
    // Inside the raw string the backslashes are literal: the quote, the backslash and the line
    // break of the value are each expected as a two-character escape.
    EXPECT_NE(text.find(R"("session": "s\"\\\n",)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"kinds\": [],\n"), std::string::npos) << "an empty list right after its key";
    EXPECT_NE(text.find("\"seconds\": null,"), std::string::npos) << "a float that is not finite";
    EXPECT_NE(text.find("\"champion\": null,"), std::string::npos);
}

// Unknown keys and missing optional ones are tolerated, while a wrong type, a repeated key or an
// unknown event kind refuses the whole text instead of dropping the field.
TEST(DescriptionFile, ReadingRules) {
    struct Case {
        const char* what;
        const char* text;
        bool readable;
    } cases[] = {
        {"only the required keys", R"({"kind":"full","session":"a","startedAt":5,"seconds":1})", true},
        {"unknown keys are skipped", R"( {"kind":"x","session":"a","startedAt":5,"seconds":1,"other":[1]} )", true},
        {"array form in declared order", R"(["clip","a",null,"ARAM",5,2.5,["manual"],null,true,[["manual",3.5]]])",
         true},
        {"seconds missing", R"({"kind":"full","session":"a","startedAt":5})", false},
        {"seconds null", R"({"kind":"full","session":"a","startedAt":5,"seconds":null})", false},
        {"a key given twice", R"({"kind":"full","session":"a","startedAt":5,"seconds":1,"seconds":2})", false},
        {"another event kind", R"({"kind":"full","session":"a","startedAt":5,"seconds":1,"kinds":["pentakill"]})",
         false},
        {"event kind in a mark", R"({"kind":"c","session":"a","startedAt":5,"seconds":1,"events":[{"kind":"x"}]})",
         false},
        {"mark without kind", R"({"kind":"c","session":"a","startedAt":5,"seconds":1,"events":[{"gameTime":1}]})",
         false},
        {"fraction for startedAt", R"({"kind":"full","session":"a","startedAt":5.5,"seconds":1})", false},
        {"negative startedAt", R"({"kind":"full","session":"a","startedAt":-5,"seconds":1})", false},
        {"favorite null", R"({"kind":"full","session":"a","startedAt":5,"seconds":1,"favorite":null})", false},
        {"mode null", R"({"kind":"full","session":"a","startedAt":5,"seconds":1,"mode":null})", false},
        {"champion as a number", R"({"kind":"full","session":"a","startedAt":5,"seconds":1,"champion":3})", false},
        {"array too long", R"(["clip","a",null,"",5,2.5,[],null,true,[],null,1])", false},
        {"two values", R"({"kind":"full","session":"a","startedAt":5,"seconds":1} {})", false},
        {"not JSON", "{kind", false},
        // Only white space may surround the value.
        {"byte-order mark before the value", "\xEF\xBB\xBF{\"kind\":\"full\",\"session\":\"a\",\"startedAt\":5,\"seconds\":1}",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(record::library::parse_meta(c.text).has_value(), c.readable) << c.what;

    // The cases at positions 0 and 2 are parsed again below to look at their values, so a new case
    // must not be inserted ahead of them.
    const auto bare = record::library::parse_meta(cases[0].text);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->champion, std::nullopt);
    EXPECT_EQ(bare->mode, "");
    EXPECT_TRUE(bare->kinds.empty() && bare->events.empty());
    EXPECT_FALSE(bare->favorite);
    EXPECT_EQ(bare->gameTime, std::nullopt);
    EXPECT_EQ(bare->startGameTime, std::nullopt);

    // The array form gives values by position, and marks inside it are arrays too: ["manual",3.5]
    // is a kind and its game time. Ten of the eleven values are given here, the trailing
    // startGameTime being left off; the refused long array has twelve.
    const auto array = record::library::parse_meta(cases[2].text);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->events, (std::vector<EventMark>{{EventKind::manual, 3.5}}));
    EXPECT_TRUE(array->favorite);
}

// The video itself is never created: the description's path comes from the video's name alone,
// with the extension changed to .json. An empty result from write_meta means success, otherwise it
// holds the error text.
TEST(DescriptionFile, WriteReplacesTheFileBesideTheVideoWhole) {
    testkit::TempDir dir;
    const auto video = dir / "HALVO_2026-03-01_21-05-09_clip01.mp4";
    EXPECT_EQ(record::library::meta_path(video), dir / "HALVO_2026-03-01_21-05-09_clip01.json");
    auto m = sample_meta();
    ASSERT_EQ(record::library::write_meta(video, m), std::nullopt);
    m.favorite = false;
    ASSERT_EQ(record::library::write_meta(video, m), std::nullopt);
    EXPECT_EQ(record::library::read_meta(video), m);
    EXPECT_EQ(testkit::read_file(record::library::meta_path(video)).back(), '}') << "no line break after the brace";
    // Adding the bool counts regular files. Two writes must leave exactly one, the description.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left";

    // The parent folder is not created on the way: a missing one gives an error to the caller.
    EXPECT_EQ(record::library::write_meta(dir / "missing" / "x.mp4", m),
              "fiche : No such file or directory (os error 2)");
    EXPECT_EQ(record::library::read_meta(dir / "other.mp4"), std::nullopt);
    // Forty characters end just after "HALVO_" inside the session string, so the JSON is cut
    // mid-value. A torn file reads like an absent one, as nullopt.
    testkit::write_file(dir / "torn.json", record::library::meta_text(m).substr(0, 40));
    EXPECT_EQ(record::library::read_meta(dir / "torn.mp4"), std::nullopt);
}

TEST(GameSummaryFile, RoundTripAndScoreLine) {
    GameSummary s;
    s.session = "HALVO_2026-03-01_21-05-09";
    s.mode = "ARAM";
    s.startedAt = 1772395509000;
    s.kda = std::array<std::uint32_t, 3>{7, 2, 11};
    s.gameLength = 1234.5;
    s.events = {{EventKind::death, 100.0}};
    s.live = true;
    EXPECT_EQ(record::library::game_summary_text(s), R"({
  "session": "HALVO_2026-03-01_21-05-09",
  "champion": null,
  "mode": "ARAM",
  "startedAt": 1772395509000,
  "kda": [
    7,
    2,
    11
  ],
  "gameLength": 1234.5,
  "events": [
    {
      "kind": "death",
      "gameTime": 100.0
    }
  ],
  "live": true
})");
    EXPECT_EQ(record::library::parse_game_summary(record::library::game_summary_text(s)), s);

    // The score is either absent, null or exactly three numbers that fit 32 bits: 4294967296 is
    // one above the largest. gameLength differs: it may be missing, which gives 0.0, but not null.
    struct Case {
        const char* text;
        bool readable;
    } cases[] = {
        {R"({"session":"a","startedAt":1})", true},
        {R"({"session":"a","startedAt":1,"kda":null})", true},
        {R"({"session":"a","startedAt":1,"kda":[1,2]})", false},
        {R"({"session":"a","startedAt":1,"kda":[1,2,3,4]})", false},
        {R"({"session":"a","startedAt":1,"kda":[1,2,4294967296]})", false},
        {R"({"session":"a","startedAt":1,"gameLength":null})", false},
        {R"({"session":"a"})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record::library::parse_game_summary(c.text).has_value(), c.readable) << c.text;
    const auto bare = record::library::parse_game_summary(cases[0].text);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->gameLength, 0.0);
    EXPECT_FALSE(bare->live);
    EXPECT_EQ(bare->kda, std::nullopt);
}

// GoogleTest builds a new fixture for each test, so changes to the recording in one test do not
// reach the next.
class RecordingFiles : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_log_for_tests();
        core::init_log(dir / "logs");
        r.id = "HALVO_2026-03-01_21-05-09";
        r.folder = dir.path();
        r.champion = "Jinx";
        r.mode = "CLASSIC";
        r.started_at = 1772395509000;
        r.max_game_time = 900.0;
        // The number after each mark is its time in seconds within the recording, apart from the
        // game clock inside the mark, which may be unknown.
        r.marks = {{{EventKind::kill, 500.0}, 20.0}, {{EventKind::manual, std::nullopt}, 42.5}};
    }
    // Runs before the members are destroyed, so the log is let go while its folder object still
    // exists.
    void TearDown() override { core::reset_log_for_tests(); }
    std::string log() const { return testkit::read_file(dir / "logs" / "halvo.log"); }

    testkit::TempDir dir;
    record::state::ActiveRecording r;
};

TEST_F(RecordingFiles, DescriptionOfANewVideo) {
    const std::vector<EventMark> marks = {{EventKind::manual, std::nullopt}, {EventKind::kill, 501.0},
                                          {EventKind::death, 503.0}};
    auto m = record::library::meta_for_video(r, "clip", marks, 12.0);
    EXPECT_EQ(m.session, r.id);
    EXPECT_EQ(m.champion, "Jinx");
    EXPECT_EQ(m.startedAt, r.started_at);
    // The length is not filled in from the recording; it stays at zero here.
    EXPECT_EQ(m.seconds, 0.0);
    EXPECT_EQ(m.kinds, (std::vector<EventKind>{EventKind::manual, EventKind::kill, EventKind::death}));
    EXPECT_EQ(m.gameTime, 501.0) << "the first mark that has a game clock";
    EXPECT_EQ(m.events, marks);
    EXPECT_EQ(m.startGameTime, std::nullopt) << "no offset known yet";
    // The offset is the game clock at the recording's start. A video beginning 12 seconds in
    // therefore starts at 480 + 12 = 492, and the full one at 480.
    r.game_time_offset = 480.0;
    EXPECT_EQ(record::library::meta_for_video(r, "full", {}, 0.0).startGameTime, 480.0);
    EXPECT_EQ(record::library::meta_for_video(r, "clip", marks, 12.0).startGameTime, 492.0);
}

TEST_F(RecordingFiles, SummaryPlacesMarksWithoutGameClockByTheOffset) {
    record::library::write_game_summary(r, true);
    EXPECT_FALSE(r.summary_dirty);
    auto read = record::library::parse_game_summary(testkit::read_file(dir / (r.id + ".partie.json")));
    ASSERT_TRUE(read);
    // With no offset known, a mark without a game clock is still listed, just without a time.
    EXPECT_EQ(read->events, (std::vector<EventMark>{{EventKind::kill, 500.0}, {EventKind::manual, std::nullopt}}));
    EXPECT_TRUE(read->live);
    EXPECT_EQ(read->kda, std::nullopt);
    EXPECT_EQ(read->gameLength, 900.0);

    // The manual mark at 42.5 seconds now gets 470 + 42.5 = 512.5. The kill keeps its own 500.0,
    // although the offset would place it at 470 + 20 = 490: a clock that was read wins over a
    // computed one.
    r.game_time_offset = 470.0;
    r.kda = record::state::Kda{3, 1, 4};
    r.summary_dirty = true;
    record::library::write_game_summary(r, false);
    read = record::library::parse_game_summary(testkit::read_file(dir / (r.id + ".partie.json")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->events, (std::vector<EventMark>{{EventKind::kill, 500.0}, {EventKind::manual, 512.5}}));
    EXPECT_FALSE(read->live);
    EXPECT_EQ(read->kda, (std::array<std::uint32_t, 3>{3, 1, 4}));
    // Both warnings checked in the next test carry these words, so their absence means neither
    // write failed.
    EXPECT_EQ(log().find("bilan de partie"), std::string::npos);
}

TEST_F(RecordingFiles, SummaryFailuresAreLoggedAsWarnings) {
    // The space makes this id refused as a file name. The dirty flag is cleared all the same, even
    // though no file was written.
    r.id = "HALVO bad";
    record::library::write_game_summary(r, true);
    record::library::write_game_summary(r, true);
    EXPECT_FALSE(r.summary_dirty);
    EXPECT_FALSE(std::filesystem::exists(dir / "HALVO bad.partie.json"));

    // Now the name is accepted but the folder does not exist, so the failure comes from the system
    // and its message is logged after the prefix.
    r.id = "HALVO_ok";
    r.folder = dir / "gone";
    r.summary_dirty = true;
    record::library::write_game_summary(r, true);
    EXPECT_FALSE(r.summary_dirty);

    const auto text = log();
    std::size_t refused = 0;
    // Each search resumes one character past the last hit. Two refused calls must give two lines,
    // so a repeated failure is not silenced.
    for (auto at = text.find("[WARN] bilan de partie : nom refusé\n"); at != std::string::npos;
         at = text.find("[WARN] bilan de partie : nom refusé\n", at + 1))
        ++refused;
    EXPECT_EQ(refused, 2u) << text;
    EXPECT_NE(text.find("[WARN] bilan de partie : bilan : No such file or directory (os error 2)"), std::string::npos)
        << text;
}

}  // namespace
