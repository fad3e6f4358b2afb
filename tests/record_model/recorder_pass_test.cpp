// The recorder's pass against stand-in services: shortcuts, starts, live polls, masking, ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/recorder_pass.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::clips;
using halvo::common::json;
using halvo::platform::GameWindow;
using halvo::platform::KeyStates;
using halvo::platform::KeyWatch;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kGame = 0x400001;
constexpr std::uint64_t kOther = 0x500001;

GameWindow game_window(std::uint64_t id = kGame, bool on_screen = true, bool visible = true) {
    GameWindow g;
    g.window = id;
    g.width = 1280;
    g.height = 720;
    g.on_screen = on_screen;
    g.visible = visible;
    return g;
}

KeyStates held(std::initializer_list<std::uint32_t> vks) {
    KeyStates k;
    for (auto vk : vks) k.set(vk);
    return k;
}

// Keys as the server reports them: the descriptor becomes readable when a key is reported.
class FakeKeyWatch : public KeyWatch {
public:
    FakeKeyWatch() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~FakeKeyWatch() override {
        for (const int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    void report(const KeyStates& keys) {
        {
            std::lock_guard lock(mutex_);
            held_ = keys;
        }
        (void)!::write(fds_[1], "k", 1);
    }
    std::optional<KeyStates> take() override {
        char drain[64];
        while (::read(fds_[0], drain, sizeof drain) > 0) {
        }
        std::lock_guard lock(mutex_);
        ++takes_;
        taken_.notify_all();
        return held_;
    }
    bool settled() const override { return settled_; }
    int descriptor() const override { return fds_[0]; }
    int takes() {
        std::lock_guard lock(mutex_);
        return takes_;
    }
    // Waits (within a bound that only a fault reaches) until the keys were taken `count` times.
    bool wait_takes(int count) {
        std::unique_lock lock(mutex_);
        return taken_.wait_for(lock, std::chrono::seconds(60), [&] { return takes_ >= count; });
    }

    bool settled_ = true;

private:
    int fds_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable taken_;
    KeyStates held_;
    int takes_ = 0;
};

struct Start {
    bool manual;
    bool with_document;
    RecorderInstant fetched{};
    std::optional<ContinuedGame> continued;
    Settings settings{};
};

class FakePorts : public RecorderPorts {
public:
    Settings config;
    std::optional<GameWindow> game;
    std::uint64_t front = 0;
    KeyStates pressed;
    RecorderInstant clock_now{};
    bool toggle = false;
    bool quit = false;
    std::optional<json> live;
    std::optional<double> rec_clock;
    bool ended_engine = false;
    bool capture_window = false;
    EngineKind engine = EngineKind::builtin;

    int no_game = 0, fetches = 0, reads = 0, summaries = 0, cleanups = 0, answers_taken = 0;
    std::vector<std::string> lines;
    std::vector<Start> starts;
    std::vector<ActiveRecording> ended;
    std::vector<ClipWindow> saved;
    std::vector<bool> hidden;

    Settings settings() override { return config; }
    bool told = true;  // the pages have told the settings
    bool settings_told() override { return told; }
    std::optional<GameWindow> probe() override { return game; }
    std::uint64_t foreground() override { return front; }
    std::optional<KeyStates> keys() override { return pressed; }
    KeyWatch* watch = nullptr;  // none: the keys are asked for
    int watch_closes = 0;
    bool reported_desktop = true;
    KeyWatch* key_watch() override { return watch; }
    void close_key_watch() override { ++watch_closes; }
    bool desktop_reported() override { return reported_desktop; }
    RecorderInstant now() override { return clock_now; }
    bool take_toggle() override { return std::exchange(toggle, false); }
    bool quitting() override { return quit; }
    void note_no_game() override { ++no_game; }
    std::optional<json> fetch_live() override {
        ++fetches;
        return live;
    }
    void log_info(std::string_view m) override { lines.emplace_back(m); }
    void clean_stale_files() override { ++cleanups; }
    bool left_waiting = false;  // an earlier run's work waits for its files to be still
    bool left_work_waits() override { return left_waiting; }
    std::optional<ActiveRecording> start(const GameWindow& g, const Settings& with, bool manual, const LiveDocument* doc,
                                         const ContinuedGame* continued) override {
        starts.push_back({manual, doc != nullptr, doc ? doc->fetched : RecorderInstant{},
                          continued ? std::optional<ContinuedGame>(*continued) : std::nullopt, with});
        ActiveRecording r;
        r.recorded_window = g.window;
        r.captures_window = capture_window;
        // As the program starts a recording again: the sidecar a bounded number of times, then
        // the built-in engine.
        r.engine = continued && restart_uses_builtin(*continued) ? EngineKind::builtin : engine;
        if (continued) take_over_game(r, *continued);
        r.has_replay = r.engine == EngineKind::sidecar;
        r.has_file = r.engine == EngineKind::builtin;
        r.folder = "/videos/HALVO";
        r.disk_margin = margin;
        return r;
    }
    void end(ActiveRecording r, const Settings&) override {
        ended.push_back(std::move(r));
        if (during_end) during_end();
    }
    std::function<void()> during_end;
    bool ending_now = false;
    bool ending() override { return ending_now; }
    std::optional<double> clock(const ActiveRecording&) override { return rec_clock; }
    void read_live(ActiveRecording&, const LiveDocument& doc, const Wanted&) override {
        ++reads;
        read_instants.push_back(doc.fetched);
    }
    std::vector<RecorderInstant> read_instants;
    void write_summary(ActiveRecording& r) override {
        ++summaries;
        r.summary_dirty = false;
    }
    void save_highlight(ActiveRecording&, ClipWindow w) override { saved.push_back(std::move(w)); }
    void take_highlight_answers(ActiveRecording&) override { ++answers_taken; }
    void set_hidden(ActiveRecording&, bool h) override { hidden.push_back(h); }
    std::vector<std::size_t> written_down;  // the recording's marks at each write-down of its windows
    void write_down_windows(ActiveRecording& r) override { written_down.push_back(r.marks.size()); }
    bool engine_ended(ActiveRecording&) override { return ended_engine; }
    std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) override {
        space_folders.push_back(folder);
        return space;
    }
    std::optional<std::uint64_t> space;
    std::vector<std::filesystem::path> space_folders;
    std::uint64_t margin = 0;
    std::optional<StartSpace> start_need;  // none: no recordings folder
    RecordStatus status;
    int status_changes = 0;
    std::optional<StartSpace> start_space(const Settings&) override { return start_need; }
    void say_disk_full(const std::optional<std::filesystem::path>& full_folder) override {
        status_changes += show_disk_full(status, full_folder) ? 1 : 0;
    }

    RecorderWait pass(RecorderState& s, std::chrono::milliseconds step = 50ms) {
        clock_now += step;
        return recorder_pass(s, *this);
    }
};

json mode_document(const std::string& mode) { return json{{"gameData", {{"gameMode", mode}}}}; }

// A recording of the game window with that engine, started at the player's request.
void start_by_request(FakePorts& ports, RecorderState& state, EngineKind engine) {
    ports.engine = engine;
    ports.game = game_window();
    ports.toggle = true;
    ports.pass(state);
}

}  // namespace

