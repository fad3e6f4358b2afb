// The values a recording starts and ends with: capture geometry, bit rates, replay buffer,
// identifiers, the sidecar's place, the library limit, the clip plan and the closing line.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/window_details.hpp"
#include "record/disk_watch.hpp"
#include "record/library/description_files.hpp"
#include "record/library/library.hpp"
#include "record/recorder.hpp"
#include "record/recording_end.hpp"
#include "record/recording_start.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::library;
using halvo::platform::GameWindow;
using halvo::platform::MonitorInfo;
using halvo::platform::ScreenRect;
using halvo::platform::WindowDetails;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is written and closed when the statement ends. The parent
// folder has to exist already: a failed open goes unreported here and would show up later as a
// wrong expectation.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

}  // namespace

// Runs each row through capture_geometry and feeds the resulting size to recording_bitrate, so a
// wrong size also shows as a wrong rate. Single calls at the end cover frame rates and missing
// window details.
TEST(RecordingStartValues, GeometryAndBitrate) {
    struct Case {
        const char* what;
        const char* method;
        ScreenRect client;
        // Without an outer rectangle the client area gives the window's size. When one is present,
        // the window method measures that instead, as the 640x361 row shows against its 638x331
        // client.
        std::optional<ScreenRect> outer;
        ScreenRect monitor;
        const char* quality;
        std::uint32_t fps;
        bool captures_window;
        std::uint32_t width, height;
        std::uint32_t bitrate;
    };
    const ScreenRect hd{0, 0, 1920, 1080};
    // Window sizes are rounded down to even numbers: 1917 gives 1916, and 361 gives 360. The rate
    // follows the pixel count and is truncated: 5,200,000 * 1916 / 1920 = 5,189,166.67, expected
    // as 5,189,166.
    const std::vector<Case> cases = {
        {"borderless on its monitor", "screen", hd, hd, hd, "balanced", 30, false, 1920, 1080, 5'200'000},
        {"2 px off: still the monitor", "screen", {2, 2, 1918, 1078}, std::nullopt, hd, "balanced", 30, false, 1920, 1080,
         5'200'000},
        {"3 px off: the window", "screen", {3, 0, 1917, 1080}, std::nullopt, hd, "balanced", 30, true, 1916, 1080, 5'189'166},
        {"the window method never takes the monitor", "window", hd, hd, hd, "balanced", 30, true, 1920, 1080, 5'200'000},
        {"odd outer size, floor of the rate", "window", {10, 30, 638, 331}, ScreenRect{9, 0, 640, 361}, hd, "performance", 30,
         true, 640, 360, 1'500'000},
        {"4K ultra 60: capped", "screen", {0, 0, 3840, 2160}, std::nullopt, {0, 0, 3840, 2160}, "ultra", 60, false, 3840, 2160,
         60'000'000},
        {"fps setting 45 is 30 frames with the lower factor", "screen", hd, hd, hd, "quality", 45, false, 1920, 1080,
         9'100'000},
    };
    for (const auto& c : cases) {
        GameWindow game;
        game.width = c.client.width;
        game.height = c.client.height;
        WindowDetails details;
        details.client = c.client;
        details.outer = c.outer;
        const auto g = capture_geometry(c.method, game, details, MonitorInfo{"HDMI-1", c.monitor, true});
        EXPECT_EQ(g.captures_window, c.captures_window) << c.what;
        EXPECT_EQ(g.width, c.width) << c.what;
        EXPECT_EQ(g.height, c.height) << c.what;
        // A monitor is carried exactly when the window is not the source, so code reading the
        // geometry can rely on the two fields agreeing.
        EXPECT_EQ(g.monitor.has_value(), !c.captures_window) << c.what;
        EXPECT_EQ(recording_bitrate(g.width, g.height, c.quality, c.fps), c.bitrate) << c.what;
    }
    // Two rates come out, 30 and 60. Anything tested below 60 falls to 30, even 59, and 1000 is
    // held at 60.
    EXPECT_EQ(recording_fps(30), 30u);
    EXPECT_EQ(recording_fps(59), 30u);
    EXPECT_EQ(recording_fps(60), 60u);
    EXPECT_EQ(recording_fps(1000), 60u);

    // No readable client area or no monitor: the window, at the probe's size; never below 2.
    GameWindow tiny;
    // A size of 1 by 0 must come out as 2 by 2: rounding down to even alone would give 0 by 0,
    // which is no picture size.
    tiny.width = 1;
    tiny.height = 0;
    const auto g = capture_geometry("screen", tiny, WindowDetails{}, std::nullopt);
    EXPECT_TRUE(g.captures_window);
    EXPECT_EQ(g, (CaptureGeometry{true, std::nullopt, 2, 2, 2, 2}));
}

