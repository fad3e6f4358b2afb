#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "record/library/pending_cuts.hpp"

namespace halvo::record {

using namespace state;
using namespace library;

namespace {

const std::string kId = "HALVO_2026-03-01_21-05-09";

Meta clip_meta() {
    Meta m;
    m.kind = "clip";
    m.session = kId;
    m.champion = "Ahri";
    m.mode = "CLASSIC";
    m.startedAt = 1'772'395'509'000;
    m.kinds = {EventKind::kill};
    m.events = {EventMark{EventKind::kill, 612.5}};
    m.startGameTime = 604.5;
    return m;
}

// One cut of each kind, and a finishing.
PendingCuts every_kind() {
    PendingCuts cuts;
    cuts.session = kId;
    cuts.whole_file = kId + ".mp4";
    cuts.next_clip = 4;
    cuts.whole = clip_meta();
    cuts.whole.kind = "full";
    PendingCut from_replay;
    from_replay.clip = kId + "_clip02";
    from_replay.start = 52.0;
    from_replay.end = 58.5;
    from_replay.meta = clip_meta();
    from_replay.replay = "HALVO_replay_2026-03-01_21-05-11.mp4";
    from_replay.file_end = 60.25;
    from_replay.cut_start = 53.0;
    from_replay.replaces = true;
    PendingCut asked;
    asked.start = 70.0;
    asked.end = 80.0;
    asked.meta = clip_meta();
    asked.save = 3;
    asked.asked = 1'772'395'600'123;
    asked.file_end = 81.0;
    PendingCut whole;
    whole.clip = kId + "_clip03";
    whole.start = 10.0;
    whole.end = 20.0;
    whole.meta = clip_meta();
    cuts.cuts = {from_replay, asked, whole};
    cuts.finishing = PendingFinish{false, 1234.5, 5ull << 30};
    return cuts;
}

TEST(PendingCutsRecord, ReadsBackWhatWasWritten) {
    auto cuts = every_kind();
    auto read = parse_pending_cuts(pending_cuts_text(cuts));
    ASSERT_TRUE(std::holds_alternative<PendingCuts>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<PendingCuts>(read), cuts);
    cuts.finishing.reset();
    cuts.cuts.clear();
    read = parse_pending_cuts(pending_cuts_text(cuts));
    ASSERT_TRUE(std::holds_alternative<PendingCuts>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<PendingCuts>(read), cuts);
}

// Each case changes the written record; every one is refused with a reason, none read.
TEST(PendingCutsRecord, DamagedOrHostileRecordsAreRefused) {
    const auto text = pending_cuts_text(every_kind());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        auto changed = text;
        const auto at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) changed.replace(at, from.size(), to);
        return changed;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", text.substr(0, text.size() / 2)},
        {"last brace missing", text.substr(0, text.size() - 1)},
        {"not an object", "[1, 2, 3]"},
        {"a key twice", replaced("\"nextClip\": 4", "\"nextClip\": 4, \"nextClip\": 5")},
        {"session with a separator", replaced("\"session\": \"" + kId, "\"session\": \"../" + kId)},
        {"clip outside the folder", replaced("\"" + kId + "_clip03\"", "\"../../" + kId + "_clip03\"")},
        {"clip of another game", replaced("\"" + kId + "_clip03\"", "\"HALVO_2025-01-01_00-00-00_clip03\"")},
        {"clip that is the whole file", replaced("\"" + kId + "_clip03\"", "\"" + kId + "\"")},
        {"replay by absolute path", replaced("\"HALVO_replay_", "\"/home/joueur/HALVO_replay_")},
        {"replay in the parent", replaced("\"HALVO_replay_", "\"../HALVO_replay_")},
        {"replay not the sidecar's", replaced("\"HALVO_replay_2026-03-01_21-05-11.mp4\"", "\"vacances.mp4\"")},
        {"replay that is a description", replaced("_21-05-11.mp4\"", "_21-05-11.json\"")},
        {"whole file in the parent", replaced("\"wholeFile\": \"" + kId + ".mp4\"", "\"wholeFile\": \"../" + kId + ".mp4\"")},
        {"whole file of another game", replaced("\"wholeFile\": \"" + kId + ".mp4\"", "\"wholeFile\": \"HALVO_autre.mp4\"")},
        {"whole file that is a summary", replaced("\"wholeFile\": \"" + kId + ".mp4\"", "\"wholeFile\": \"" + kId + ".partie.json\"")},
        {"start as text", replaced("\"start\": 52.0", "\"start\": \"52\"")},
        {"negative start", replaced("\"start\": 52.0", "\"start\": -1.0")},
        {"huge end", replaced("\"end\": 58.5", "\"end\": 1e300")},
        {"empty moment", replaced("\"end\": 58.5", "\"end\": 52.0")},
        {"huge file end", replaced("\"fileEnd\": 60.25", "\"fileEnd\": 1e20")},
        {"save past exact integers", replaced("\"save\": 3", "\"save\": 18446744073709551615")},
        {"negative save", replaced("\"save\": 3", "\"save\": -3")},
        {"save without its ask", replaced("\"asked\": 1772395600123", "\"asked\": null")},
        {"replay clip without its number", replaced("\"clip\": \"" + kId + "_clip02\"", "\"clip\": null")},
        {"huge next clip", replaced("\"nextClip\": 4", "\"nextClip\": 4294967297")},
        {"field missing", replaced("\"nextClip\": 4,", "")},
        {"meta of another game", replaced("\"session\": \"" + kId + "\",\n        \"champion\"",
                                          "\"session\": \"HALVO_autre\",\n        \"champion\"")},
        {"meta not a description", replaced("\"kind\": \"clip\"", "\"kind\": 7")},
        {"finishing limit as text", replaced("\"limitBytes\": 5368709120", "\"limitBytes\": \"5 Gio\"")},
        {"cuts not a list", replaced("\"cuts\": [", "\"cuts\": {\"a\": [") + "}"},
        {"far too deep", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const auto& [what, record] : cases) {
        const auto read = parse_pending_cuts(record);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << what;
        EXPECT_FALSE(std::get<std::string>(read).empty()) << what;
    }
}

TEST(PendingCutsRecord, TooManyCutsAreRefused) {
    auto cuts = every_kind();
    cuts.cuts.assign(2001, cuts.cuts.back());
    const auto read = parse_pending_cuts(pending_cuts_text(cuts));
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_NE(std::get<std::string>(read).find("2001"), std::string::npos) << std::get<std::string>(read);
}

}  // namespace
}  // namespace halvo::record