TEST(RecorderPass, ShortcutCombinationStartsAndStopsOnceEachPress) {
    struct Case {
        const char* what;
        std::initializer_list<std::uint32_t> keys;
        bool in_front;
        std::size_t starts;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Shift+R in front", {0x11, 0x10, kVkR}, true, 1},
        {"Alt held too", {0x11, 0x10, 0x12, kVkR}, true, 0},
        {"game not in front", {0x11, 0x10, kVkR}, false, 0},
        {"Shift missing", {0x11, kVkR}, true, 0},
    };
    for (const auto& c : cases) {
        FakePorts ports;
        ports.config.capture = "off";
        ports.game = game_window();
        ports.front = c.in_front ? kGame : kOther;
        ports.pressed = held(c.keys);
        RecorderState state;
        for (int i = 0; i < 5; ++i) ports.pass(state);  // held for several passes
        EXPECT_EQ(ports.starts.size(), c.starts) << c.what;
        EXPECT_TRUE(ports.ended.empty()) << c.what;
    }

    // Released and pressed again: the recording stops; a third press starts a new one.
    FakePorts ports;
    ports.config.capture = "off";
    ports.game = game_window();
    ports.front = kGame;
    RecorderState state;
    for (int press = 0; press < 3; ++press) {
        ports.pressed = held({0x11, 0x10, kVkR});
        ports.pass(state);
        ports.pass(state);
        ports.pressed = held({0x11, 0x10});
        ports.pass(state);
    }
    EXPECT_EQ(ports.starts.size(), 2u);
    EXPECT_EQ(ports.ended.size(), 1u);
    ASSERT_TRUE(state.active);
    EXPECT_TRUE(ports.starts[0].manual);
}

TEST(RecorderPass, ToggleRequestWithoutAndWithAGameWindow) {
    FakePorts ports;
    ports.config.capture = "off";
    ports.config.modes.rift = false;
    RecorderState state;
    ports.toggle = true;
    ports.pass(state);
    EXPECT_EQ(ports.no_game, 1);
    EXPECT_TRUE(ports.starts.empty());

    // In front or not, capture "off" or not: a manual start, without live data.
    ports.game = game_window();
    ports.front = kOther;
    ports.toggle = true;
    ports.pass(state);
    ASSERT_EQ(ports.starts.size(), 1u);
    EXPECT_TRUE(ports.starts[0].manual);
    EXPECT_FALSE(ports.starts[0].with_document);
    EXPECT_EQ(ports.fetches, 0);
    EXPECT_EQ(state.handled_window, kGame);
    EXPECT_EQ(ports.cleanups, 2) << "stale temporaries are offered at every idle pass (each folder is looked through once)";
}

// After a pass the thread sleeps until the first of its duties falls due, and without any until a
// command, a key or a change of the desktop wakes it; it keeps the short pace only where keys are
// asked for, where a tap must be seen let go and while a highlight save is under way; without a
// game window and with nothing under way it waits for the desktop, unless a look must come
// unasked: a full disk said, or an earlier run's work waiting for its files to be still, which no
// change of the desktop announces.
TEST(RecorderPass, TheThreadSleepsUntilTheFirstDutyFallsDue) {
    struct Case {
        const char* what;
        std::function<void(FakePorts&, RecorderState&)> make;  // then one pass is read
        std::optional<std::chrono::milliseconds> limit;
        bool idle = false;
        std::optional<std::chrono::milliseconds> idle_look = std::nullopt;
    };
    static FakeKeyWatch watch;
    const auto recording = [](FakePorts& p, RecorderState& s) {
        p.game = game_window();
        p.toggle = true;
        p.pass(s);
        ASSERT_TRUE(s.active);
    };
    const auto sidecar = [&](FakePorts& p, RecorderState& s) {
        p.engine = EngineKind::sidecar;
        p.rec_clock = 9.8;
        recording(p, s);
    };
    const std::vector<Case> cases = {
        {"no game window", [](FakePorts&, RecorderState&) {}, kRecorderIdlePause, true},
        {"no game window, an earlier run's work waiting for its files", [](FakePorts& p, RecorderState&) {
             p.left_waiting = true;
         }, kRecorderIdlePause, true, 2000ms},
        {"no game window, the disk said full", [](FakePorts& p, RecorderState&) {
             p.start_need = StartSpace{"/videos/HALVO", 1000};
             p.space = 10;
         }, kRecorderIdlePause, true, 3000ms},
        {"no game window, the disk said full, an earlier run's work waiting", [](FakePorts& p, RecorderState&) {
             p.start_need = StartSpace{"/videos/HALVO", 1000};
             p.space = 10;
             p.left_waiting = true;
         }, kRecorderIdlePause, true, 2000ms},
        {"a game window, nothing to record, an earlier run's work waiting", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.watch = &watch;
             p.left_waiting = true;
         }, 2000ms},
        {"a request without game window", [](FakePorts& p, RecorderState&) { p.toggle = true; }, kRecorderIdlePause, true},
        {"a game window, nothing to record, keys reported", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.front = kGame;
             p.watch = &watch;
         }, std::nullopt},
        {"a game window in front, keys asked for", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.front = kGame;
         }, kRecorderPassPause},
        {"a game window behind another, keys asked for", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.front = kOther;
         }, std::nullopt},
        {"a tap seen pressed, not yet let go", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.front = kGame;
             p.watch = &watch;
             watch.settled_ = false;
         }, kRecorderPassPause},
        {"a game waiting for its live data", [](FakePorts& p, RecorderState&) {
             p.config.capture = "on";
             p.game = game_window();
             p.watch = &watch;
         }, 2000ms},
        {"a desktop that does not report its changes", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.watch = &watch;
             p.reported_desktop = false;
         }, kRecorderIdlePause},
        {"the disk said full, a game window", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.watch = &watch;
             p.start_need = StartSpace{"/videos/HALVO", 1000};
             p.space = 10;
         }, 3000ms},
        {"a request that starts", [](FakePorts& p, RecorderState&) {
             p.game = game_window();
             p.toggle = true;
         }, 0ms},  // its first live data at once
        {"recording", recording, 1000ms},
        {"recording, a clip window to save in 700 ms", [&](FakePorts& p, RecorderState& s) {
             sidecar(p, s);
             s.active->windows.push_back(ClipWindow{{}, 0.0, 10.0});
         }, 700ms},
        {"recording, a highlight save under way", [&](FakePorts& p, RecorderState& s) {
             sidecar(p, s);
             s.active->unsaved_windows.push_back(ClipWindow{{}, 0.0, 5.0});
         }, kRecorderPassPause},
        {"the recorded game window gone", [&](FakePorts& p, RecorderState& s) {
             recording(p, s);
             p.game.reset();
         }, kRecorderLongestPause},
        {"the last recording being put away", [](FakePorts& p, RecorderState&) { p.ending_now = true; },
         kRecorderLongestPause},
    };
    for (const auto& c : cases) {
        FakePorts ports;
        ports.config.capture = "off";
        watch.settled_ = true;
        RecorderState state;
        c.make(ports, state);
        const RecorderWait wait = ports.pass(state);
        EXPECT_EQ(wait.limit, c.limit) << c.what;
        EXPECT_EQ(wait.idle, c.idle) << c.what;
        EXPECT_EQ(wait.idle_look, c.idle_look) << c.what;
        EXPECT_EQ(wait.key_descriptor, ports.watch && ports.game ? watch.descriptor() : -1) << c.what;
    }
}