// What the disk watch keeps free: 4 s of recording and 256 KiB for the closing writes, and while
// saves can be asked the replay buffer's file and its cut copy on top (a save writes both between
// two checks). At 6 Mbit/s plus the sound, 770,000 bytes a second.
TEST(RecordingStartValues, DiskMarginCountsTheWritesStillToCome) {
    struct Case {
        std::uint32_t bitrate, replay_seconds;
        std::uint64_t margin;
    };
    // The bitrate is divided by 8 and 20,000 bytes are added for sound: 6,000,000 / 8 + 20,000 =
    // 770,000. With a 41 s buffer that covers 4 + 2 * 41 = 86 seconds. The last row takes the
    // largest 32-bit bitrate, whose product passes 32 bits, so the sum has to be done in 64.
    for (const auto& c : {Case{6'000'000, 0, 770'000 * 4 + 262'144}, Case{6'000'000, 41, 770'000 * (4 + 82) + 262'144},
                          Case{0, 0, 20'000 * 4 + 262'144}, Case{4'294'967'295u, 131, 536'890'911ull * 266 + 262'144}}) {
        EXPECT_EQ(disk_margin_bytes(c.bitrate, c.replay_seconds), c.margin) << c.bitrate << " " << c.replay_seconds;
    }
}

TEST(RecordingStartValues, ReplayBufferAndMargins) {
    // The buffer is 11 s longer than the time asked for: 30 gives 41. The results are bounded too:
    // 5 would give 16 but comes out as 40, and 200 would give 211 but comes out as 131.
    EXPECT_EQ(replay_seconds(30), 41u);
    EXPECT_EQ(replay_seconds(5), 40u);
    EXPECT_EQ(replay_seconds(200), 131u);
    // Both sizes agree with one and a half times the encoded bytes, in millions, plus 64,
    // truncated: 5,200,000 / 8 * 41 is 26.65 million, times 1.5 is 39.975, plus 64 gives 103.
    EXPECT_EQ(replay_max_mb(5'200'000, 41), 103u);
    EXPECT_EQ(replay_max_mb(60'000'000, 131), 1537u);

    // Settings outside the range are pulled to its nearest end instead of being refused. The two
    // rounds together touch both ends: before 2 to 60, after 1 to 30, and the hotkey's reach 5 to
    // 120.
    Settings s;
    s.before = 0;
    s.after = 0;
    s.hotkeySeconds = 500;
    auto m = clamped_margins(s);
    EXPECT_EQ(m.before, 2);
    EXPECT_EQ(m.after, 1);
    EXPECT_EQ(m.manual_before, 120);
    s.before = 90;
    s.after = 45;
    s.hotkeySeconds = 1;
    m = clamped_margins(s);
    EXPECT_EQ(m.before, 60);
    EXPECT_EQ(m.after, 30);
    EXPECT_EQ(m.manual_before, 5);
}

