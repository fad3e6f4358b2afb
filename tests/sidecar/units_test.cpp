#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "sidecar/black_detector.hpp"
#include "sidecar/child_processes.hpp"
#include "sidecar/muxer_stall.hpp"
#include "sidecar/muxer_watch.hpp"
#include "sidecar/obs_api.hpp"
#include "sidecar/picture_repeats.hpp"
#include "sidecar/recorded_file.hpp"
#include "sidecar/recording.hpp"
#include "sidecar/replay_saves.hpp"
#include "sidecar/x11_targets.hpp"

using namespace halvo::sidecar;
using halvo::common::MonitorSource;
using halvo::common::WindowSource;

namespace {

// ---- Replay saves ----------------------------------------------------------------------------

// libobs is asked one save at a time: commands that come while it writes wait and are asked
// together once it answers, and each answer names the last command its file answers.
TEST(ReplaySaveLine, OneSaveOfLibobsAtATime) {
    using Clock = ReplaySaveLine::Clock;
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    ReplaySaveLine line;
    line.set_answer_bound(std::chrono::seconds(135));
    EXPECT_FALSE(line.saved("/r/a.mp4")) << "libobs saved nothing asked";

    ASSERT_TRUE(line.request());
    line.asked(t0);
    EXPECT_FALSE(line.request()) << "waits behind the first";
    EXPECT_FALSE(line.request());
    auto first = line.saved("/r/b.mp4");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 1u);
    EXPECT_EQ(first->asked, t0);
    EXPECT_TRUE(first->ask_again);
    EXPECT_FALSE(first->late);
    line.asked(t0 + std::chrono::seconds(40));
    auto second = line.saved("/r/c.mp4");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 3u) << "one file for both commands that waited";
    EXPECT_EQ(second->asked, t0 + std::chrono::seconds(40));
    EXPECT_FALSE(second->ask_again);

    // A refusal answers its commands; the next is asked at once.
    ASSERT_TRUE(line.request());
    line.refused();
    EXPECT_FALSE(line.saved("/r/c.mp4"));
    ASSERT_TRUE(line.request());
    line.asked(t0 + std::chrono::seconds(51));
    auto last = line.saved("/r/d.mp4");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number, 5u);
    EXPECT_FALSE(last->ask_again);
}

// A save libobs leaves unanswered is given up once the replay buffer's length and the margin have
// passed (25 s here), which frees the commands behind it. Its file may still come, before or after
// the next one's: libobs names the file it began for the save given up, and that file answers the
// save given up only, never a later one. One libobs had not begun is folded into the next ask.
struct SaveStep {
    enum Kind { request, tick, file } kind;
    int second = 0;            // when it happens, from the first ask
    std::string path;          // tick: the file libobs's muxer writes now; file: the file written
    std::uint64_t answers = 0; // tick: the save given up (0: none); file: the save answered (0: none)
    bool late = false;         // file: the answer to a save given up
};
struct GiveUpCase {
    const char* name;
    std::vector<SaveStep> steps;
};
void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class ReplaySaveGiveUp : public ::testing::TestWithParam<GiveUpCase> {};