// A recording that cuts its clips from its whole file writes its windows down at its first pass
// and at every pass whose marks changed them, so that a run killed mid-game leaves the next start
// its clips; one whose sidecar saves them from a replay buffer writes its saves down instead.
TEST(RecorderPass, WindowsCutFromTheWholeFileAreWrittenDownAsTheMarksCome) {
    struct Case {
        const char* what;
        EngineKind engine;
        std::vector<std::size_t> written_down;  // the marks at each write-down
    };
    for (const auto& c : {Case{"built-in engine", EngineKind::builtin, {0, 1}},
                          Case{"sidecar with a replay buffer", EngineKind::sidecar, {}}}) {
        FakePorts ports;
        ports.config.capture = "off";
        ports.front = kGame;
        ports.rec_clock = 12.5;
        RecorderState state;
        start_by_request(ports, state, c.engine);
        ASSERT_TRUE(state.active) << c.what;
        ports.pass(state);
        ports.pass(state);
        ports.pressed = held({0x11, 0x10, kVkH});
        ports.pass(state);
        ports.pass(state);
        ASSERT_EQ(state.active->marks.size(), 1u) << c.what;
        EXPECT_EQ(ports.written_down, c.written_down) << c.what;
    }
}

// The keys are read at every pass while a game window exists, so that a press made over another
// window is not taken for one made over the game once it comes in front; without a game window the
// keyboard is not followed.
TEST(RecorderPass, TheKeyWatchIsReadBehindTheGameAndClosedWithoutIt) {
    FakeKeyWatch watch;
    FakePorts ports;
    ports.config.capture = "off";
    ports.watch = &watch;
    ports.game = game_window();
    ports.front = kOther;
    RecorderState state;
    watch.report(held({0x11, 0x10, kVkR}));
    ports.pass(state);
    EXPECT_EQ(watch.takes(), 1) << "not read while the game is behind another window";
    watch.report(held({}));
    ports.front = kGame;
    ports.pass(state);
    EXPECT_TRUE(ports.starts.empty());
    EXPECT_EQ(ports.watch_closes, 0);
    ports.game.reset();
    ports.pass(state);
    EXPECT_EQ(ports.watch_closes, 1);
}

// A key reported while the thread sleeps with nothing due wakes it, and the pass that follows acts
// on it; the recording it starts is put away when the thread stops.
TEST(RecorderThread, AKeyReportedWhileTheThreadSleepsWakesIt) {
    FakeKeyWatch watch;
    FakePorts ports;
    ports.config.capture = "off";
    ports.game = game_window();
    ports.front = kGame;
    ports.watch = &watch;
    halvo::common::WakeSignal wake;
    RecorderState state;
    std::jthread thread([&](std::stop_token stop) { run_recorder_passes(state, ports, wake, stop); });
    // The first pass takes no key and leaves nothing due: the thread goes to sleep for good.
    ASSERT_TRUE(watch.wait_takes(1));
    watch.report(held({0x11, 0x10, kVkR}));
    EXPECT_TRUE(watch.wait_takes(2)) << "the key report did not wake the thread";
    thread.request_stop();
    thread.join();
    ASSERT_EQ(ports.starts.size(), 1u);
    EXPECT_TRUE(ports.starts[0].manual);
    EXPECT_EQ(ports.ended.size(), 1u);
}

TEST(RecorderPass, RefusedModeIsLoggedOncePerGameWindow) {
    FakePorts ports;
    ports.config.modes.aram = false;
    ports.live = mode_document("ARAM");
    ports.game = game_window();
    RecorderState state;
    for (int i = 0; i < 100; ++i) ports.pass(state);  // five seconds
    EXPECT_EQ(ports.fetches, 1) << "a refused game is not polled again";
    ASSERT_EQ(ports.lines.size(), 1u);
    EXPECT_EQ(ports.lines[0], "enregistrement : mode ARAM non enregistré");

    // The game closes and another starts: examined again.
    ports.game.reset();
    ports.pass(state);
    ports.game = game_window(kOther);
    for (int i = 0; i < 60; ++i) ports.pass(state);
    EXPECT_EQ(ports.lines.size(), 2u);
    EXPECT_TRUE(ports.starts.empty());

    // A wanted mode starts automatically with the document handed over.
    ports.live = mode_document("CLASSIC");
    ports.game = game_window(kGame + 7);
    for (int i = 0; i < 60; ++i) ports.pass(state);
    ASSERT_EQ(ports.starts.size(), 1u);
    EXPECT_FALSE(ports.starts[0].manual);
    EXPECT_TRUE(ports.starts[0].with_document);
}