// The identifier becomes a file name, so a space turns into an underscore and a colon into a dash,
// while the dot, plus sign, slashes and accented letter of these inputs are dropped. The third
// input shows that a path cannot climb out of the folder through it.
TEST(RecordingStartValues, IdentifierFromTheLogTimestamp) {
    EXPECT_EQ(recording_id("2026-03-01 21:05:09"), "HALVO_2026-03-01_21-05-09");
    EXPECT_EQ(recording_id("2026-03-01 21:05:09.123+01"), "HALVO_2026-03-01_21-05-0912301");
    EXPECT_EQ(recording_id("../é\\x"), "HALVO_x");
}

TEST(RecordingStartValues, TakenIdentifiersGetASuffix) {
    halvo::testkit::TempDir dir;
    const fs::path folder = dir.path();
    BusyGames busy;
    const std::string base = "HALVO_2026-03-01_21-05-09";
    // Asks again from the plain base at each call, so the answer depends on what the folder and
    // the busy set hold at that moment.
    auto unique = [&] {
        return unique_recording_id(base, [&](const std::string& id) { return recording_id_taken(folder, id, busy); });
    };
    EXPECT_EQ(unique(), base);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* expected;
    };
    // The order of the rows matters: each one takes the identifier the previous row was given, and
    // nothing is removed in between. Moving or dropping a row breaks the suffixes expected after
    // it.
    const std::vector<Case> cases = {
        {"its video", [&] { touch(folder / (base + ".mp4")); }, "-2"},
        {"the second's description", [&] { touch(folder / (base + "-2.json")); }, "-3"},
        {"the third's game summary", [&] { touch(folder / (base + "-3.partie.json")); }, "-4"},
        {"a clip of the fourth", [&] { touch(folder / (base + "-4_clip01.mp4")); }, "-5"},
        {"the fifth busy in the library", [&] { busy.mark(base + "-5"); }, "-6"},
    };
    for (const auto& c : cases) {
        c.make();
        EXPECT_EQ(unique(), base + c.expected) << c.what;
    }
    // A long base keeps the suffix and stays a valid identifier.
    const std::string long_base(85, 'a');
    // The predicate calls an 80-character name ending in 'a' taken, which is the base cut from 85
    // to 80. The next candidate must shorten the base to 78 to fit "-2"; cutting after adding the
    // suffix would lose it and give the same taken name again.
    const auto id = unique_recording_id(long_base, [&](const std::string& i) { return i.size() == 80 && i.back() == 'a'; });
    EXPECT_EQ(id.size(), 80u);
    EXPECT_EQ(id.substr(78), "-2");
}

TEST(RecordingStartValues, SidecarProgramAndEngineText) {
    halvo::testkit::TempDir dir;
    const fs::path env_dir = dir.path() / "env";
    const fs::path resources = dir.path() / "res";
    fs::create_directories(env_dir / "bin" / "64bit");
    fs::create_directories(resources / "obs" / "bin" / "64bit");
    // The folders exist but hold no program yet, so finding the directory alone must not count.
    // The resources copy is then created first, to prove the fallback before the environment's
    // copy takes precedence over it.
    EXPECT_EQ(find_sidecar_program(env_dir.string(), resources), std::nullopt);
    touch(resources / "obs" / "bin" / "64bit" / "halvo-obs");
    EXPECT_EQ(find_sidecar_program(env_dir.string(), resources), resources / "obs" / "bin" / "64bit" / "halvo-obs");
    touch(env_dir / "bin" / "64bit" / "halvo-obs");
    EXPECT_EQ(find_sidecar_program(env_dir.string(), resources), env_dir / "bin" / "64bit" / "halvo-obs");
    EXPECT_EQ(find_sidecar_program(std::nullopt, std::nullopt), std::nullopt);

    // With no reason to report, the engine's description stands alone. Otherwise the reason leads
    // and the description follows in parentheses.
    EXPECT_EQ(engine_text("", "Windows · fenêtre du jeu"), "Windows · fenêtre du jeu");
    EXPECT_EQ(engine_text("moteur libobs introuvable : moteur Windows", "Windows · écran du jeu"),
              "moteur libobs introuvable : moteur Windows (Windows · écran du jeu)");
}