TEST_P(ReplaySaveGiveUp, LateFilesAnswerOnlyTheSaveGivenUp) {
    using Clock = ReplaySaveLine::Clock;
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    ReplaySaveLine line;
    line.set_answer_bound(std::chrono::seconds(25));
    std::uint64_t asked_for = 0;
    Clock::time_point asked_at{};
    const auto ask = [&](int second) {
        asked_at = t0 + std::chrono::seconds(second);
        line.asked(asked_at);
        asked_for = line.received();
    };
    std::map<std::uint64_t, Clock::time_point> asked_times;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const auto& step = GetParam().steps[i];
        SCOPED_TRACE(i);
        const auto now = t0 + std::chrono::seconds(step.second);
        switch (step.kind) {
            case SaveStep::request:
                if (line.request()) ask(step.second);
                break;
            case SaveStep::tick: {
                const auto given_up = line.give_up_overdue(now, step.path);
                ASSERT_EQ(given_up ? given_up->number : 0, step.answers);
                if (!given_up) break;
                EXPECT_EQ(given_up->waited, now - asked_at);
                asked_times[given_up->number] = asked_at;
                if (given_up->ask_waiting) ask(step.second);
                break;
            }
            case SaveStep::file: {
                const auto answer = line.saved(step.path);
                ASSERT_EQ(answer ? answer->number : 0, step.answers);
                if (!answer) break;
                EXPECT_EQ(answer->late, step.late);
                // A late file ends where its own save was asked, not where the next one was.
                EXPECT_EQ(answer->asked, step.late ? asked_times.at(answer->number) : asked_at);
                if (answer->ask_again) ask(step.second);
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaySaveGiveUp,
    ::testing::Values(
        GiveUpCase{"HungMuxerThenItsFileBeforeTheNext",
                   {{SaveStep::request, 0},
                    {SaveStep::request, 5},
                    {SaveStep::request, 6},
                    {SaveStep::tick, 24, "/r/1.mp4", 0},
                    {SaveStep::tick, 25, "/r/1.mp4", 1},
                    {SaveStep::file, 26, "/r/1.mp4", 1, true},
                    {SaveStep::file, 27, "/r/2.mp4", 3}}},
        GiveUpCase{"ItsFileAfterTheNext",
                   {{SaveStep::request, 0},
                    {SaveStep::request, 5},
                    {SaveStep::tick, 25, "/r/1.mp4", 1},
                    {SaveStep::file, 26, "/r/2.mp4", 2},
                    {SaveStep::file, 40, "/r/1.mp4", 1, true},
                    {SaveStep::file, 41, "/r/1.mp4", 0}}},
        GiveUpCase{"NoCommandWaitsThenTheNextIsAskedAtOnce",
                   {{SaveStep::request, 0},
                    {SaveStep::file, 1, "/r/0.mp4", 1},
                    {SaveStep::request, 2},
                    {SaveStep::tick, 27, "/r/1.mp4", 2},
                    {SaveStep::tick, 60, "/r/1.mp4", 0},
                    {SaveStep::request, 61},
                    {SaveStep::tick, 85, "/r/1.mp4", 0},
                    {SaveStep::file, 86, "/r/1.mp4", 2, true},
                    {SaveStep::file, 87, "/r/3.mp4", 3}}},
        // No muxer runs: libobs had not begun the save given up.
        GiveUpCase{"NotBegunAndNothingAskedSinceItsFileStillAnswersIt",
                   {{SaveStep::request, 0},
                    {SaveStep::file, 1, "/r/0.mp4", 1},
                    {SaveStep::request, 2},
                    {SaveStep::tick, 27, "", 2},
                    {SaveStep::file, 30, "/r/1.mp4", 2, true}}},
        GiveUpCase{"NotBegunIsFoldedIntoTheNextAsk",
                   {{SaveStep::request, 0},
                    {SaveStep::request, 3},
                    {SaveStep::tick, 25, "", 1},
                    {SaveStep::file, 30, "/r/1.mp4", 2}}},
        // libobs still writes the first one's file: the later ones are not begun.
        GiveUpCase{"EveryLaterSaveAlsoUnanswered",
                   {{SaveStep::request, 0},
                    {SaveStep::request, 1},
                    {SaveStep::tick, 25, "/r/1.mp4", 1},
                    {SaveStep::request, 30},
                    {SaveStep::tick, 49, "/r/1.mp4", 0},
                    {SaveStep::tick, 50, "/r/1.mp4", 2},
                    {SaveStep::tick, 75, "/r/1.mp4", 3},
                    {SaveStep::file, 76, "/r/1.mp4", 1, true},
                    {SaveStep::file, 77, "/r/2.mp4", 3, true},
                    {SaveStep::file, 78, "/r/3.mp4", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaySaveLine, TheFileOfAnEndedMuxerIsToldAsNotWhole) {
    using Clock = ReplaySaveLine::Clock;
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    ReplaySaveLine line;
    line.set_answer_bound(std::chrono::seconds(25));
    ASSERT_TRUE(line.request());
    line.asked(t0);
    const auto given_up = line.give_up_overdue(t0 + std::chrono::seconds(25), "/r/1.mp4");
    ASSERT_TRUE(given_up);
    EXPECT_EQ(given_up->file, "/r/1.mp4");
    EXPECT_FALSE(given_up->ask_waiting);
    line.writer_ended("/r/1.mp4");
    const auto late = line.saved("/r/1.mp4");
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->late);
    EXPECT_TRUE(late->writer_ended);
}

// A muxer ended midway leaves a file that is not whole, whether its save was given up or not.
TEST(ReplaySaveLine, AnEndedMuxersFileIsNotWholeEvenWithinItsBound) {
    using Clock = ReplaySaveLine::Clock;
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    ReplaySaveLine line;
    ASSERT_TRUE(line.request());
    line.asked(t0);
    line.writer_ended("/r/1.mp4");
    const auto answer = line.saved("/r/1.mp4");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->number, 1u);
    EXPECT_FALSE(answer->late);
    EXPECT_TRUE(answer->writer_ended);
    ASSERT_TRUE(line.request());
    line.asked(t0 + std::chrono::seconds(5));
    const auto next = line.saved("/r/2.mp4");
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->writer_ended);
}

// libobs stops the replay buffer: the saves it had not begun and those waiting are lost with it;
// one whose file it had begun keeps that file, from the stopped buffer, as its late answer; saves
// asked afterwards of the new buffer are asked at once and answered by its files.
struct LossCase {
    const char* name;
    int requests;                       // saves asked before the loss (the first of libobs)
    std::string writing;                // the file libobs's muxer writes at the loss
    std::optional<std::uint64_t> lost;  // what the loss answers
    std::string stopped_file;           // a file the stopped buffer tells afterwards ("": none)
    std::uint64_t stopped_answers;      // the save it answers, late (0: none)
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class ReplayBufferLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(ReplayBufferLoss, TheSavesNotBegunAreLostWithIt) {
    using Clock = ReplaySaveLine::Clock;
    const auto& c = GetParam();
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    ReplaySaveLine line;
    line.set_answer_bound(std::chrono::seconds(25));
    for (int k = 0; k < c.requests; ++k)
        if (line.request()) line.asked(t0);
    EXPECT_EQ(line.buffer_lost(c.writing), c.lost);
    EXPECT_FALSE(line.overdue(t0 + std::chrono::hours(1))) << "nothing is waited for from the stopped buffer";
    if (!c.stopped_file.empty()) {
        const auto late = line.saved(c.stopped_file, true);
        ASSERT_EQ(late ? late->number : 0, c.stopped_answers);
        if (late) {
            EXPECT_TRUE(late->late);
        }
    }
    ASSERT_TRUE(line.request()) << "the new buffer is asked at once";
    line.asked(t0 + std::chrono::seconds(30));
    const auto fresh = line.saved("/r/new.mp4");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->number, static_cast<std::uint64_t>(c.requests) + 1);
    EXPECT_FALSE(fresh->late);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayBufferLoss,
    ::testing::Values(LossCase{"NothingUnderWay", 0, "", std::nullopt, "", 0},
                      LossCase{"NotBegunLosesItAndThoseWaiting", 3, "", 3, "/r/1.mp4", 1},
                      LossCase{"BegunKeepsItsFileThoseWaitingAreLost", 2, "/r/1.mp4", 2, "/r/1.mp4", 1},
                      LossCase{"OnlyTheOneBegun", 1, "/r/1.mp4", std::nullopt, "/r/1.mp4", 1},
                      LossCase{"AnUnknownFileOfTheStoppedBufferAnswersNothing", 1, "/r/1.mp4", std::nullopt,
                               "/r/other.mp4", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Whether a replay file's muxer makes progress ----------------------------------------------

// Looks every half second at the muxer of one file. `work(second)` is what it did so far then;
// the muxer is hung only once it has done nothing for 10 s.
struct StallCase {
    const char* name;
    std::function<std::optional<MuxerWork>(double)> work;
    std::function<std::string(double)> file;
    double hung_at;  // the second it is found hung; < 0: never within 40 s
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class MuxerStallLooks : public ::testing::TestWithParam<StallCase> {};

TEST_P(MuxerStallLooks, OnlyAMuxerThatDoesNothingIsHung) {
    const auto& c = GetParam();
    const auto t0 = MuxerStall::Clock::time_point{} + std::chrono::hours(1);
    MuxerStall stall(std::chrono::seconds(10));
    double hung = -1;
    for (double second = 0; second <= 40 && hung < 0; second += 0.5) {
        const auto at = t0 + std::chrono::milliseconds(static_cast<int>(second * 1000));
        if (stall.look(c.file(second), c.work(second), at)) hung = second;
    }
    EXPECT_DOUBLE_EQ(hung, c.hung_at);
}

const auto kOneFile = [](double) { return std::string("/r/1.mp4"); };

INSTANTIATE_TEST_SUITE_P(
    Table, MuxerStallLooks,
    ::testing::Values(
        // Frozen from the start (stopped, or waiting in its open for good).
        StallCase{"DoesNothing", [](double) { return MuxerWork{3, 4096, 0}; }, kOneFile, 10.0},
        // Writes for 5 s, then stops.
        StallCase{"StopsAfterAWhile",
                  [](double s) { return MuxerWork{static_cast<std::uint64_t>(std::min(s, 5.0) * 10), 0, 0}; },
                  kOneFile, 15.0},
        // Runs a few milliseconds every 2 s: slow, never hung.
        StallCase{"SlowedToAMomentEveryTwoSeconds",
                  [](double s) { return MuxerWork{0, static_cast<std::uint64_t>(s / 2) * 1000, 0}; }, kOneFile, -1},
        // Only its file grows (the counters of /proc could not be read).
        StallCase{"OnlyItsFileGrows", [](double s) { return MuxerWork{0, 0, static_cast<std::uint64_t>(s * 2)}; },
                  kOneFile, -1},
        // Each file's muxer does nothing for 6 s, then the next file begins.
        StallCase{"EachFileItsOwnMuxer", [](double) { return MuxerWork{1, 1, 1}; },
                  [](double s) { return "/r/" + std::to_string(static_cast<int>(s / 6)) + ".mp4"; }, -1},
        // No muxer runs.
        StallCase{"NoMuxer", [](double) { return std::optional<MuxerWork>(); }, kOneFile, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The muxer's bound during a stop ----------------------------------------------------------

// A child of this process stands for libobs's muxer: hung (stopped, as a machine that no longer
// schedules it leaves it) or finishing its file by itself. The watch's lines go to a standard
// error read late, so telling them takes a while, as it does on a busy machine.
struct WatchCase {
    const char* name;
    bool hung;
    bool forced;
    bool beside;                     // a thread watches while the stop runs
    std::chrono::milliseconds longest, grace;
    bool ended_during_the_stop;      // the stop returns only once the muxer is gone
    bool named;                      // settle() names the muxer ended
};
void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }

class MuxerWatchStop : public ::testing::TestWithParam<WatchCase> {
protected:
    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    pid_t spawn(const char* seconds) {
        char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>(seconds), nullptr};
        EXPECT_EQ(::posix_spawnp(&child_, "sleep", nullptr, nullptr, argv, environ), 0);
        return child_;
    }
    static bool all_gone() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!running_descendants().empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    pid_t child_ = -1;
};

TEST_P(MuxerWatchStop, SettleNamesWhatWasEndedAndNothingElse) {
    const auto& c = GetParam();
    const pid_t muxer = spawn(c.hung ? "600" : "0.3");
    if (c.hung) {
        ASSERT_EQ(::kill(muxer, SIGSTOP), 0);
    }
    std::mutex told_mutex;
    std::vector<std::string> told;
    std::optional<std::string> settled;
    {
        MuxerWatch watch(
            std::chrono::steady_clock::now(), {c.longest, c.grace},
            [&](const std::string& line) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::lock_guard lock(told_mutex);
                told.push_back(line);
            },
            c.beside);
        if (c.forced) watch.forced();
        if (c.ended_during_the_stop) {
            ASSERT_TRUE(all_gone()) << "the watch never ended the muxer";
        }
        settled = watch.settle();
    }
    std::lock_guard lock(told_mutex);
    if (c.named) {
        ASSERT_TRUE(settled) << "a muxer ended, yet the stop would be told as its outputs reported it";
        EXPECT_NE(settled->find("muxer de libobs bloqué (sleep) : arrêté de force"), std::string::npos) << *settled;
        EXPECT_EQ(told, std::vector<std::string>{*settled}) << "said once, in the same words";
        EXPECT_TRUE(running_descendants().empty());
    } else {
        EXPECT_FALSE(settled) << *settled;
        EXPECT_TRUE(told.empty());
        if (c.hung) EXPECT_EQ(running_descendants().size(), 1u) << "ended after the watch had settled";
        else EXPECT_TRUE(running_descendants().empty()) << "settled before the muxer finished";
    }
}

using std::chrono::hours;
using std::chrono::milliseconds;
INSTANTIATE_TEST_SUITE_P(
    Table, MuxerWatchStop,
    ::testing::Values(
        WatchCase{"ForcedAndHung", true, true, true, hours(1), milliseconds(100), false, true},
        WatchCase{"EndedDuringASlowRelease", true, false, true, milliseconds(100), hours(1), true, true},
        WatchCase{"ForcedAndHungWithoutAThread", true, true, false, hours(1), milliseconds(100), false, true},
        WatchCase{"ForcedAndFinishingByItself", false, true, true, hours(1), hours(1), false, false},
        WatchCase{"NothingForcedNothingDue", true, false, true, hours(1), hours(1), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two children stand for libobs's muxers during a stop, both doing nothing: one was given all its
// data (the writing end of the pipe it reads is closed here, as libobs closes it at a file's end),
// the other still waits for data that libobs holds. Only the first is hung at its end: it is ended
// long before the stop's bound, and the stop names it; the other is left to that bound.
TEST(MuxerWatchAtTheEnd, EndsOnlyTheMuxerThatWasGivenAllItsData) {
    auto reading_a_pipe = [](int& write_end) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        write_end = fds[1];
        return pid;
    };
    int given_all_end = -1, still_fed_end = -1;
    const pid_t given_all = reading_a_pipe(given_all_end);
    const pid_t still_fed = reading_a_pipe(still_fed_end);
    ::close(given_all_end);

    std::vector<std::string> told;
    std::mutex told_mutex;
    std::optional<std::string> settled;
    {
        MuxerWatch watch(std::chrono::steady_clock::now(),
                         {std::chrono::hours(1), std::chrono::hours(1), std::chrono::milliseconds(300)},
                         [&](const std::string& line) {
                             std::lock_guard lock(told_mutex);
                             told.push_back(line);
                         });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (::waitpid(given_all, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        settled = watch.settle();
    }
    const bool still_fed_runs = ::waitpid(still_fed, nullptr, WNOHANG) == 0;
    ::kill(given_all, SIGKILL);
    ::kill(still_fed, SIGKILL);
    ::waitpid(given_all, nullptr, 0);
    ::waitpid(still_fed, nullptr, 0);
    ::close(still_fed_end);

    ASSERT_TRUE(settled) << "the muxer hung at its end was never ended";
    EXPECT_EQ(settled->rfind("muxer de libobs figé après ses dernières données (sleep) : arrêté ", 0), 0u) << *settled;
    std::lock_guard lock(told_mutex);
    EXPECT_EQ(told, std::vector<std::string>{*settled}) << "said once, in the same words";
    EXPECT_TRUE(still_fed_runs) << "a muxer still waiting for libobs's data was ended before the stop's bound";
}

// ---- Repeated pictures -----------------------------------------------------------------------

// Frames handed to the encoders every 25 ms, one letter each: the same letter is the same picture
// memory (a repeat), another letter a new picture.
struct RepeatCase {
    const char* name;
    std::string frames;
    std::uint64_t from_ms, to_ms;  // the span a saved replay covers
    std::vector<std::pair<std::uint64_t, std::uint64_t>> named_ms;
};
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class PictureRepeatRuns : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(PictureRepeatRuns, LongRunsOfOnePictureAreNamedWithTheirTimes) {
    const auto& c = GetParam();
    constexpr std::uint64_t kMs = 1'000'000;
    constexpr std::uint64_t kBase = 3'600'000 * kMs;  // an hour into the monotonic clock
    static const std::string pictures(26, ' ');
    PictureRepeats repeats;
    for (std::size_t k = 0; k < c.frames.size(); ++k)
        repeats.frame(kBase + k * 25 * kMs, &pictures[static_cast<std::size_t>(c.frames[k] - 'A')]);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> named;
    for (const auto& [from, to] : repeats.between(kBase + c.from_ms * kMs, kBase + c.to_ms * kMs))
        named.emplace_back((from - kBase) / kMs, (to - kBase) / kMs);
    EXPECT_EQ(named, c.named_ms);

    repeats.clear();
    EXPECT_TRUE(repeats.between(kBase, kBase + c.frames.size() * 25 * kMs).empty()) << "a new recording starts clean";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureRepeatRuns,
    ::testing::Values(
        RepeatCase{"HalfASecondIsNotNamed", std::string(20, 'A') + "B", 0, 100'000, {}},
        RepeatCase{"OverHalfASecondIsNamed", std::string(21, 'A') + "B", 0, 100'000, {{0, 525}}},
        RepeatCase{"DistinctFramesEndTheRun", std::string(30, 'A') + "BCDEFGH", 0, 100'000, {{0, 750}}},
        RepeatCase{"OnlyTheFrameBeforeCounts", "AB" + std::string(25, 'A') + "C", 0, 100'000, {{50, 675}}},
        RepeatCase{"TwoRuns", std::string(25, 'A') + "B" + std::string(25, 'C') + "D", 0, 100'000,
                   {{0, 625}, {650, 1275}}},
        RepeatCase{"StillShownUpToItsLatestFrame", std::string(40, 'A'), 0, 100'000, {{0, 975}}},
        RepeatCase{"StillShownCutAtTheSpansEnd", std::string(40, 'A'), 0, 800, {{0, 800}}},
        RepeatCase{"StillShownTooShortBeforeTheSpansEnd", std::string(40, 'A'), 0, 400, {}},
        RepeatCase{"ARunOverlappingTheSpanIsNamedWhole", std::string(30, 'A') + "BBBBB", 700, 100'000, {{0, 750}}},
        RepeatCase{"ARunBeforeTheSpanIsNot", std::string(30, 'A') + "BBBBB", 800, 100'000, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Black-picture sampling ------------------------------------------------------------------

struct Plane {
    std::uint32_t width, height, linesize;
    std::vector<std::uint8_t> bytes;
    Plane(std::uint32_t w, std::uint32_t h, std::uint8_t fill, std::uint32_t pad = 0)
        : width(w), height(h), linesize(w + pad), bytes(std::size_t(w + pad) * h, fill) {}
};

struct LumaCase {
    const char* name;
    std::uint8_t fill;
    std::uint8_t odd_sample;  // value put at the grid's first sample (0 = none)
    double mean;
    bool dark;
};

class LumaGrid : public ::testing::TestWithParam<LumaCase> {};

TEST_P(LumaGrid, MeanAndDarkness) {
    const auto& c = GetParam();
    Plane p(1280, 720, c.fill, 64);
    if (c.odd_sample) p.bytes[0] = c.odd_sample;
    auto s = sample_luma(p.bytes.data(), p.linesize, p.width, p.height);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->mean, c.mean, 1e-9);
    EXPECT_EQ(is_dark(*s), c.dark);
}

INSTANTIATE_TEST_SUITE_P(Table, LumaGrid,
                         ::testing::Values(LumaCase{"LimitedRangeBlack", 16, 0, 16.0, true},
                                           LumaCase{"Dark21", 21, 0, 21.0, true},
                                           LumaCase{"Bright22", 22, 0, 22.0, false},
                                           LumaCase{"OneBrightSample", 16, 30, 16.0 + 14.0 / 2304, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LumaGridSampling, NarrowPlanesRepeatColumnsAndUnreadablePlanesAreIgnored) {
    // 40 columns: column c*40/64; marking column 39 (reached by c=63 only) shows the grid's
    // right edge; a plane narrower in line size than the width is not counted.
    Plane p(40, 20, 16);
    for (std::uint32_t y = 0; y < 20; ++y) p.bytes[y * 40 + 39] = 16 + 36;
    auto s = sample_luma(p.bytes.data(), 40, 40, 20);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->mean, 16.0 + 36.0 * 36 / 2304, 1e-9);
    EXPECT_FALSE(sample_luma(p.bytes.data(), 39, 40, 20));
    EXPECT_FALSE(sample_luma(nullptr, 40, 40, 20));
    EXPECT_FALSE(sample_luma(p.bytes.data(), 40, 0, 20));
}

TEST(BlackStatsCounting, RunsBrightnessAndDarkSeconds) {
    begin_black_stats(64, 36);
    for (int k = 0; k < 7; ++k) count_frame({16.0, 0});
    EXPECT_EQ(black_stats_snapshot().consecutive, 7u);
    count_frame({22.0, 0});
    auto s = black_stats_snapshot();
    EXPECT_EQ(s.examined, 8u);
    EXPECT_EQ(s.dark, 7u);
    EXPECT_EQ(s.consecutive, 0u);
    EXPECT_DOUBLE_EQ(dark_seconds(s), 3.5);

    begin_black_stats(64, 36);
    EXPECT_DOUBLE_EQ(mean_brightness(black_stats_snapshot()), 0.0);
    for (double m : {17.0, 17.25, 18.0, 18.0}) count_frame({m, 0});  // sum 70.25 over 4: 17.5625
    EXPECT_DOUBLE_EQ(mean_brightness(black_stats_snapshot()), 17.6);
    count_frame({16.0, 0});
    reset_dark_run();
    EXPECT_EQ(black_stats_snapshot().consecutive, 0u);
}

TEST(BlackStatsCounting, CallbackSkipsFramesAndCountsNothingWhileMasked) {
    Plane p(64, 36, 16);
    video_data frame{};
    frame.data[0] = p.bytes.data();
    frame.linesize[0] = 64;
    begin_black_stats(64, 36);
    set_sampler_divisor(15);
    set_sampler_masked(false);
    for (int k = 0; k < 30; ++k) raw_frame_callback(nullptr, &frame);
    EXPECT_EQ(black_stats_snapshot().examined, 2u);
    set_sampler_masked(true);
    for (int k = 0; k < 30; ++k) raw_frame_callback(nullptr, &frame);
    EXPECT_EQ(black_stats_snapshot().examined, 2u);
    set_sampler_masked(false);
}

// ---- Texts from libobs and the log relay -----------------------------------------------------

TEST(LogRelay, LevelWordsAndLossyText) {
    struct Case {
        int level;
        std::string line;
    } cases[] = {{100, "[obs ERREUR] m\n"}, {-5, "[obs ERREUR] m\n"},   {150, "[obs ATTENTION] m\n"},
                 {200, "[obs ATTENTION] m\n"}, {201, "[obs info] m\n"}, {300, "[obs info] m\n"},
                 {301, ""},                  {400, ""}};
    for (const auto& c : cases) EXPECT_EQ(log_line(c.level, "m"), c.line) << c.level;
    EXPECT_EQ(log_line(300, "a\nb"), "[obs info] a\nb\n");

    EXPECT_EQ(utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8_lossy("cut \xE2\x82"), "cut \xEF\xBF\xBD");  // a character cut at the end
    EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(c_string_to_string(nullptr), "");
}

// ---- Candidates, encoders, sizes -------------------------------------------------------------

std::vector<std::string> names(const std::vector<CaptureCandidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) {
        out.push_back(c.display_name + "/" + c.source_id + "/" + c.selector);
        if (!c.game_window.empty()) out.back() += "+" + c.game_window;
    }
    return out;
}

TEST(CaptureCandidates, OrderBySourceAndMethod) {
    using V = std::vector<std::string>;
    EXPECT_EQ(names(capture_candidates(WindowSource{"W"})),
              (V{"fenêtre WGC/halvo_game_picture/W", "fenêtre BitBlt/halvo_game_picture/W"}));
    EXPECT_EQ(names(capture_candidates(MonitorSource{"M", std::nullopt, std::nullopt})),
              (V{"écran DXGI/halvo_game_picture/M", "écran WGC/halvo_game_picture/M"}));
    EXPECT_EQ(names(capture_candidates(MonitorSource{"M", 0, std::string("W")})),
              (V{"écran DXGI/halvo_game_picture/M+W", "écran WGC/halvo_game_picture/M+W",
                 "fenêtre WGC/halvo_game_picture/W"}));
    EXPECT_EQ(names(capture_candidates(MonitorSource{"M", 2, std::string("W")})),
              (V{"écran WGC/halvo_game_picture/M+W", "écran DXGI/halvo_game_picture/M+W",
                 "fenêtre WGC/halvo_game_picture/W"}));
}

// What our picture source is told: a window spec that can name no window makes no window capture,
// and leaves a monitor capture without the game's pixels to put in place.
TEST(CaptureCandidates, SettingsOfThePictureSource) {
    const std::string game = "League of Legends (TM) Client:RiotWindowClass:League of Legends.exe";
    struct Case {
        CaptureCandidate candidate;
        std::optional<std::string> settings;
    };
    const Case cases[] = {
        {window_capture_candidate(game, kWindowReopenedLabel),
         R"({"fps":60,"kind":"window","monitor":"","window":")" + game + R"("})"},
        {window_capture_candidate(":RiotWindowClass:", kWindowLabel), std::nullopt},
        {monitor_capture_candidate("DP-1", 2, game), R"({"fps":60,"kind":"monitor","monitor":"DP-1","window":")" + game + R"("})"},
        {monitor_capture_candidate("DP-1", 1, "League of Legends (TM) Client"),
         R"({"fps":60,"kind":"monitor","monitor":"DP-1","window":""})"},
    };
    for (const auto& c : cases) {
        const auto settings = candidate_settings(c.candidate, 60);
        std::optional<std::string> text;
        if (settings) {
            halvo::common::json object = halvo::common::json::object();
            for (const auto& [key, value] : *settings) object[key] = value;
            text = object.dump();
        }
        EXPECT_EQ(text, c.settings) << c.candidate.display_name << " " << c.candidate.selector;
    }
}

// A monitor name the desktop gives that no monitor has stands for the first monitor.
TEST(CaptureCandidates, MonitorNameGivenToTheCapture) {
    using V = std::vector<std::string>;
    EXPECT_EQ(monitor_name(V{"DP-1", "HDMI-1"}, "HDMI-1"), "HDMI-1");
    EXPECT_EQ(monitor_name(V{"DP-1", "HDMI-1"}, "\\\\.\\DISPLAY2"), "DP-1");
    EXPECT_EQ(monitor_name(V{""}, "screen"), "screen");
    EXPECT_EQ(monitor_name(V{""}, "DP-1"), "screen");
    EXPECT_EQ(monitor_name(V{}, "DP-1"), "DP-1");
}

TEST(EncoderChoice, PreferenceOrderAmongOffered) {
    using V = std::vector<std::string>;
    EXPECT_EQ(preferred_encoders({"ffmpeg_aac", "obs_x264", "jim_nvenc", "ffmpeg_vaapi"}), (V{"jim_nvenc", "obs_x264"}));
    EXPECT_EQ(preferred_encoders({"ffmpeg_aac", "OBS_X264"}), V{});
}

TEST(VideoClamp, FrameRateAndSizes) {
    struct Case {
        std::uint32_t fps, base_width, width, height;
        VideoSize want;
    } cases[] = {
        {0, 1, 1, 0, {10, 2, 2, 2, 2}},
        {500, 1921, 1281, 721, {120, 1921, 2, 1280, 720}},
        {30, 1920, 1280, 720, {30, 1920, 2, 1280, 720}},
    };
    for (const auto& c : cases) {
        halvo::common::StartCommand s;
        s.fps = c.fps;
        s.base_width = c.base_width;
        s.width = c.width;
        s.height = c.height;
        auto v = clamp_video(s);
        EXPECT_EQ(v.fps, c.want.fps);
        EXPECT_EQ(v.base_width, c.want.base_width);
        EXPECT_EQ(v.base_height, 2u);
        EXPECT_EQ(v.width, c.want.width);
        EXPECT_EQ(v.height, c.want.height);
    }
}

// ---- The recording's file at the stop ----------------------------------------------------------

std::string box(const std::string& type, std::size_t payload, bool wide = false) {
    std::string out;
    const std::uint64_t size = payload + (wide ? 16 : 8);
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(wide ? 1 : size, 4);
    out += type;
    if (wide) put(size, 8);
    return out + std::string(payload, '\x42');
}

TEST(RecordedFileCheck, OnlyAWholeMp4Passes) {
    struct Case {
        const char* what;
        std::string bytes;
        RecordedFile expected;
    } cases[] = {
        {"index after the media", box("ftyp", 8) + box("mdat", 300) + box("moov", 40), RecordedFile::whole},
        {"index first", box("ftyp", 8) + box("moov", 40) + box("free", 0) + box("mdat", 300), RecordedFile::whole},
        {"64-bit media size", box("ftyp", 8) + box("mdat", 300, true) + box("moov", 40), RecordedFile::whole},
        {"the muxer died before the index", box("ftyp", 8) + box("free", 0) + box("mdat", 300), RecordedFile::torn},
        {"media size never written back", box("ftyp", 8) + std::string("\0\0\0\0mdat", 8) + std::string(300, 'x'),
         RecordedFile::torn},
        {"cut inside the media", (box("ftyp", 8) + box("mdat", 300) + box("moov", 40)).substr(0, 200), RecordedFile::torn},
        {"cut inside the index", (box("ftyp", 8) + box("mdat", 30) + box("moov", 40)).substr(0, 80), RecordedFile::torn},
        {"a few stray bytes at the end", box("ftyp", 8) + box("moov", 40) + "abc", RecordedFile::torn},
        {"a size smaller than its header", box("ftyp", 8) + std::string("\0\0\0\4moov", 8), RecordedFile::torn},
        {"not an MP4 at all", std::string(4096, 'x'), RecordedFile::torn},
        {"no byte", "", RecordedFile::empty},
    };
    char pattern[] = "/tmp/halvo-recorded-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::filesystem::path dir = pattern;
    for (const auto& c : cases) {
        const auto file = dir / "HALVO_x.mp4";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(check_recorded_file(file), c.expected) << c.what;
    }
    EXPECT_EQ(check_recorded_file(dir / "gone" / "HALVO_x.mp4"), RecordedFile::missing);
    std::filesystem::create_directory(dir / "folder.mp4");
    EXPECT_EQ(check_recorded_file(dir / "folder.mp4"), RecordedFile::empty);
    std::filesystem::remove_all(dir);

    EXPECT_EQ(recorded_file_failure(RecordedFile::whole, "/v/a.mp4"), std::nullopt);
    EXPECT_EQ(recorded_file_failure(RecordedFile::missing, "/v/a.mp4"),
              "fichier de l’enregistrement introuvable à l’arrêt : /v/a.mp4");
}

}  // namespace
