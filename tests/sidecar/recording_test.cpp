// Real recordings: halvo-obs on the system's libobs, capturing a private X server with a window
// manager. Run under
// tests/kit/with-display --wm. The files are checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/private_x_server.hpp"
#include "tests/kit/process_state.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/sidecar/sidecar_process.hpp"

using halvo::common::json;
using halvo::testkit::FakeGameWindow;
using halvo::testkit::FakeWindowOptions;
using halvo::testkit::SidecarProcess;
using halvo::testkit::TempDir;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kGameSelector = "League of Legends (TM) Client:RiotWindowClass:League of Legends.exe";

// Another program's window filling the screen, in one colour.
FakeWindowOptions backdrop(std::uint32_t rgb) {
    FakeWindowOptions o;
    o.title = "Bureau";
    o.wm_instance = "desktop";
    o.wm_class = "Desktop";
    o.width = 1920;
    o.height = 1080;
    o.rgb = rgb;
    return o;
}

// The game's window as Wine names it (or with its Windows class in WM_CLASS), in one colour.
FakeWindowOptions game_window(std::uint32_t rgb, int x, int y, int width, int height, const char* wm_class = nullptr) {
    FakeWindowOptions o;
    o.x = x;
    o.y = y;
    o.width = width;
    o.height = height;
    o.rgb = rgb;
    if (wm_class) o.wm_instance = o.wm_class = wm_class;
    return o;
}

std::string run_text(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
        ::pclose(f);
    }
    return out;
}

