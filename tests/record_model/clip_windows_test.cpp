/*
 * Pins down how marks in a recording turn into clip windows by two routes: add_event_mark grows
 * windows live as marks arrive, and plan_clip_windows builds them from a finished list. Live
 * windows wait in an ActiveRecording until take_ready_windows hands them out; the last one handed
 * out stays in reopenable, so that a close mark can bring it back. The remaining tests cover the
 * cut at the end of a recording, the clock that places marks, and the names of event kinds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "record/clips/clip_windows.hpp"
#include "record/state/active_recording.hpp"

using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::clips;

namespace {

struct Span {
    double start;
    double end;
    std::size_t marks;
};

// Game time is set 100 s away from recording time, so a rule reading the wrong one of the two
// would give visibly different windows.
RecordedMark kill_at(double t) { return {{EventKind::kill, t + 100}, t}; }
RecordedMark manual_at(double t) { return {{EventKind::manual, std::nullopt}, t}; }

// The margins go into the recording because the live rule reads them from there, while the
// planning rule takes them as an argument.
ActiveRecording replay_recording(const ClipMargins& m) {
    ActiveRecording r;
    r.engine = EngineKind::sidecar;
    r.has_replay = true;
    r.before = m.before;
    r.after = m.after;
    r.manual_before = m.manual_before;
    return r;
}

void expect_spans(const std::vector<ClipWindow>& got, const std::vector<Span>& want, const std::string& what) {
    // A fatal check ends this helper, not the calling test: the loop below cannot index past a
    // shorter result, and the remaining table cases still run.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].start, want[i].start) << what << " window " << i;
        EXPECT_DOUBLE_EQ(got[i].end, want[i].end) << what << " window " << i;
        EXPECT_EQ(got[i].marks.size(), want[i].marks) << what << " window " << i;
        EXPECT_FALSE(got[i].replaces) << what << " window " << i;
    }
}

// The same marks through the live rule (arrival order, no file length) and the planning rule.
struct WindowCase {
    const char* name;
    ClipMargins margins;
    double length;  // file length for the planning rule
    std::vector<RecordedMark> marks;
    std::vector<Span> live;
    std::vector<Span> planned;
};

// Seconds before an event, after it, and before a manual mark. A kill at 20 spans 12 to 23; a
// manual mark at 100 spans 70 to 101, so its one second after does not come from the 3 here.
const ClipMargins kUsual{8, 3, 30};
constexpr double kLong = 3600;

// A window under 3 s is refused, and a merge may not pass 30 s. Kills from 20 to 36 give 12 to 39,
// which is 27 s; the one at 40 would stretch that to 31 s, so it opens 32 to 43, overlapping the
// first. The limit holds for merging: a lone manual window is 31 s long.
const WindowCase kWindowCases[] = {
    {"kill near the start is raised to 0", kUsual, kLong, {kill_at(5)}, {{0, 8, 1}}, {{0, 8, 1}}},
    {"mark at 0 gives exactly the minimum length", kUsual, kLong, {kill_at(0)}, {{0, 3, 1}}, {{0, 3, 1}}},
    {"close kills merge", kUsual, kLong, {kill_at(20), kill_at(30)}, {{12, 33, 2}}, {{12, 33, 2}}},
    {"a gap over two seconds opens a new window", kUsual, kLong, {kill_at(20), kill_at(30), kill_at(45)},
     {{12, 33, 2}, {37, 48, 1}}, {{12, 33, 2}, {37, 48, 1}}},
    {"a start exactly two seconds after the end still merges", kUsual, kLong, {kill_at(20), kill_at(33)},
     {{12, 36, 2}}, {{12, 36, 2}}},
    {"merging stops at thirty seconds", kUsual, kLong,
     {kill_at(20), kill_at(24), kill_at(28), kill_at(32), kill_at(36), kill_at(40)},
     {{12, 39, 5}, {32, 43, 1}}, {{12, 39, 5}, {32, 43, 1}}},
    {"manual mark keeps its own margins", kUsual, kLong, {manual_at(100)}, {{70, 101, 1}}, {{70, 101, 1}}},
    {"short window: refused live, grown when planned", {2, 1, 30}, kLong, {kill_at(1), kill_at(3)},
     {{1, 4, 1}}, {{0, 4, 2}}},
    {"a lone short window is dropped", {2, 0, 30}, kLong, {kill_at(10)}, {}, {}},
    {"the file's end cuts a planned window", kUsual, 12, {kill_at(11)}, {{3, 14, 1}}, {{3, 12, 1}}},
    {"a mark at the very end of the file", kUsual, 10, {kill_at(10)}, {{2, 13, 1}}, {{2, 10, 1}}},
    {"planning sorts late arrivals, the live rule only grows the end", kUsual, kLong, {kill_at(30), kill_at(20)},
     {{22, 33, 2}}, {{12, 33, 2}}},
};

TEST(ClipWindows, LiveAndPlannedRulesOnTheSameMarks) {
    for (const auto& c : kWindowCases) {
        auto live = replay_recording(c.margins);
        for (const auto& m : c.marks) add_event_mark(live, m.mark, m.t);
        expect_spans(live.windows, c.live, std::string("live: ") + c.name);
        // A mark is stored even when its window is refused. With margins 2 and 1 the kill at 1
        // gives 0 to 2, too short live, yet planning needs that mark to reach 0 to 4.
        EXPECT_EQ(live.marks, c.marks) << c.name;
        expect_spans(plan_clip_windows(c.marks, c.length, c.margins), c.planned, std::string("planned: ") + c.name);
    }
}

TEST(ClipWindows, PlanningKeepsArrivalOrderOfEqualTimes) {
    const std::vector<RecordedMark> marks{{{EventKind::death, 1.0}, 50}, {{EventKind::kill, 2.0}, 40},
                                          {{EventKind::assist, 3.0}, 50}};
    // The spans 32 to 43 and twice 42 to 53 merge into one of 21 s. The sort by recording time
    // must be stable, or the two marks at 50 could swap.
    const auto planned = plan_clip_windows(marks, kLong, kUsual);
    ASSERT_EQ(planned.size(), 1u);
    const std::vector<EventMark> order{{EventKind::kill, 2.0}, {EventKind::death, 1.0}, {EventKind::assist, 3.0}};
    EXPECT_EQ(planned[0].marks, order);
}

TEST(ClipWindows, OnlyASidecarWithReplayGrowsWindowsButEveryMarkIsKept) {
    ActiveRecording built_in;
    built_in.summary_dirty = false;
    add_event_mark(built_in, {EventKind::kill, 12.5}, 20);
    EXPECT_TRUE(built_in.windows.empty());
    ASSERT_EQ(built_in.marks.size(), 1u);
    EXPECT_DOUBLE_EQ(built_in.marks[0].t, 20);
    EXPECT_TRUE(built_in.summary_dirty);

    auto file_only = replay_recording(kUsual);
    file_only.has_replay = false;
    add_event_mark(file_only, {EventKind::kill, 12.5}, 20);
    EXPECT_TRUE(file_only.windows.empty());
}

TEST(ClipWindows, SavedWindowsLeaveInOrderAndTheLastCanBeReopened) {
    auto r = replay_recording(kUsual);
    add_event_mark(r, {EventKind::kill, 1.0}, 20);  // 12 … 23
    add_event_mark(r, {EventKind::kill, 2.0}, 40);  // 32 … 43
    add_event_mark(r, {EventKind::kill, 3.0}, 60);  // 52 … 63

    // A window is handed out half a second after its end: 23.49 is just short of that for the one
    // ending at 23, while 43.5 is exactly on it for the one ending at 43.
    EXPECT_TRUE(take_ready_windows(r, 23.49).empty());
    EXPECT_FALSE(r.reopenable);
    const auto first = take_ready_windows(r, 43.5);  // the first two are due
    ASSERT_EQ(first.size(), 2u);
    EXPECT_DOUBLE_EQ(first[0].end, 23);
    EXPECT_DOUBLE_EQ(first[1].end, 43);
    ASSERT_TRUE(r.reopenable);
    EXPECT_DOUBLE_EQ(r.reopenable->start, 32);
    ASSERT_EQ(r.windows.size(), 1u);

    // The newest open window takes a close mark; the reopenable one is only tried with none open.
    add_event_mark(r, {EventKind::kill, 4.0}, 44);
    ASSERT_EQ(r.windows.size(), 1u);
    // The mark at 44 spans 36 to 47 and moves neither bound: a live start is not lowered, and 47
    // lies before 63.
    EXPECT_DOUBLE_EQ(r.windows[0].start, 52);
    EXPECT_DOUBLE_EQ(r.windows[0].end, 63);
    ASSERT_EQ(r.windows[0].marks.size(), 2u);
    ASSERT_EQ(take_ready_windows(r, 64).size(), 1u);

    // 52 … 63 was saved last: a mark starting within two seconds of its end reopens it.
    add_event_mark(r, {EventKind::assist, 5.0}, 73);  // 65 … 76
    ASSERT_EQ(r.windows.size(), 1u);
    EXPECT_FALSE(r.reopenable);
    // The flag says that this window stands for a clip already saved. It keeps the two earlier
    // marks and adds the new one.
    EXPECT_TRUE(r.windows[0].replaces);
    EXPECT_DOUBLE_EQ(r.windows[0].start, 52);
    EXPECT_DOUBLE_EQ(r.windows[0].end, 76);
    EXPECT_EQ(r.windows[0].marks.size(), 3u);
}

TEST(ClipWindows, ReopeningRespectsTheMaximumLength) {
    auto r = replay_recording(kUsual);
    add_event_mark(r, {EventKind::kill, 1.0}, 20);  // 12 … 23
    take_ready_windows(r, 24);
    add_event_mark(r, {EventKind::kill, 2.0}, 40);  // 32 … 43: 31 s with 12 … 23
    // A mark that opens its own window leaves the saved one in reopenable.
    ASSERT_TRUE(r.reopenable);
    ASSERT_EQ(r.windows.size(), 1u);
    EXPECT_FALSE(r.windows[0].replaces);
    EXPECT_DOUBLE_EQ(r.windows[0].start, 32);
}

TEST(ClipWindows, EndOfRecordingCutsAtTheClock) {
    // Fields are marks, start, end and replaces. Cut at 50, the second window shrinks to 1.5 s and
    // is dropped even though it replaces a clip; the others keep their input order, 40 before 10.
    const std::vector<ClipWindow> open{{{}, 40, 60, false}, {{}, 48.5, 55, true}, {{}, 10, 20, false}};
    const auto kept = clip_windows(open, 50);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_DOUBLE_EQ(kept[0].start, 40);
    EXPECT_DOUBLE_EQ(kept[0].end, 50);
    EXPECT_DOUBLE_EQ(kept[1].start, 10);
    EXPECT_DOUBLE_EQ(kept[1].end, 20);
    EXPECT_EQ(clip_windows(open, std::numeric_limits<double>::quiet_NaN()), open);
}

TEST(RecordingClock, CountsFromTheFirstPictureAndManualMarksNeedIt) {
    const auto t0 = RecordingStart::Instant{} + std::chrono::seconds(1000);
    EXPECT_FALSE(clock_seconds(std::nullopt, t0));
    EXPECT_DOUBLE_EQ(*clock_seconds(t0, t0 + std::chrono::milliseconds(12345)), 12.345);

    auto r = replay_recording(kUsual);
    EXPECT_FALSE(recording_clock(r));
    // Without a first picture there is no recording time to place the mark at, so it is refused
    // and nothing is stored.
    EXPECT_FALSE(add_manual_mark(r, recording_clock(r)));
    EXPECT_TRUE(r.marks.empty());
    r.start->set(std::chrono::steady_clock::now());
    EXPECT_TRUE(recording_clock(r));

    // Without a known game clock the manual mark has no game time; with one it is derived.
    ASSERT_TRUE(add_manual_mark(r, 100.0));
    EXPECT_EQ(r.marks.back().mark, (EventMark{EventKind::manual, std::nullopt}));
    r.game_time_offset = 64.5;
    ASSERT_TRUE(add_manual_mark(r, 110.0));
    // Game time is recording time plus the offset: 110 + 64.5 = 174.5.
    EXPECT_EQ(r.marks.back().mark, (EventMark{EventKind::manual, 174.5}));
    EXPECT_DOUBLE_EQ(r.marks.back().t, 110);
    // 70 … 101 cannot grow to 111 within thirty seconds: the second mark opens 80 … 111.
    ASSERT_EQ(r.windows.size(), 2u);
    EXPECT_DOUBLE_EQ(r.windows[1].start, 80);
    EXPECT_DOUBLE_EQ(r.windows[1].end, 111);
}

TEST(EventKinds, NamesRoundTrip) {
    // A new kind has to be added to this list by hand to be covered.
    for (auto kind : {EventKind::kill, EventKind::death, EventKind::assist, EventKind::objective, EventKind::manual}) {
        EXPECT_EQ(event_kind_from_name(event_kind_name(kind)), kind);
    }
    EXPECT_FALSE(event_kind_from_name("Kill"));
    EXPECT_FALSE(event_kind_from_name(""));
}

}  // namespace