TEST(RecordingStartValues, WindowSpecAsWineShowsTheGame) {
    halvo::common::WindowNames wine{"League of Legends (TM) Client", "League of Legends.exe", "League of Legends.exe"};
    // The parts are title, class and executable, joined by colons. Under Wine the class equals the
    // executable's name, hence the repetition.
    EXPECT_EQ(game_window_spec(wine, "League of Legends.exe"),
              "League of Legends (TM) Client:League of Legends.exe:League of Legends.exe");
    halvo::common::WindowNames windows_class{"a:b", "x", "RiotWindowClass"};
    // A colon inside the title is written as #3A, since a bare one would be read as the separator
    // and shift the later parts. An empty executable falls back to the game's usual name.
    EXPECT_EQ(game_window_spec(windows_class, ""), "a#3Ab:RiotWindowClass:League of Legends.exe");
    // Round trip: the text must parse back to a selector that matches the window it was built
    // from, so writer and parser have to change together.
    const auto selector = halvo::common::parse_window_selector(game_window_spec(wine, ""));
    ASSERT_TRUE(selector);
    EXPECT_TRUE(halvo::common::window_matches(*selector, wine));
}

TEST(WindowDetails, FrameExecutableAndNearestMonitor) {
    // The four extents are read as left, right, top, bottom: x = 100 - 4, y = 50 - 24, width = 800
    // + 4 + 4, height = 600 + 24 + 4. A missing or incomplete list leaves the client rectangle as
    // it was.
    EXPECT_EQ(halvo::platform::with_frame({100, 50, 800, 600}, std::vector<long>{4, 4, 24, 4}),
              (ScreenRect{96, 26, 808, 628}));
    EXPECT_EQ(halvo::platform::with_frame({100, 50, 800, 600}, std::nullopt), (ScreenRect{100, 50, 800, 600}));
    EXPECT_EQ(halvo::platform::with_frame({100, 50, 800, 600}, std::vector<long>{4, 4}), (ScreenRect{100, 50, 800, 600}));

    using std::string_literals::operator""s;
    // The command line holds arguments separated by NUL bytes, so the literal needs the s suffix:
    // a plain C string would stop at the first NUL and hide the second argument from the test.
    // Backslashes count as separators as well as slashes.
    EXPECT_EQ(halvo::platform::executable_from_cmdline("C:\\Riot Games\\League of Legends\\League of Legends.exe\0-x\0"s),
              "League of Legends.exe");
    EXPECT_EQ(halvo::platform::executable_from_cmdline("/usr/bin/game\0"s), "game");
    EXPECT_EQ(halvo::platform::executable_from_cmdline(""), "");

    const std::vector<MonitorInfo> monitors = {{"DP-1", {0, 0, 1920, 1080}, true}, {"DP-2", {1920, 0, 2560, 1440}, false}};
    // The window's left corner lies on DP-1, but 280 of its 400 pixels are on DP-2, which wins.
    // The next two windows touch neither monitor and go to the closest: 920 px below DP-1, then
    // far to the right of DP-2.
    EXPECT_EQ(halvo::platform::nearest_monitor(monitors, {1800, 10, 400, 300})->name, "DP-2");
    EXPECT_EQ(halvo::platform::nearest_monitor(monitors, {100, 2000, 10, 10})->name, "DP-1");
    EXPECT_EQ(halvo::platform::nearest_monitor(monitors, {9000, 100, 10, 10})->name, "DP-2");
    EXPECT_FALSE(halvo::platform::nearest_monitor({}, {0, 0, 1, 1}));
}