// "codec_type:codec_name:frames" of each stream.
std::vector<std::string> streams(const fs::path& file) {
    std::string text = run_text(
        "ffprobe -v error -count_packets -show_entries stream=codec_type,codec_name,nb_read_packets -of csv=p=0 '" +
        file.string() + "'");
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

double duration(const fs::path& file) {
    return std::atof(run_text("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "' 2>/dev/null").c_str());
}

// Mean grey level (0-255, full range) of the frame at `seconds`.
double mean_grey(const fs::path& file, double seconds) {
    std::string bytes = run_text("ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + file.string() +
                                 "' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
    if (bytes.empty()) return -1;
    double sum = 0;
    for (unsigned char c : bytes) sum += c;
    return sum / bytes.size();
}

// The canvas is `width` x `height`; the recorded picture is half that size, which keeps the
// encoder's share of the CPU small on slow machines.
std::string start_line(const std::string& mode, const fs::path& path, const json& source, const json& audio,
                       int width, int height, const fs::path& replay_dir = {}) {
    json line{{"cmd", "start"}, {"mode", mode}, {"path", path.string()}, {"source", source},
              {"baseWidth", width}, {"baseHeight", height}, {"width", width / 2}, {"height", height / 2},
              {"fps", 30}, {"bitrate", 2500}, {"audio", audio}, {"replaySeconds", 20}};
    if (!replay_dir.empty()) line["replayDir"] = replay_dir.string();
    return line.dump();
}

const json kScreen = {{"kind", "monitor"}, {"monitor", "screen"}};

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under tests/kit/with-display";
        sidecar = std::make_unique<SidecarProcess>(halvo::testkit::sidecar_program());
        auto ready = sidecar->next_event();
        ASSERT_TRUE(ready && (*ready)["event"] == "ready") << sidecar->stderr_text();
    }
    // Events other than `expected`, up to `expected`: a recording that should go quietly has none.
    json expect_next(const std::string& expected, std::chrono::milliseconds timeout = halvo::testkit::kSidecarPatience) {
        std::vector<json> skipped;
        auto e = sidecar->wait_event(expected, timeout, &skipped);
        EXPECT_TRUE(e) << expected << " never came";
        for (const auto& s : skipped) ADD_FAILURE() << "unexpected event " << s.dump();
        return e.value_or(json());
    }
    // Asks for the stats until `done` holds for them, and returns those. Pictures come slowly on a
    // loaded machine: the wait is for what the recording did, not for a time. Asked once a
    // second.
    json stats_until(const std::function<bool(const json&)>& done, std::chrono::seconds limit = 90s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        json stats;
        for (;;) {
            sidecar->send(R"({"cmd":"stats"})");
            stats = expect_next("stats");
            if (stats.is_null() || done(stats)) return stats;
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(1s);
        }
        ADD_FAILURE() << "the recording never came to what the test waits for: " << stats.dump();
        return stats;
    }
    static int number(const json& stats, const char* name) { return stats.value(name, 0); }
    // Stops the recording, which was on `source` at the end, and ends the sidecar in order.
    void stop_on_source(const std::string& source) {
        sidecar->send(R"({"cmd":"stop"})");
        json finished = expect_next("finished");
        EXPECT_EQ(finished["stats"]["source"], source);
        sidecar->close_input();
        expect_next("bye");
        EXPECT_EQ(sidecar->wait_exit(), 0);
    }
    std::unique_ptr<SidecarProcess> sidecar;
    TempDir dir;
};

TEST_F(Recording, BothModeWritesH264AndAacAndSavesReplays) {
    FakeGameWindow grey(backdrop(0x808080));
    const fs::path file = dir / "full.mp4";
    const fs::path replays = dir / "replays";
    fs::create_directories(replays);
    const auto asked = std::chrono::steady_clock::now();
    sidecar->send(start_line("both", file, kScreen, {{"kind", "desktop"}}, 1280, 720, replays));
    json started = expect_next("started");
    const auto started_read = std::chrono::steady_clock::now();
    EXPECT_EQ(started, (json{{"event", "started"}, {"mode", "both"}, {"encoder", "obs_x264"},
                             {"source", "écran DXGI"}, {"path", file.string()}}));
    std::this_thread::sleep_for(4s);

    const auto save_asked = std::chrono::steady_clock::now();
    sidecar->send(R"({"cmd":"save"})");
    json saved = expect_next("saved");
    fs::path replay = saved.value("path", "");
    // The first save, asked of libobs at once: its file ends where it was asked, on the clock that
    // counts from `started`. `end` is told to the millisecond, so it may lie half of one below the
    // time measured here on a quiet machine.
    EXPECT_EQ(saved["save"], 1);
    ASSERT_TRUE(saved["end"].is_number());
    EXPECT_GE(saved["end"].get<double>(), std::chrono::duration<double>(save_asked - started_read).count() - 0.0005);
    EXPECT_LE(saved["end"].get<double>(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    EXPECT_TRUE(saved["repeats"].is_array());
    EXPECT_EQ(replay.parent_path(), replays);
    EXPECT_EQ(replay.extension(), ".mp4");
    EXPECT_EQ(replay.filename().string().rfind("HALVO_replay_", 0), 0u) << replay;
    ASSERT_TRUE(fs::exists(replay));
    EXPECT_NE(streams(replay).at(0).find("h264,video"), std::string::npos);

    sidecar->send(R"({"cmd":"stats"})");
    json stats = expect_next("stats");
    EXPECT_GT(stats["examined"].get<int>(), 4);
    EXPECT_GT(stats["brightness"].get<double>(), 100.0);
    EXPECT_EQ(stats["darkSeconds"], 0.0);

    sidecar->send(R"({"cmd":"stop"})");
    json finished = expect_next("finished");
    // The file's pictures come from the whole span between these two: `seconds` counts only from
    // the moment every output had started, which on a starved machine is a second or more after
    // the file's first picture.
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(finished["code"], 0);
    EXPECT_EQ(finished["error"], nullptr);
    EXPECT_EQ(finished["path"], file.string());
    const double seconds = finished["stats"]["seconds"];
    // A loaded machine renders fewer pictures than asked: at any load pictures keep coming, and never
    // more than the asked rate.
    EXPECT_GT(finished["stats"]["encoded"].get<int>(), seconds);

    // No PulseAudio server here: the desktop-sound source still exists and libobs mixes silence,
    // so the file has its AAC track.
    auto found = streams(file);
    ASSERT_EQ(found.size(), 2u) << run_text("ffprobe -v error -show_streams '" + file.string() + "'");
    EXPECT_EQ(found[0].rfind("h264,video,", 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind("aac,audio,", 0), 0u) << found[1];
    const int frames = std::atoi(found[0].substr(std::string("h264,video,").size()).c_str());
    EXPECT_GE(frames, seconds);
    EXPECT_LE(frames, 30 * span * 1.15 + 2);
    EXPECT_GT(mean_grey(file, seconds / 2), 100);
    // Written in fragments, each with its own index, so that a kill leaves a file that reads.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto moov = bytes.find("moov");
    EXPECT_NE(bytes.find("mvex", moov), std::string::npos) << "the movie announces fragments";
    EXPECT_NE(bytes.find("moof", moov), std::string::npos);

    sidecar->close_input();
    expect_next("bye");
    EXPECT_EQ(sidecar->wait_exit(), 0);
}

TEST_F(Recording, MaskBlacksThePictureAndClosedInputEndsInOrder) {
    FakeGameWindow grey(backdrop(0x808080));
    const fs::path file = dir / "masked.mp4";
    sidecar->send(start_line("file", file, kScreen, {{"kind", "none"}}, 640, 360));
    expect_next("started");
    // Shown pictures are examined: more than 2 not dark (a starved machine may capture nothing for
    // the first seconds), then 1.5 s more of them in the file.
    const auto shown = [](const json& s) { return number(s, "examined") - 2 * s["darkSeconds"].get<double>() > 2; };
    const int encoded_shown = number(stats_until(shown), "encoded");
    const json before_mask = stats_until([&](const json& s) { return number(s, "encoded") >= encoded_shown + 45; });
    const int examined_shown = number(before_mask, "examined");

    sidecar->send(R"({"cmd":"mask","hidden":true})");
    const int encoded_at_mask = number(stats_until([](const json&) { return true; }), "encoded");
    // 3 s more of pictures in the file: even with the encoder's own delay, well over the 3 pictures
    // in 45 that would be examined if the masked ones were.
    json masked_stats =
        stats_until([&](const json& s) { return number(s, "encoded") >= encoded_at_mask + 90; });
    // Nothing is counted while masked (one frame may have been in flight), and a hidden picture
    // never counts as black.
    EXPECT_LE(number(masked_stats, "examined"), examined_shown + 1);
    EXPECT_EQ(masked_stats["darkSeconds"], before_mask["darkSeconds"]);

    sidecar->close_input();
    json finished = expect_next("finished");
    EXPECT_EQ(finished["code"], 0);
    expect_next("bye");
    EXPECT_EQ(sidecar->wait_exit(), 0);

    const double length = duration(file);
    ASSERT_GT(length, 4.0);
    // Grey just before the mask (30 pictures a second in the file), black at the end.
    EXPECT_GT(mean_grey(file, encoded_at_mask / 30.0 - 0.5), 100);
    EXPECT_LT(mean_grey(file, length - 1.0), 20);
}

// The end of a recording whose file could not be written: an `error` event, then `finished`
// with a code other than 0 and the same text, never a success.
void expect_failed_stop(SidecarProcess& sidecar, const fs::path& file, const std::string& text) {
    sidecar.send(R"({"cmd":"stop"})");
    std::vector<json> before;
    auto finished = sidecar.wait_event("finished", halvo::testkit::kSidecarPatience, &before);
    ASSERT_TRUE(finished) << sidecar.stderr_text();
    EXPECT_NE((*finished)["code"], 0);
    EXPECT_EQ((*finished)["error"], text + file.string());
    EXPECT_EQ(before, (std::vector<json>{{{"event", "error"}, {"message", text + file.string()}}}));
    sidecar.close_input();
    EXPECT_EQ(sidecar.wait_event("bye"), (json{{"event", "bye"}}));
    EXPECT_EQ(sidecar.wait_exit(), 0);
}

TEST_F(Recording, AFolderRemovedDuringTheRecordingIsAFailedRecording) {
    FakeGameWindow grey(backdrop(0x808080));
    const fs::path file = dir / "gone" / "full.mp4";
    fs::create_directories(file.parent_path());
    sidecar->send(start_line("file", file, kScreen, {{"kind", "none"}}, 640, 360));
    expect_next("started");
    std::this_thread::sleep_for(2s);
    fs::remove_all(file.parent_path());
    std::this_thread::sleep_for(1s);
    expect_failed_stop(*sidecar, file, "fichier de l’enregistrement introuvable à l’arrêt : ");
}

// A filesystem of its own, unmounted however the test ends.
struct TinyDisk {
    fs::path folder;
    bool mounted = false;
    explicit TinyDisk(fs::path where) : folder(std::move(where)) {
        fs::create_directories(folder);
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=3m") == 0;
    }
    ~TinyDisk() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    std::uint64_t free_bytes() const {
        struct statvfs info {};
        return ::statvfs(folder.c_str(), &info) == 0 ? std::uint64_t{info.f_bavail} * info.f_frsize : 0;
    }
    // Fills the disk until `left` bytes stay free, or to the last byte (the write fails with ENOSPC).
    void fill_leaving(std::uint64_t left) {
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string block(4096, '\0');
        while (filler && free_bytes() > left + block.size()) filler.write(block.data(), block.size()), filler.flush();
        if (left == 0) while (filler && filler.write(block.data(), block.size()) && filler.flush()) {}
    }
};

TEST_F(Recording, ADiskFillingDuringTheRecordingIsAFailedRecording) {
    TinyDisk disk(dir / "disk");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a 3 MB tmpfs here (" << std::strerror(errno) << "): needs mount rights";
    // Room for the file's start only: the recording runs out of space within seconds.
    disk.fill_leaving(800 * 1000);
    FakeGameWindow grey(backdrop(0x808080));
    const fs::path file = disk.folder / "full.mp4";
    sidecar->send(start_line("file", file, kScreen, {{"kind", "none"}}, 640, 360));
    expect_next("started");
    const auto end = std::chrono::steady_clock::now() + halvo::testkit::kSidecarPatience;
    while (disk.free_bytes() > 64 * 1024 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(200ms);
    EXPECT_LE(disk.free_bytes(), 64u * 1024) << "the recording never filled the disk";
    expect_failed_stop(*sidecar, file, "fichier de l’enregistrement incomplet (écriture interrompue) : ");
    EXPECT_TRUE(fs::exists(file)) << "the muxer's partial file stays for the user to see";
}

// Asked to record onto a full disk, the sidecar refuses the start and leaves no file: libobs's
// muxer would give up at its first write and leave an empty one, and a replay buffer would write
// empty files at each save.
TEST_F(Recording, AFullDiskRefusesTheStartAndLeavesNoFile) {
    TinyDisk disk(dir / "disk");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a 3 MB tmpfs here (" << std::strerror(errno) << "): needs mount rights";
    disk.fill_leaving(0);
    FakeGameWindow grey(backdrop(0x808080));
    const fs::path file = disk.folder / "full.mp4";
    for (const char* mode : {"file", "both", "replay"}) {
        const fs::path path = std::string(mode) == "replay" ? disk.folder : file;
        sidecar->send(start_line(mode, path, kScreen, {{"kind", "none"}}, 640, 360, disk.folder));
        EXPECT_EQ(sidecar->next_event(),
                  (json{{"event", "error"},
                        {"message", "démarrage refusé : disque plein (0 Kio libres) : " + disk.folder.string()}}))
            << mode;
        EXPECT_FALSE(fs::exists(file)) << mode;
    }
    sidecar->send(R"({"cmd":"stop"})");
    EXPECT_EQ(sidecar->next_event(), (json{{"event", "error"}, {"message", "aucun enregistrement en cours"}}));
    sidecar->close_input();
    expect_next("bye");
    EXPECT_EQ(sidecar->wait_exit(), 0);
}

struct FallbackCase {
    const char* name;
    std::uint32_t colour;
    bool all_black;
    const char* wm_class = nullptr;  // Wine's form when none
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class WindowFallback : public Recording, public ::testing::WithParamInterface<FallbackCase> {};

// Both window methods read the game's own pixels: only a game that shows black itself moves the
// recording on to the second method (the same capture, opened afresh), and then says that every
// source was black.
TEST_P(WindowFallback, OnlyABlackGameMovesToTheNextCandidate) {
    const auto& c = GetParam();
    FakeGameWindow game(game_window(c.colour, 100, 80, 640, 360, c.wm_class));
    // No sound server here: the start says so and goes on silent.
    sidecar->send(start_line("file", dir / "game.mp4", {{"kind", "window"}, {"window", kGameSelector}},
                             {{"kind", "process"}, {"window", kGameSelector}}, 640, 360));
    EXPECT_EQ(sidecar->next_event(), (json{{"event", "error"}, {"message", "son du jeu seul indisponible : la vidéo sera muette"}}));
    EXPECT_EQ(expect_next("started")["source"], "fenêtre WGC");
    if (c.all_black) {
        EXPECT_EQ(expect_next("source"),
                  (json{{"event", "source"}, {"source", "fenêtre BitBlt"}, {"reason", "image noire avec fenêtre WGC"}}));
        EXPECT_EQ(expect_next("black"),
                  (json{{"event", "black"}, {"message", "image noire avec toutes les sources (dernière : fenêtre BitBlt)"}}));
        stop_on_source("fenêtre BitBlt");
        return;
    }
    // Past the dark run that would move it: still the first method, never a dark frame.
    json stats = stats_until([](const json& s) { return number(s, "examined") > 6; });
    EXPECT_EQ(stats["source"], "fenêtre WGC");
    EXPECT_EQ(stats["darkSeconds"], 0.0);
    EXPECT_GT(stats["brightness"].get<double>(), 200.0);
    stop_on_source("fenêtre WGC");
}

// The game starts after the recording and then moves: the window capture shows nothing while
// there is no window (black: the second method is tried), then takes the window and follows it.
TEST_F(Recording, WindowCaptureWaitsForTheWindowAndFollowsIt) {
    FakeGameWindow dark(backdrop(0x000000));
    sidecar->send(start_line("file", dir / "late.mp4", {{"kind", "window"}, {"window", kGameSelector}},
                             {{"kind", "none"}}, 640, 360));
    EXPECT_EQ(expect_next("started")["source"], "fenêtre WGC");
    EXPECT_EQ(expect_next("source")["source"], "fenêtre BitBlt");

    FakeGameWindow game(game_window(0xFFFFFF, 100, 80, 640, 360));
    // The window is what is recorded once four pictures in a row are examined without a dark one
    // (the black backdrop alone would make every one dark). A recording that does not take the
    // window, or stays on its old place, never gets there.
    const auto recording_the_window = [this](const char* fault) {
        int examined = 0;
        double dark = -1;
        const auto stats = stats_until([&](const json& s) {
            if (s["darkSeconds"].get<double>() != dark) {
                dark = s["darkSeconds"].get<double>();
                examined = number(s, "examined");
            }
            return number(s, "examined") >= examined + 4;
        });
        EXPECT_EQ(stats["darkSeconds"], dark) << fault;
    };
    recording_the_window("the recording does not show the window that appeared");

    // Moved and resized: the old rectangle now shows the black backdrop.
    game.move_resize(900, 500, 800, 450);
    recording_the_window("the recording stayed on the window's old place");

    stop_on_source("fenêtre BitBlt");
}

INSTANTIATE_TEST_SUITE_P(Colours, WindowFallback,
                         ::testing::Values(FallbackCase{"WhiteWindow", 0xFFFFFF, false},
                                           FallbackCase{"BlackWindow", 0x000000, true},
                                           FallbackCase{"WhiteWindowWithTheWindowsClass", 0xFFFFFF, false,
                                                        "RiotWindowClass"}),
                         [](const auto& info) { return std::string(info.param.name); });

// libobs's muxer, started by the sidecar (through a shell or not), writing the file.
std::optional<pid_t> find_muxer(const SidecarProcess& sidecar) {
    std::vector<pid_t> family{sidecar.pid()};
    for (std::size_t k = 0; k < family.size(); ++k) {
        const fs::path tasks = "/proc/" + std::to_string(family[k]) + "/task";
        std::error_code ec;
        for (const auto& task : fs::directory_iterator(tasks, ec)) {
            std::ifstream children(task.path() / "children");
            for (pid_t child; children >> child;) family.push_back(child);
        }
        std::ifstream comm("/proc/" + std::to_string(family[k]) + "/comm");
        std::string name;
        if (k > 0 && std::getline(comm, name) && name.rfind("obs-ffmpeg-mux", 0) == 0) return family[k];
    }
    return std::nullopt;
}

// A sidecar recording the screen of an X server of its own.
class OwnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb could not start";
        sidecar = std::make_unique<SidecarProcess>(halvo::testkit::sidecar_program(),
                                                   std::vector<std::string>{"DISPLAY=" + xvfb.display()});
        ASSERT_EQ(sidecar->wait_event("ready").value_or(json()).value("event", ""), "ready") << sidecar->stderr_text();
    }
    // Starts the recording and waits until its file holds a few fragments: what the loss must
    // leave readable. Returns the muxer writing it.
    std::optional<pid_t> record_fragments(const std::string& mode) {
        sidecar->send(start_line(mode, file, kScreen, {{"kind", "none"}}, 640, 360, dir.path()));
        EXPECT_TRUE(sidecar->wait_event("started")) << sidecar->stderr_text();
        std::optional<pid_t> muxer_pid;
        const auto end = std::chrono::steady_clock::now() + halvo::testkit::kSidecarPatience;
        while ((!muxer_pid || written < 2.0) && std::chrono::steady_clock::now() < end) {
            if (!muxer_pid) muxer_pid = find_muxer(*sidecar);
            written = duration(file);
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_TRUE(muxer_pid) << "no muxer found among\n"
                               << run_text("ps -o pid,ppid,comm,args -g " + std::to_string(sidecar->pid()));
        EXPECT_GE(written, 2.0) << "the recording never wrote 2 s";
        return muxer_pid;
    }
    // Every fragment written before the loss reads, pictures in it.
    void expect_file_reads() {
        EXPECT_GE(duration(file), written);
        const auto found = streams(file);
        ASSERT_FALSE(found.empty()) << run_text("ffprobe -v error -show_streams '" + file.string() + "'");
        EXPECT_EQ(found[0].rfind("h264,video,", 0), 0u) << found[0];
        // At any load pictures keep coming: more than one a second.
        EXPECT_GE(std::atoi(found[0].substr(std::string("h264,video,").size()).c_str()), written);
    }
    // The events up to `bye` (none past it), without the recording's own reports; each one kept
    // is also handed to `seen` as it comes.
    std::vector<json> said_to_the_end_after(const std::function<void(const json&)>& seen) {
        std::vector<json> said;
        for (auto e = sidecar->next_event(); e; e = sidecar->next_event()) {
            const std::string name = e->value("event", "");
            if (name == "stats" || name == "source" || name == "black") continue;
            said.push_back(*e);
            seen(*e);
            if (name == "bye") break;
        }
        return said;
    }
    std::vector<json> said_to_the_end() {
        return said_to_the_end_after([](const json&) {});
    }
    TempDir dir;
    fs::path file = dir / "lost.mp4";
    double written = 0;
    halvo::testkit::PrivateXServer xvfb{"640x360x24"};
    std::unique_ptr<SidecarProcess> sidecar;
};

// The test kills the X server.
class DisplayLoss : public OwnScreen {};

const std::string kDisplayLostText = "serveur X perdu : enregistrement arrêté";

// The X server ends under a recording (the user logs out, the server dies). The sidecar says why,
// finishes the recording as a failure, ends its muxer and exits with its own code; it never dies
// of the loss, and the file reads up to its last fragment.
TEST_F(DisplayLoss, TheSidecarEndsInOrderAndTheFileStaysPlayable) {
    const auto muxer_pid = record_fragments("file");
    ASSERT_TRUE(muxer_pid);

    xvfb.kill();

    // Whatever the recording said before (a source found black), the loss is told in this order.
    const auto said = said_to_the_end();
    ASSERT_EQ(said.size(), 3u) << json(said).dump() << "\nexit status " << sidecar->wait_exit()
                               << " (139 is a SIGSEGV)\n" << sidecar->stderr_text();
    EXPECT_EQ(said[0], (json{{"event", "error"}, {"message", kDisplayLostText}}));
    EXPECT_EQ(said[1]["event"], "finished");
    EXPECT_EQ(said[1]["code"], -4);
    EXPECT_EQ(said[1]["error"], kDisplayLostText);
    EXPECT_EQ(said[1]["path"], file.string());
    EXPECT_EQ(said[2], (json{{"event", "bye"}}));
    EXPECT_EQ(sidecar->wait_exit(), 4) << "139 is a SIGSEGV\n" << sidecar->stderr_text();
    EXPECT_TRUE(halvo::testkit::process_gone(*muxer_pid)) << "the muxer outlived the sidecar";
    expect_file_reads();
}

// The X server ends while the sidecar is already ending (the session ends: the desktop program goes
// first, or asks the stop, or the service manager stops both). libobs's threads stuck by the loss
// hold what the stop and the shut-down wait for: the sidecar still ends, and so does its muxer.
struct EndCase {
    const char* name;
    std::function<void(SidecarProcess&)> end;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class DisplayLossWhileEnding : public DisplayLoss, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DisplayLossWhileEnding, TheSidecarStillEnds) {
    const auto muxer_pid = record_fragments("both");
    ASSERT_TRUE(muxer_pid);

    GetParam().end(*sidecar);
    xvfb.kill();

    const auto said = said_to_the_end();
    const int code = sidecar->wait_exit();
    ASSERT_NE(code, -1) << "still running after the loss: " << json(said).dump() << "\n" << sidecar->stderr_text();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), (json{{"event", "bye"}})) << json(said).dump();
    // Ended before libobs saw the loss, the stop was clean; otherwise the loss is told.
    const bool told = std::count(said.begin(), said.end(), json{{"event", "error"}, {"message", kDisplayLostText}}) > 0;
    if (code == 0) EXPECT_FALSE(told) << json(said).dump();
    else EXPECT_TRUE(code == 4 && told) << "exit status " << code << " (139 is a SIGSEGV): " << json(said).dump();
    EXPECT_TRUE(halvo::testkit::process_gone(*muxer_pid)) << "the muxer outlived the sidecar";
    expect_file_reads();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayLossWhileEnding,
    ::testing::Values(EndCase{"InputClosed", [](SidecarProcess& s) { s.close_input(); }},
                      EndCase{"StopAsked", [](SidecarProcess& s) { s.send(R"({"cmd":"stop"})"); }},
                      EndCase{"Terminated", [](SidecarProcess& s) { s.signal(SIGTERM); }}),
    [](const auto& info) { return std::string(info.param.name); });

// libobs's muxer hangs (here frozen with SIGSTOP, as a machine that stops scheduling it would
// leave it) while it writes the file: the output never reports its stop, and libobs's forced stop
// waits for the muxer for good. The stop still ends with `finished` naming the muxer, the muxer
// is ended, `quit` is obeyed, and the file keeps what was written.
struct HungMuxerCase {
    const char* name;
    const char* mode;
    bool quit_at_once;  // `quit` right behind `stop`, as the desktop program's end sends it
};
void PrintTo(const HungMuxerCase& c, std::ostream* os) { *os << c.name; }

class HungMuxer : public OwnScreen, public ::testing::WithParamInterface<HungMuxerCase> {};

TEST_P(HungMuxer, TheStopEndsTheMuxerAndSaysSo) {
    const auto& c = GetParam();
    const auto muxer_pid = record_fragments(c.mode);
    ASSERT_TRUE(muxer_pid);
    ASSERT_EQ(::kill(*muxer_pid, SIGSTOP), 0);
    // The stop must meet libobs already held by the muxer, as a frozen muxer holds it in use: its
    // pipe full, libobs's encoding held on it, which shows as a count of encoded pictures that no
    // longer moves between two looks a second apart.
    int encoded = -1;
    const auto end = std::chrono::steady_clock::now() + halvo::testkit::kSidecarPatience;
    for (;;) {
        sidecar->send(R"({"cmd":"stats"})");
        const auto stats = sidecar->wait_event("stats");
        ASSERT_TRUE(stats) << sidecar->stderr_text();
        const int now_encoded = stats->value("encoded", 0);
        if (now_encoded == encoded || std::chrono::steady_clock::now() > end) break;
        encoded = now_encoded;
        std::this_thread::sleep_for(1s);
    }

    sidecar->send(R"({"cmd":"stop"})");
    if (c.quit_at_once) sidecar->send(R"({"cmd":"quit"})");
    const auto said = said_to_the_end_after([&](const json& e) {
        if (e.value("event", "") == "finished" && !c.quit_at_once) sidecar->send(R"({"cmd":"quit"})");
    });
    ASSERT_EQ(said.size(), 3u) << json(said).dump() << "\n" << sidecar->stderr_text();
    EXPECT_EQ(said[0]["event"], "error");
    EXPECT_EQ(said[1]["event"], "finished");
    EXPECT_NE(said[1]["code"], 0);
    // Whether libobs held on the muxer or let go of it at the forced stop, the sidecar ended it,
    // and the stop says so rather than the forced stop alone.
    const std::string why = said[1].value("error", "");
    EXPECT_EQ(why.rfind("muxer de libobs bloqué (", 0), 0u) << why;
    EXPECT_NE(why.find("obs-ffmpeg-mux"), std::string::npos) << why;
    EXPECT_EQ(said[0]["message"], why) << "a failed stop is told before its finished, in the same words";
    EXPECT_EQ(said[1]["path"], file.string());
    EXPECT_EQ(said[2], (json{{"event", "bye"}}));
    EXPECT_EQ(sidecar->wait_exit(), 0) << sidecar->stderr_text();
    EXPECT_TRUE(halvo::testkit::process_gone(*muxer_pid)) << "the hung muxer outlived the stop";
    expect_file_reads();
}

INSTANTIATE_TEST_SUITE_P(Table, HungMuxer,
                         ::testing::Values(HungMuxerCase{"FileThenQuit", "file", false},
                                           HungMuxerCase{"BothWithQuitBehindTheStop", "both", true}),
                         [](const auto& info) { return std::string(info.param.name); });


// ---- Replay saves on a busy libobs ----------------------------------------------------------------

// A replay buffer of changing pictures (10 s at 6 Mb/s unless asked: more than a pipe holds, so
// libobs's writing of a save waits on its muxer), in the folder `replays`.
class ReplaySaves : public Recording {
protected:
    void start_replay(std::uint32_t seconds = 10, std::uint32_t kilobits = 6000) {
        json start = json::parse(start_line("replay", replays, kScreen, {{"kind", "none"}}, 1280, 720));
        start["replaySeconds"] = seconds;
        start["bitrate"] = kilobits;
        sidecar->send(start.dump());
        ASSERT_TRUE(sidecar->wait_event("started", halvo::testkit::kSidecarPatience, &said)) << sidecar->stderr_text();
    }
    // The stats, whatever else comes meanwhile (kept in `said`).
    json stats() {
        sidecar->send(R"({"cmd":"stats"})");
        auto got = sidecar->wait_event("stats", halvo::testkit::kSidecarPatience, &said);
        EXPECT_TRUE(got) << sidecar->stderr_text();
        return got.value_or(json());
    }
    // Waits until libobs encoded `frames` more pictures with the replay buffer running: what the
    // buffer then holds, at any load.
    void wait_buffered(int frames) {
        const int from = stats().value("encoded", 0);
        const auto end = std::chrono::steady_clock::now() + halvo::testkit::kSidecarPatience;
        for (;;) {
            const json now = stats();
            if (now.value("replay", false) && now.value("encoded", 0) >= from + frames) return;
            if (now.is_null() || std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(500ms);
        }
        ADD_FAILURE() << "the replay buffer never held " << frames << " pictures: " << json(said).dump();
    }
    // The event that answers save `number`: a `saved`, or an `error` naming it (or a later one).
    json answer_to(std::uint64_t number, std::chrono::milliseconds patience = 3 * halvo::testkit::kSidecarPatience) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end) {
            auto e = sidecar->next_event(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (!e) break;
            const std::string name = e->value("event", "");
            if ((name == "saved" || name == "error") && e->contains("save") && (*e)["save"].get<std::uint64_t>() >= number)
                return *e;
            said.push_back(*e);
        }
        ADD_FAILURE() << "save " << number << " never answered: " << json(said).dump() << "\n" << sidecar->stderr_text();
        return json();
    }
    // A saved file that reads: H.264 pictures in it.
    static void expect_replay_file(const json& saved, const fs::path& folder) {
        const fs::path written = saved.value("path", "");
        EXPECT_EQ(written.parent_path(), folder) << saved.dump();
        ASSERT_TRUE(fs::is_regular_file(written)) << saved.dump();
        const auto found = streams(written);
        ASSERT_FALSE(found.empty()) << written;
        EXPECT_EQ(found[0].rfind("h264,video,", 0), 0u) << found[0];
    }
    std::vector<json> events_named(const std::string& name) const {
        std::vector<json> out;
        for (const auto& e : said)
            if (e.value("event", "") == name) out.push_back(e);
        return out;
    }
    void stop_cleanly() {
        sidecar->send(R"({"cmd":"stop"})");
        auto finished = sidecar->wait_event("finished", halvo::testkit::kSidecarPatience, &said);
        ASSERT_TRUE(finished) << sidecar->stderr_text();
        EXPECT_EQ((*finished)["code"], 0) << finished->dump() << "\n" << sidecar->stderr_text();
        sidecar->close_input();
        EXPECT_TRUE(sidecar->wait_event("bye"));
        EXPECT_EQ(sidecar->wait_exit(), 0);
    }
    // The game's picture changes all the time: a save holds far more than a pipe.
    FakeGameWindow grey{backdrop(0x606060)};
    FakeGameWindow noise{[] {
        FakeWindowOptions o = game_window(0, 0, 0, 640, 360);
        o.noisy = true;
        o.override_redirect = true;
        return o;
    }()};
    fs::path replays = [this] {
        fs::create_directories(dir / "replays");
        return dir / "replays";
    }();
    std::vector<json> said;
};

// What a process read so far (its pipe included).
std::uint64_t bytes_read(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string key, value; in >> key >> value;)
        if (key == "rchar:") return std::strtoull(value.c_str(), nullptr, 10);
    return 0;
}

// Pipes that nobody reads where libobs will name the replay files of the next seconds: a muxer
// that opens one waits in its open for good, as a hung muxer does.
std::vector<fs::path> hang_the_next_saves(const fs::path& folder, int seconds) {
    std::vector<fs::path> made;
    const auto now = std::chrono::system_clock::now();
    for (int k = -1; k <= seconds; ++k) {
        const std::time_t at = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(k));
        std::tm local{};
        ::localtime_r(&at, &local);
        char name[64];
        std::strftime(name, sizeof name, "HALVO_replay_%Y-%m-%d_%H-%M-%S.mp4", &local);
        EXPECT_EQ(::mkfifo((folder / name).c_str(), 0600), 0) << name;
        made.push_back(folder / name);
    }
    return made;
}

// The muxer of the first save hangs (its file a pipe nobody reads). The sidecar ends it once it
// has done nothing for 10 s: the first save is answered without a file, and libobs, which writes
// one file at a time, writes the saves asked after it. libobs names the file only once its
// encoding has caught up with the ask, seconds later on a busy machine: the pipes cover as long
// as the test waits.
// Ending the muxer under libobs's writing may make libobs stop the whole replay buffer: the
// sidecar then starts it again and says so, and the later saves are written from the new one.
TEST_F(ReplaySaves, AHungMuxerIsEndedAndTheLaterSavesAreWritten) {
    start_replay();
    wait_buffered(150);
    const auto pipes = hang_the_next_saves(replays, static_cast<int>(halvo::testkit::kSidecarPatience / 1s));
    sidecar->send(R"({"cmd":"save"})");
    const json first = answer_to(1);
    for (const auto& pipe : pipes) fs::remove(pipe);
    ASSERT_FALSE(first.is_null());
    EXPECT_EQ(first["save"], 1);
    EXPECT_TRUE(first["event"] == "error" || first["path"] == "") << first.dump();

    // Whether libobs stopped its replay buffer or not, it runs again and holds new pictures.
    wait_buffered(90);
    const auto restarts = events_named("replay");
    std::cout << "replay buffer stopped by libobs and started again: " << (restarts.empty() ? "no" : "yes") << std::endl;
    for (const auto& r : restarts) EXPECT_EQ(r["running"], true) << r.dump();
    for (std::uint64_t n : {2, 3}) {
        sidecar->send(R"({"cmd":"save"})");
        const json later = answer_to(n);
        ASSERT_EQ(later.value("event", ""), "saved") << later.dump() << "\n" << sidecar->stderr_text();
        EXPECT_EQ(later["save"], n);
        expect_replay_file(later, replays);
    }
    // Later saves are written only once the hung muxer is gone: by then the sidecar has said why.
    const std::string told = sidecar->stderr_text();
    EXPECT_NE(told.find("muxer de libobs sans progrès depuis 10 s sur " + replays.string() + "/HALVO_replay_"),
              std::string::npos)
        << told;
    // A later save may be written under one of the pipes' names: only no pipe may be left.
    for (const auto& pipe : pipes) EXPECT_FALSE(fs::is_fifo(fs::symlink_status(pipe))) << pipe;
    stop_cleanly();
}

// The muxer of a save runs only a few milliseconds every 2 s (until it has read a little), as on a
// machine starved of processor time: it reads and writes a little each time, so it is never ended, and its save is
// given up only in the bookkeeping once past its bound (10 + 15 s). When it finishes, its file is
// the save's answer, late: kept, not deleted.
TEST_F(ReplaySaves, ASlowedMuxerPastTheBoundIsAnsweredNotDeleted) {
    start_replay();
    wait_buffered(150);
    sidecar->send(R"({"cmd":"save"})");
    std::optional<pid_t> muxer;
    const auto end = std::chrono::steady_clock::now() + halvo::testkit::kSidecarPatience;
    while (!muxer && std::chrono::steady_clock::now() < end) {
        muxer = find_muxer(*sidecar);
        if (!muxer) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(muxer) << sidecar->stderr_text();
    // Slowed until the sidecar gives the save up, then left to finish.
    const std::string given_up = "sauvegarde du replay 1 sans réponse de libobs après ";
    bool slowed_past_the_bound = false;
    while (std::chrono::steady_clock::now() < end + halvo::testkit::kSidecarPatience) {
        if (::kill(*muxer, SIGSTOP) != 0) break;
        if (sidecar->stderr_text().find(given_up) != std::string::npos) {
            slowed_past_the_bound = true;
            break;
        }
        std::this_thread::sleep_for(2s);
        // Let it run until it has read something (a few milliseconds), however busy the machine.
        const auto before = bytes_read(*muxer);
        ::kill(*muxer, SIGCONT);
        for (int k = 0; k < 500 && bytes_read(*muxer) == before; ++k) std::this_thread::sleep_for(1ms);
    }
    ::kill(*muxer, SIGCONT);
    ASSERT_TRUE(slowed_past_the_bound) << "the slowed muxer finished within the bound\n" << sidecar->stderr_text();
    const json answer = answer_to(1);
    ASSERT_EQ(answer.value("event", ""), "saved") << answer.dump() << "\n" << sidecar->stderr_text();
    EXPECT_EQ(answer["save"], 1);
    expect_replay_file(answer, replays);
    const std::string told = sidecar->stderr_text();
    EXPECT_NE(told.find("sauvegarde du replay 1 : réponse de libobs après l’abandon"), std::string::npos) << told;
    EXPECT_EQ(told.find("sans progrès"), std::string::npos) << "a muxer that progresses is never ended: " << told;
    EXPECT_TRUE(events_named("replay").empty()) << json(said).dump();
    stop_cleanly();
}

// The disk fills after the start: libobs's muxer gives up on the save's first write. The save is
// answered by an `error` naming it, and no empty file is left.
TEST_F(ReplaySaves, AnEmptySaveIsAnErrorNamingItAndItsFileGoes) {
    TinyDisk disk(dir / "disk");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a 3 MB tmpfs here (" << std::strerror(errno) << "): needs mount rights";
    replays = disk.folder;
    start_replay(2, 2500);
    wait_buffered(60);
    disk.fill_leaving(0);
    sidecar->send(R"({"cmd":"save"})");
    const json answer = answer_to(1);
    EXPECT_EQ(answer.value("event", ""), "error") << answer.dump();
    EXPECT_EQ(answer["save"], 1);
    EXPECT_EQ(answer.value("message", "").rfind("sauvegarde", 0), 0u) << answer.dump();
    // Once the answer is told the file is gone: nothing but the filler is left.
    for (const auto& entry : fs::directory_iterator(disk.folder))
        EXPECT_EQ(entry.path().filename(), "filler") << entry.path() << " " << entry.file_size();
    sidecar->send(R"({"cmd":"stop"})");
    EXPECT_TRUE(sidecar->wait_event("finished", halvo::testkit::kSidecarPatience, &said)) << sidecar->stderr_text();
    sidecar->close_input();
    EXPECT_TRUE(sidecar->wait_event("bye"));
}

}  // namespace