TEST(RecorderPass, SilentLiveDataArePolledEveryTwoSeconds) {
    FakePorts ports;
    ports.game = game_window();
    RecorderState state;
    for (int i = 0; i < 200; ++i) ports.pass(state);  // ten seconds
    EXPECT_EQ(ports.fetches, 5);
    EXPECT_TRUE(ports.starts.empty());
    EXPECT_TRUE(ports.lines.empty());
}

TEST(RecorderPass, HighlightKeyMarksOnlyOnceTheClockRuns) {
    // The program's log, as the recorder's own ports write their lines there.
    halvo::testkit::TempDir logs;
    halvo::core::reset_log_for_tests();
    halvo::core::init_log(logs.path());
    struct LoggingPorts : FakePorts {
        void log_info(std::string_view m) override {
            FakePorts::log_info(m);
            halvo::core::write_log("INFO", m);
        }
    } ports;
    ports.config.capture = "off";
    ports.game = game_window();
    ports.front = kGame;
    RecorderState state;
    ports.toggle = true;
    ports.pass(state);
    ASSERT_TRUE(state.active);

    ports.pressed = held({0x11, 0x10, kVkH});
    ports.pass(state);
    ports.pass(state);
    EXPECT_TRUE(state.active->marks.empty()) << "before the first frame";
    EXPECT_TRUE(ports.lines.empty());

    ports.pressed = held({0x11, 0x10});
    ports.pass(state);
    ports.rec_clock = 12.5;
    ports.pressed = held({0x11, 0x10, kVkH});
    ports.pass(state);
    ports.pass(state);
    ASSERT_EQ(state.active->marks.size(), 1u);
    EXPECT_EQ(state.active->marks[0].mark.kind, EventKind::manual);
    EXPECT_DOUBLE_EQ(state.active->marks[0].t, 12.5);
    EXPECT_EQ(ports.lines, std::vector<std::string>{"temps fort demandé par le joueur"});
    const auto log = halvo::testkit::read_file(logs.path() / "halvo.log");
    halvo::core::reset_log_for_tests();
    const std::string line = "temps fort demandé par le joueur";
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

// A recording started on request, its game seen at clock 1.
static void record_a_seen_game(FakePorts& ports, RecorderState& state) {
    ports.game = game_window();
    ports.toggle = true;
    ports.pass(state);
    ASSERT_TRUE(state.active);
    ports.rec_clock = 1.0;
    ports.pass(state);
    EXPECT_EQ(state.active->last_seen, 1.0);
}

TEST(RecorderPass, ScreenCaptureHidesTheGameOffScreenWindowCaptureNever) {
    for (const bool window_capture : {false, true}) {
        FakePorts ports;
        ports.capture_window = window_capture;
        RecorderState state;
        ASSERT_NO_FATAL_FAILURE(record_a_seen_game(ports, state));

        ports.game = game_window(kGame, false, !window_capture);  // covered; minimised in window mode
        ports.rec_clock = 2.0;
        ports.pass(state);
        ports.pass(state, 3000ms);
        ports.game = game_window();
        ports.rec_clock = 5.0;
        ports.pass(state);
        if (window_capture) {
            EXPECT_TRUE(ports.hidden.empty());
            EXPECT_EQ(state.active->mask_count, 0u);
        } else {
            EXPECT_EQ(ports.hidden, (std::vector<bool>{true, false}));
            EXPECT_EQ(state.active->mask_count, 1u);
            EXPECT_NEAR(state.active->masked_seconds, 3.05, 1e-9);
        }
        EXPECT_EQ(state.active->last_seen, 5.0);
        EXPECT_TRUE(ports.ended.empty());
    }
}

// The thread sleeps between passes: a recorded game seen at the last pass and found gone or hidden
// now was seen until the report of it woke the thread, not only until that last pass.
TEST(RecorderPass, AGameSeenAtTheLastPassWasSeenUntilTheThreadWoke) {
    for (const bool gone : {true, false}) {
        FakePorts ports;
        RecorderState state;
        ASSERT_NO_FATAL_FAILURE(record_a_seen_game(ports, state));
        ports.rec_clock = 9.0;
        if (gone) {
            ports.game.reset();
            ports.pass(state, 8000ms);
            ASSERT_EQ(ports.ended.size(), 1u);
            EXPECT_EQ(ports.ended[0].last_seen, 9.0);
        } else {
            ports.game = game_window(kGame, false);
            ports.pass(state, 8000ms);
            ports.rec_clock = 12.0;
            ports.pass(state, 3000ms);
            ASSERT_TRUE(state.active);
            EXPECT_EQ(state.active->last_seen, 9.0) << "hidden since";
        }
    }
}

TEST(RecorderPass, EveryEndCondition) {
    struct Case {
        const char* what;
        std::function<void(FakePorts&)> make;
    };
    const std::vector<Case> cases = {
        {"window gone", [](FakePorts& p) { p.game.reset(); }},
        {"new game window", [](FakePorts& p) { p.game = game_window(kOther); }},
        {"toggle", [](FakePorts& p) { p.toggle = true; }},
        {"engine ended", [](FakePorts& p) { p.ended_engine = true; }},
        {"quitting", [](FakePorts& p) { p.quit = true; }},
    };
    for (const auto& c : cases) {
        FakePorts ports;
        ports.game = game_window();
        ports.toggle = true;
        RecorderState state;
        ports.pass(state);
        ports.pass(state);
        ASSERT_TRUE(state.active) << c.what;
        c.make(ports);
        ports.pass(state);
        EXPECT_FALSE(state.active) << c.what;
        EXPECT_EQ(ports.ended.size(), 1u) << c.what;
        EXPECT_EQ(state.handled_window, kGame) << c.what;
    }
}

// The sidecar ends on its own while the game goes on: once the recording is handed over, one is
// started again for the same game window at the next pass, taking the game over (its summary and
// clip numbers, who started it), twice with the sidecar, then with the built-in engine, whose end
// is final and said so. Before, the game window was handled and nothing more was recorded.
TEST(RecorderPass, AnEngineEndingMidGameIsStartedAgainForTheSameGame) {
    FakePorts ports;
    RecorderState state;
    start_by_request(ports, state, EngineKind::sidecar);
    ASSERT_TRUE(state.active);
    state.active->id = "HALVO_2026-03-01_21-05-09";
    state.active->clips_saved = 2;
    state.active->marks.push_back({EventMark{EventKind::kill, 640.0}, 40.0});
    for (std::uint32_t restart = 1; restart <= kSidecarRestarts + 1; ++restart) {
        SCOPED_TRACE(restart);
        ports.ended_engine = true;
        ports.pass(state);
        EXPECT_FALSE(state.active);
        ports.ended_engine = false;
        ports.pass(state);
        ASSERT_TRUE(state.active);
        ASSERT_EQ(ports.starts.size(), restart + 1);
        const auto& again = ports.starts.back();
        EXPECT_TRUE(again.manual);
        ASSERT_TRUE(again.continued);
        EXPECT_EQ(again.continued->restarts, restart);
        EXPECT_EQ(state.active->id, "HALVO_2026-03-01_21-05-09");
        EXPECT_EQ(state.active->clips_before, 2u);
        ASSERT_EQ(state.active->marks.size(), 1u);
        EXPECT_EQ(state.active->marks[0].mark.gameTime, 640.0);
        EXPECT_LT(state.active->marks[0].t, 0.0) << "no clip of the new recording holds it";
        EXPECT_EQ(state.active->engine, restart > kSidecarRestarts ? EngineKind::builtin : EngineKind::sidecar);
    }
    ports.ended_engine = true;
    ports.pass(state);
    ports.ended_engine = false;
    for (int i = 0; i < 5; ++i) ports.pass(state);
    EXPECT_FALSE(state.active);
    EXPECT_EQ(ports.starts.size(), kSidecarRestarts + 2);
    EXPECT_NE(std::find(ports.lines.begin(), ports.lines.end(),
                        "moteur arrêté en cours de partie : plus relancé (3 relances déjà)"),
              ports.lines.end());
}

// Only an engine ending on its own under a game that stays is started again: not at the end of the
// game, at a stop asked for, at the quitting, nor when the game's window went before the start
// again.
TEST(RecorderPass, OtherEndsStartNothingAgain) {
    struct Case {
        const char* what;
        EngineKind engine;
        std::function<void(FakePorts&)> at_the_end;
        std::function<void(FakePorts&)> before_the_start;
    };
    const auto nothing = [](FakePorts&) {};
    const std::vector<Case> cases = {
        {"window gone", EngineKind::sidecar, [](FakePorts& p) { p.game.reset(); }, nothing},
        {"stop asked", EngineKind::sidecar, [](FakePorts& p) { p.toggle = true; }, nothing},
        {"quitting", EngineKind::sidecar, [](FakePorts& p) { p.quit = true; }, nothing},
        {"window gone before the start again", EngineKind::sidecar, nothing, [](FakePorts& p) { p.game.reset(); }},
        {"another game window before the start again", EngineKind::sidecar, nothing,
         [](FakePorts& p) { p.game = game_window(kOther); }},
        {"the built-in engine", EngineKind::builtin, nothing, nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePorts ports;
        ports.config.capture = "off";  // only the player's request starts a recording
        RecorderState state;
        start_by_request(ports, state, c.engine);
        ASSERT_TRUE(state.active);
        ports.ended_engine = true;
        c.at_the_end(ports);
        ports.pass(state);
        EXPECT_FALSE(state.active);
        ports.ended_engine = false;
        c.before_the_start(ports);
        for (int i = 0; i < 5; ++i) ports.pass(state);
        EXPECT_FALSE(state.active);
        EXPECT_EQ(ports.starts.size(), 1u);
    }
}

TEST(RecorderPass, ARequestDuringTheEndStartsAManualRecordingNextPass) {
    FakePorts ports;
    ports.config.capture = "off";
    ports.game = game_window();
    ports.toggle = true;
    RecorderState state;
    ports.pass(state);
    ports.during_end = [&] { ports.toggle = true; };
    ports.toggle = true;
    ports.pass(state);
    EXPECT_FALSE(state.active);
    ports.pass(state);
    ASSERT_EQ(ports.starts.size(), 2u);
    EXPECT_TRUE(ports.starts[1].manual);
    EXPECT_TRUE(state.active);
}

TEST(RecorderPass, QuittingBlocksNewStartsPendingRequestIncluded) {
    FakePorts ports;
    ports.game = game_window();
    ports.live = mode_document("CLASSIC");
    ports.quit = true;
    ports.toggle = true;
    RecorderState state;
    for (int i = 0; i < 60; ++i) ports.pass(state);
    EXPECT_TRUE(ports.starts.empty());
    EXPECT_FALSE(ports.toggle) << "the request is taken and dropped";
}

// While the last recording is put away (a silent sidecar may hold its stop for a minute) nothing
// starts; a start asked meanwhile is kept and acted on once it is done, and only once.
TEST(RecorderPass, AStartAskedWhileTheLastRecordingEndsWaitsForIt) {
    struct Case {
        const char* what;
        bool by_key;
    };
    for (const auto& c : {Case{"Ctrl+Shift+R", true}, Case{"the pages' request", false}}) {
        FakePorts ports;
        ports.config.capture = "off";
        ports.game = game_window();
        ports.front = kGame;
        ports.toggle = true;
        RecorderState state;
        ports.pass(state);
        ASSERT_EQ(ports.starts.size(), 1u) << c.what;
        ports.toggle = true;
        ports.pass(state);
        ASSERT_EQ(ports.ended.size(), 1u) << c.what;
        ports.ending_now = true;
        if (c.by_key) {
            ports.pressed = held({0x11, 0x10, kVkR});
            ports.pass(state);
            ports.pressed = held({});
        } else {
            ports.toggle = true;
        }
        for (int i = 0; i < 20; ++i) ports.pass(state);
        EXPECT_EQ(ports.starts.size(), 1u) << c.what << ": nothing starts while the end goes on";
        ports.ending_now = false;
        for (int i = 0; i < 20; ++i) ports.pass(state);
        ASSERT_EQ(ports.starts.size(), 2u) << c.what;
        EXPECT_TRUE(ports.starts[1].manual) << c.what;
    }
}

TEST(RecorderPass, ReadySidecarWindowsAreSavedInOrder) {
    FakePorts ports;
    RecorderState state;
    start_by_request(ports, state, EngineKind::sidecar);
    ASSERT_TRUE(state.active);
    state.active->windows = {ClipWindow{{}, 1, 10}, ClipWindow{{}, 12, 20}, ClipWindow{{}, 30, 40}};
    ports.rec_clock = 20.4;
    ports.pass(state);
    EXPECT_EQ(ports.saved.size(), 1u) << "the second is not ready before 20.5";
    ports.rec_clock = 20.5;
    ports.pass(state);
    ASSERT_EQ(ports.saved.size(), 2u);
    EXPECT_EQ(ports.saved[1].start, 12);
    ASSERT_TRUE(state.active->reopenable);
    EXPECT_EQ(state.active->reopenable->start, 12);
    EXPECT_EQ(state.active->windows.size(), 1u);

    // Two ready on one pass: both in order, the second reopenable.
    state.active->windows.push_back(ClipWindow{{}, 42, 50});
    ports.rec_clock = 60;
    ports.pass(state);
    ASSERT_EQ(ports.saved.size(), 4u);
    EXPECT_EQ(ports.saved[2].start, 30);
    EXPECT_EQ(ports.saved[3].start, 42);
    EXPECT_EQ(state.active->reopenable->start, 42);
}

// On a loaded machine a live-data fetch takes seconds, before the game reads its clock into the
// answer (the request waits for the processor) or after it (the answer does). The document is
// read at an instant at most half the fetch away from the game's reading, both the one that
// starts a recording and those during it; the moment the answer came can be the whole fetch off.
TEST(RecorderPass, ASlowLiveFetchIsReadWhereTheGameReadItsClock) {
    struct SlowGame : FakePorts {
        std::chrono::milliseconds before{}, after{};
        RecorderInstant game_read{};
        std::optional<json> fetch_live() override {
            clock_now += before;
            game_read = clock_now;
            auto document = FakePorts::fetch_live();
            clock_now += after;
            return document;
        }
    };
    struct Case {
        const char* what;
        std::chrono::milliseconds before, after;
    };
    for (const auto& c : {Case{"the request waits", 3000ms, 0ms}, Case{"the answer waits", 0ms, 3000ms},
                          Case{"both wait", 1000ms, 3000ms}}) {
        SlowGame ports;
        ports.before = c.before;
        ports.after = c.after;
        ports.game = game_window();
        ports.live = mode_document("CLASSIC");
        RecorderState state;
        ports.pass(state);
        ASSERT_EQ(ports.starts.size(), 1u) << c.what;
        ASSERT_TRUE(ports.starts[0].with_document) << c.what;
        const auto half = (c.before + c.after) / 2;
        EXPECT_LE(std::chrono::abs(ports.starts[0].fetched - ports.game_read), half) << c.what << ": the start";
        for (int i = 0; i < 100 && ports.reads == 0; ++i) ports.pass(state);
        ASSERT_EQ(ports.reads, 1) << c.what;
        EXPECT_LE(std::chrono::abs(ports.read_instants[0] - ports.game_read), half) << c.what << ": a poll";
    }
}

TEST(RecorderPass, LiveDataWhileRecordingEveryTwoSecondsThenTheSummary) {
    FakePorts ports;
    ports.game = game_window();
    ports.toggle = true;
    RecorderState state;
    ports.pass(state);
    ports.live = mode_document("CLASSIC");
    for (int i = 0; i < 100; ++i) ports.pass(state);  // five seconds
    EXPECT_EQ(ports.fetches, 3);
    EXPECT_EQ(ports.reads, 3);
    EXPECT_EQ(ports.summaries, 1) << "written only while dirty";

    // A mark of the player's makes it dirty: written at once, not at the next poll.
    ports.front = kGame;
    ports.rec_clock = 3.0;
    ports.pressed = held({0x11, 0x10, kVkH});
    state.active->summary_dirty = false;
    ports.pass(state);
    EXPECT_EQ(ports.summaries, 2);
}

// The free space of the recordings folder is looked at once a second while recording; at the
// margin or below, the recording ends before anything more is written, with the reason kept for
// the status and the log. Either engine.
TEST(RecorderPass, TheDiskComingDownToTheMarginEndsTheRecordingWithItsReason) {
    constexpr std::uint64_t kMargin = 3'000'000;
    struct Case {
        const char* what;
        EngineKind engine;
        std::optional<std::uint64_t> space;
        bool ends;
    } cases[] = {
        {"room left, built-in engine", EngineKind::builtin, kMargin + 1, false},
        {"down to the margin, built-in engine", EngineKind::builtin, kMargin, true},
        {"below it, sidecar", EngineKind::sidecar, 10, true},
        {"free space unreadable (the folder vanished): the engine's own writes say so", EngineKind::builtin,
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePorts ports;
        ports.game = game_window();
        ports.engine = c.engine;
        ports.margin = kMargin;
        ports.space = kMargin * 10;
        ports.toggle = true;
        RecorderState state;
        ports.pass(state);
        ASSERT_TRUE(state.active);
        state.active->summary_dirty = true;
        ports.space = c.space;
        for (int i = 0; i < 25 && state.active; ++i) ports.pass(state);  // a little more than a second
        ASSERT_EQ(ports.ended.size(), c.ends ? 1u : 0u);
        if (!c.ends) {
            EXPECT_FALSE(state.active->stop_reason);
            continue;
        }
        EXPECT_EQ(ports.ended[0].stop_reason, "espace disque insuffisant : /videos/HALVO");
        EXPECT_EQ(ports.space_folders.back(), "/videos/HALVO");
        EXPECT_TRUE(ports.ended[0].summary_dirty) << "no live summary written into the last of the room";
    }

    // Looked at once a second, not at every pass.
    FakePorts ports;
    ports.game = game_window();
    ports.margin = kMargin;
    ports.space = kMargin * 10;
    ports.toggle = true;
    RecorderState state;
    for (int i = 0; i < 41; ++i) ports.pass(state);  // two seconds
    EXPECT_EQ(ports.space_folders.size(), 2u);

    // Without a margin (none set at the start) nothing is watched.
    FakePorts unwatched;
    unwatched.game = game_window();
    unwatched.space = 0;
    unwatched.toggle = true;
    RecorderState quiet;
    for (int i = 0; i < 41; ++i) unwatched.pass(quiet);
    EXPECT_TRUE(unwatched.space_folders.empty());
    EXPECT_TRUE(unwatched.ended.empty());
}

// The full-disk saying on the status: put in place of whatever note was there, taken back once the
// disk has room (whichever folder it named: the setting may have moved), any other error left.
TEST(RecorderPass, AFullDiskSayingReplacesTheNoteAndTakesBackOnlyItself) {
    // Said while idle: no recording failed. A recording refused or stopped for want of room says
    // the disk is full too, and that it failed.
    const std::string full = "espace disque insuffisant pour enregistrer : /videos/HALVO";
    const std::string failed = "espace disque insuffisant : /videos/HALVO";
    const std::filesystem::path folder = "/videos/HALVO";
    const std::filesystem::path old = "/old";
    using enum DetailCode;
    struct Case {
        const char* what;
        const char* note;
        const char* detail;
        DetailCode code;
        std::filesystem::path code_folder;
        std::optional<std::filesystem::path> full_folder;  // none: the disk has room
        const char* note_after;
        const char* detail_after;
        bool changed;
    } cases[] = {
        {"nothing said, disk full", "", "", other, {}, folder, "error", full.c_str(), true},
        {"a save said, disk full", "saved", "", other, {}, folder, "error", full.c_str(), true},
        {"already said", "error", full.c_str(), no_room_to_record, folder, folder, "error", full.c_str(), false},
        {"a recording failed for want of room there, disk full", "error", failed.c_str(), disk_full, folder, folder,
         "error", failed.c_str(), false},
        {"a recording failed for want of room elsewhere, disk full", "error", "espace disque insuffisant : /old",
         disk_full, old, folder, "error", full.c_str(), true},
        {"said, room made", "error", full.c_str(), no_room_to_record, folder, std::nullopt, "", "", true},
        {"a recording failed for want of room, room made", "error", failed.c_str(), disk_full, folder, std::nullopt, "",
         "", true},
        {"said for the folder before, room made", "error", "espace disque insuffisant pour enregistrer : /old",
         no_room_to_record, old, std::nullopt, "", "", true},
        {"another error, room", "error", "dossier des vidéos introuvable", other, {}, std::nullopt, "error",
         "dossier des vidéos introuvable", false},
        {"a write that failed on a full disk, room", "error", "dossier : No space left on device", other, {},
         std::nullopt, "error", "dossier : No space left on device", false},
        {"no game, room", "no-game", "", other, {}, std::nullopt, "no-game", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordStatus status;
        status.note = c.note;
        set_detail(status, c.detail, c.code, c.code_folder);
        EXPECT_EQ(show_disk_full(status, c.full_folder), c.changed);
        EXPECT_EQ(status.note, c.note_after);
        EXPECT_EQ(status.detail, c.detail_after);
    }
}

// While nothing is recorded, the recordings folder's free space is looked at every few seconds
// against what a start would ask: a disk too full to start on is said before any start is refused
// (a restart on a full disk included), and taken back at the first look after room is made.
TEST(RecorderPass, WhileIdleAFullDiskIsSaidAndTakenBackOnceRoomIsMade) {
    constexpr std::uint64_t kMargin = 3'000'000;
    const std::string full = "espace disque insuffisant pour enregistrer : /videos/HALVO";
    FakePorts ports;  // no game window
    ports.start_need = StartSpace{"/videos/HALVO", kMargin};
    ports.space = kMargin;
    RecorderState state;
    ports.pass(state, 250ms);
    EXPECT_EQ(ports.status.note, "error");
    EXPECT_EQ(ports.status.detail, full);
    EXPECT_TRUE(state.disk_said_full) << "the thread must come back to look without a desktop change";
    ASSERT_EQ(ports.space_folders.size(), 1u);
    EXPECT_EQ(ports.space_folders[0], "/videos/HALVO");

    ports.space = kMargin + 1;
    for (int i = 0; i < 10; ++i) ports.pass(state, 250ms);  // 2.5 s: not looked at every pass
    EXPECT_EQ(ports.space_folders.size(), 1u);
    EXPECT_EQ(ports.status.detail, full);
    ports.pass(state, 500ms);
    EXPECT_EQ(ports.space_folders.size(), 2u);
    EXPECT_EQ(ports.status.note, "");
    EXPECT_EQ(ports.status.detail, "");
    EXPECT_FALSE(state.disk_said_full);
    EXPECT_EQ(ports.status_changes, 2) << "said once, taken back once";

    // Another error stays, whatever the disk does; a full disk is said over it.
    ports.status.note = "error";
    ports.status.detail = "libobs en échec (moteur libobs arrêté) : moteur Windows";
    ports.pass(state, 3s);
    EXPECT_EQ(ports.status.detail, "libobs en échec (moteur libobs arrêté) : moteur Windows");
    ports.space = 0;
    ports.pass(state, 3s);
    EXPECT_EQ(ports.status.detail, full);

    // Without a recordings folder, or with its free space unreadable, nothing is said.
    struct Case {
        const char* what;
        std::optional<StartSpace> need;
        std::optional<std::uint64_t> space;
    } quiet[] = {
        {"no folder", std::nullopt, 0},
        {"unreadable free space", StartSpace{"/videos/HALVO", kMargin}, std::nullopt},
    };
    for (const auto& c : quiet) {
        SCOPED_TRACE(c.what);
        FakePorts idle;
        idle.start_need = c.need;
        idle.space = c.space;
        RecorderState s;
        idle.pass(s, 250ms);
        EXPECT_EQ(idle.status.note, "");
        EXPECT_FALSE(s.disk_said_full);
    }
}

// A recording under way watches its own margin and its status says it records: the idle look,
// which would write a full disk over that status, is not taken meanwhile.
TEST(RecorderPass, TheIdleLookStopsWhileRecording) {
    FakePorts ports;
    ports.game = game_window();
    ports.start_need = StartSpace{"/videos/HALVO", 3'000'000};
    ports.space = 10'000'000;
    ports.toggle = true;
    RecorderState state;
    ports.pass(state);
    ASSERT_TRUE(state.active);
    for (int i = 0; i < 10; ++i) ports.pass(state, 1s);
    EXPECT_EQ(ports.space_folders.size(), 1u) << "only the look of the pass that started";
}

TEST(SettingsUse, WhatTheRecorderMayDoBeforeAndAfterThePagesTellTheSettings) {
    struct Case {
        bool told;
        std::chrono::steady_clock::duration waited;
        SettingsUse use;
        bool records;
        bool tends_library;
    } cases[] = {
        {false, 0s, SettingsUse::held, false, false},
        {false, kSettingsWaitLimit - 1ms, SettingsUse::held, false, false},
        {false, kSettingsWaitLimit, SettingsUse::initial_values, true, false},
        {false, 10 * kSettingsWaitLimit, SettingsUse::initial_values, true, false},
        {true, 0s, SettingsUse::players, true, true},
        {true, 10 * kSettingsWaitLimit, SettingsUse::players, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.told << " " << std::chrono::duration<double>(c.waited).count());
        const auto use = settings_use(c.told, c.waited);
        EXPECT_EQ(use, c.use);
        EXPECT_EQ(may_record(use), c.records);
        EXPECT_EQ(may_tend_library(use), c.tends_library);
    }
    RecordControl control;
    EXPECT_FALSE(told_settings(control));
    Settings pushed;
    pushed.limitGb = 50;
    store_settings(control, pushed);
    EXPECT_EQ(told_settings(control), pushed);
}

// The program started while the game is on, before its pages have loaded: the game is followed but
// nothing starts and the recordings folder is not looked at; once the pages tell the settings, the
// game is recorded at the next pass with them (its live data asked at once), or not at all with
// "off"; a start the player asked meanwhile is kept for then. Pages that never tell: past the wait
// the game is recorded on the initial values, the log saying so, and the folder is never tended.
TEST(RecorderPass, AGameSeenBeforeThePagesTellTheSettingsWaitsForThem) {
    struct Case {
        const char* what;
        std::optional<std::string> pushed_capture;  // none: the pages never tell
        bool asked = false;                         // the player asked for a start meanwhile
        bool starts;
        bool manual = false;
    } cases[] = {
        {"whole games told", "full", false, true},
        {"off told", "off", false, false},
        {"off told, the player's start kept", "off", true, true, true},
        {"never told", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePorts ports;
        ports.told = false;
        ports.game = game_window();
        ports.live = mode_document("CLASSIC");
        RecorderState state;
        RecorderWait wait;
        for (int i = 0; i < 3; ++i) {
            ports.toggle = c.asked && i == 1;
            wait = ports.pass(state, 1s);
        }
        EXPECT_TRUE(ports.starts.empty());
        EXPECT_EQ(ports.fetches, 0);
        EXPECT_EQ(ports.cleanups, 0);
        EXPECT_EQ(ports.lines, std::vector<std::string>{fmt::format(fmt::runtime(recorder_text::kSettingsAwaited),
                                                                    kSettingsWaitLimit.count())});
        // Nothing else is due: the pages' push wakes the thread, else the wait's end.
        ASSERT_TRUE(wait.limit);
        EXPECT_EQ(*wait.limit, std::chrono::ceil<std::chrono::milliseconds>(kSettingsWaitLimit - 2s));

        if (c.pushed_capture) {
            ports.config.capture = *c.pushed_capture;
            ports.config.folder = "/home/joueur/MesClips";
            ports.told = true;
            ports.pass(state);
        } else {
            ports.pass(state, kSettingsWaitLimit - 2s - 1ms);
            EXPECT_TRUE(ports.starts.empty()) << "one millisecond before the wait's end";
            ports.pass(state, 1ms);
        }
        ASSERT_EQ(ports.starts.size(), c.starts ? 1u : 0u);
        if (c.starts) {
            EXPECT_EQ(ports.starts[0].manual, c.manual);
            EXPECT_EQ(ports.starts[0].with_document, !c.manual);
            EXPECT_EQ(ports.starts[0].settings, ports.config);
        }
        EXPECT_EQ(ports.cleanups, c.pushed_capture ? 1 : 0);
        EXPECT_EQ(ports.lines.size(), c.pushed_capture ? 1u : 2u);
        if (!c.pushed_capture) {
            EXPECT_EQ(ports.lines.back(),
                      fmt::format(fmt::runtime(recorder_text::kInitialValues), kSettingsWaitLimit.count()));
        }
    }
}

// The server gives a new client the window ids of one that went: the next game's window may take
// the id of the game just recorded. Gone while the last recording is put away, the window is
// forgotten, and the next game with the same id is recorded once the end is done; the log says
// that it waits for it. Before, it was taken as handled and never recorded, without a word.
TEST(RecorderPass, TheNextGameWithTheSameWindowIdIsRecordedAfterTheEnd) {
    FakePorts ports;
    ports.live = mode_document("CLASSIC");
    ports.game = game_window();
    RecorderState state;
    ports.pass(state, 3s);
    ASSERT_EQ(ports.starts.size(), 1u);
    ports.game.reset();
    ports.pass(state);
    ASSERT_EQ(ports.ended.size(), 1u);
    ports.ending_now = true;
    ports.pass(state, 3s);
    ports.game = game_window();  // the same id
    for (int i = 0; i < 5; ++i) ports.pass(state, 3s);
    EXPECT_EQ(ports.starts.size(), 1u) << "nothing starts while the end goes on";
    EXPECT_EQ(std::count(ports.lines.begin(), ports.lines.end(), std::string(recorder_text::kHeldByTheEnd)), 1);
    ports.ending_now = false;
    for (int i = 0; i < 3; ++i) ports.pass(state, 3s);
    ASSERT_EQ(ports.starts.size(), 2u) << "the next game was not recorded";
    EXPECT_FALSE(ports.starts[1].manual);

    // The game after, once more under the same id while this one's end goes on, is said again.
    ports.game.reset();
    ports.pass(state);
    ports.ending_now = true;
    ports.pass(state, 3s);
    ports.game = game_window();
    ports.pass(state, 3s);
    EXPECT_EQ(std::count(ports.lines.begin(), ports.lines.end(), std::string(recorder_text::kHeldByTheEnd)), 2);
}