TEST(RecordingEndValues, PruneLimitAndEffectiveLength) {
    EXPECT_EQ(prune_limit_bytes(0.2), 1'073'741'824ull);
    EXPECT_EQ(prune_limit_bytes(5), 5 * 1'073'741'824ull);
    EXPECT_EQ(prune_limit_bytes(900), 500 * 1'073'741'824ull);
    // NaN fails every ordered comparison, so an ordinary clamp can let it through, and converting
    // it to an integer is undefined. It has to end at the lower bound of 1 GiB.
    EXPECT_EQ(prune_limit_bytes(std::nan("")), 1'073'741'824ull);

    // The arguments are the last moment the game was seen and the file's length. The first decides
    // when it leaves a real tail, as 12 of 15 s does. A sighting at 0.5 s, one 0.2 s before the
    // end, or none keeps the whole length.
    EXPECT_DOUBLE_EQ(effective_length(12.0, 15.0), 12.0);
    EXPECT_DOUBLE_EQ(effective_length(0.5, 15.0), 15.0);
    EXPECT_DOUBLE_EQ(effective_length(12.0, 12.2), 12.2);
    EXPECT_DOUBLE_EQ(effective_length(std::nullopt, 15.0), 15.0);
}

// A recording ends by pruning its folder only to the limit the player told for that folder: one
// started on the initial values (the pages silent past their bound) went to the default folder,
// which the player may since have replaced by another.
TEST(RecordingEndValues, PrunedOnlyToTheLimitToldForItsFolder) {
    constexpr std::uint64_t kGiB = 1'073'741'824ull;
    struct Case {
        const char* what;
        std::optional<std::string> told_folder;  // none: the pages never told the settings
        std::string recorded_in;
        std::uint64_t limit;
    };
    // An empty told folder stands for the default one. Folders are compared as whole paths with a
    // trailing separator ignored, so a subfolder of the told one does not inherit its limit.
    const Case cases[] = {
        {"settings never told", std::nullopt, "/videos/HALVO", kNoLimitKnown},
        {"another folder told since", "/mnt/jeux", "/videos/HALVO", kNoLimitKnown},
        {"the default folder told", "", "/videos/HALVO", 3 * kGiB},
        {"the same folder told", "/mnt/jeux", "/mnt/jeux", 3 * kGiB},
        {"the same folder told with a trailing separator", "/mnt/jeux/", "/mnt/jeux", 3 * kGiB},
        {"a folder inside the one told", "/mnt/jeux", "/mnt/jeux/HALVO", kNoLimitKnown},
    };
    for (const auto& c : cases) {
        RecordControl control;
        control.default_folder = "/videos/HALVO";
        // A fresh control per row and no store_settings call reproduce pages that never spoke.
        // Otherwise a snapshot is copied, changed and stored, the way settings arrive.
        if (c.told_folder) {
            auto told = settings_snapshot(control);
            told.folder = *c.told_folder;
            told.limitGb = 3;
            store_settings(control, told);
        }
        EXPECT_EQ(library_limit(control, c.recorded_in), c.limit) << c.what;
    }
}

TEST(RecordingEndValues, ClipPlanOfAWholeRecording) {
    ActiveRecording rec;
    rec.id = "HALVO_2026-03-01_21-05-09";
    rec.folder = "/videos";
    // Each mark pairs the event and its game time with its time in the recording. The margins give
    // 12 to 23 and 13 to 24; these overlap, so one clip from 12 to 24 carries both events.
    rec.marks = {{{EventKind::kill, 620.0}, 20.0}, {{EventKind::kill, 621.0}, 21.0}};
    Settings s;
    s.before = 8;
    s.after = 3;
    const auto jobs = plan_clip_jobs(rec, 60.0, clamped_margins(s));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_DOUBLE_EQ(jobs[0].start, 12.0);
    EXPECT_DOUBLE_EQ(jobs[0].end, 24.0);
    EXPECT_EQ(jobs[0].path, fs::path("/videos/HALVO_2026-03-01_21-05-09_clip01.mp4"));
    EXPECT_EQ(jobs[0].meta.kind, "clip");
    EXPECT_EQ(jobs[0].meta.session, rec.id);
    EXPECT_EQ(jobs[0].meta.events.size(), 2u);

    // Last seen 12.0 s into 15.0 s: marks up to 13.0 s take part, later ones do not.
    rec.last_seen = 12.0;
    // The kill's span ends at 8 and the death's runs from 5 to 16, so they merge, and the end is
    // cut back to 12, when the game was last seen.
    rec.marks = {{{EventKind::kill, 1.0}, 5.0}, {{EventKind::death, 2.0}, 13.0}, {{EventKind::kill, 3.0}, 13.5}};
    const auto late = plan_clip_jobs(rec, 15.0, clamped_margins(s));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].meta.events.size(), 2u);
    EXPECT_LE(late[0].end, 12.0);
}

// A starved game's clock falls behind the recording's: here it runs at 0.9 of it, and the offset
// between the two shrinks by 10 s every 100 s. Each clip's description starts 8 s of game before
// its own event all the same, not by the offset of the game's last reading.
TEST(RecordingEndValues, ClipsOfAGameWhoseClockFallsBehindStartBeforeTheirOwnEvents) {
    ActiveRecording rec;
    rec.id = "HALVO_2026-03-01_21-05-09";
    rec.folder = "/videos";
    auto game_clock = [](double t) { return 600.0 + 0.9 * t; };
    for (const double t : {20.0, 100.0, 200.0}) rec.marks.push_back({{EventKind::kill, game_clock(t)}, t});
    // This offset is 861 - 290 = 571. Applied to the first clip, which starts at 12 s, it would
    // give 583, whereas the kill's own game time of 618 less 8 gives the expected 610.
    rec.game_time_offset = game_clock(290.0) - 290.0;  // the last reading, near the end
    Settings s;
    s.before = 8;
    s.after = 3;
    const auto jobs = plan_clip_jobs(rec, 300.0, clamped_margins(s));
    ASSERT_EQ(jobs.size(), 3u);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ASSERT_TRUE(jobs[i].meta.startGameTime) << i;
        EXPECT_NEAR(*jobs[i].meta.startGameTime, *rec.marks[i].mark.gameTime - 8.0, 1e-9) << "clip " << i + 1;
    }

    // The whole recording starts where the game's clock was first read (600 at recording time 0),
    // and a highlight asked before any reading is placed by that first reading too.
    rec.first_game_time_offset = game_clock(0.0);
    EXPECT_NEAR(*meta_for_video(rec, "full", {}, 0.0).startGameTime, 600.0, 1e-9);
    // A mark without a game time gets its recording time plus the first offset: 1 + 600 = 601. The
    // last offset would give 572.
    rec.marks.push_back({{EventKind::manual, std::nullopt}, 1.0});
    EXPECT_NEAR(*game_summary_of(rec, false).events.back().gameTime, 601.0, 1e-9);
}

TEST(RecordingEndValues, ClosingLine) {
    ActiveRecording rec;
    rec.max_game_time = 1234.6;
    rec.keep_full = true;
    rec.mask_count = 2;
    // Seconds are rounded for display: 1234.6 becomes 1235 and 41.4 becomes 41.
    EXPECT_EQ(closing_line(rec, 3, 41.4),
              "enregistrement rangé : 1235 s de jeu, 3 clip(s), fichier entier gardé, image masquée 2 fois (41 s, jeu plus à "
              "l'écran)");
    // With the sidecar and its replay buffer the clips were saved during play, so the wording
    // changes. The masked part depends on the count: it stays even at 0 seconds.
    rec.engine = EngineKind::sidecar;
    rec.has_replay = true;
    rec.keep_full = false;
    EXPECT_EQ(closing_line(rec, 0, 0),
              "enregistrement rangé : 1235 s de jeu, 0 clip(s) sauvés pendant la partie, fichier entier non gardé, image "
              "masquée 2 fois (0 s, jeu plus à l'écran)");

    // A fixed time point stands in for the clock, so no waiting is needed. The 4 s already counted
    // and the 3 s of a mask still open add up to 7.
    const auto t0 = std::chrono::steady_clock::time_point{};
    rec.masked_seconds = 4;
    rec.masked_since = t0;
    EXPECT_DOUBLE_EQ(masked_total(rec, t0 + std::chrono::seconds(3)), 7.0);
}
