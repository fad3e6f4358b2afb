// halvo-obs driven over its pipes against a stand-in libobs (fake_libobs.cpp): start-up
// failures, the command loop, every start refusal and the stop results.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include <fstream>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "tests/kit/process_state.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/sidecar/sidecar_process.hpp"

using halvo::common::json;
using halvo::testkit::SidecarProcess;
using halvo::testkit::TempDir;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The recordings' files: the stand-in writes them when their output stops, as libobs does.
const TempDir kVideos;
const std::string kVideoA = (kVideos.path() / "a.mp4").string();
const std::string kVideoB = (kVideos.path() / "b.mp4").string();
// The replay buffer's folder, where the stand-in writes each save's file as libobs does.
const TempDir kReplayFolder;
const std::string kReplays = kReplayFolder.path().string();

std::string start_line(const std::string& mode, const std::string& path, const std::string& extra = "",
                       const std::string& audio = R"({"kind":"desktop"})") {
    return R"({"cmd":"start","mode":")" + mode + R"(","path":")" + path +
           R"(","replayDir":")" + kReplays + R"(","source":{"kind":"monitor","monitor":"screen"},"baseWidth":1921,)"
           R"("baseHeight":1080,"width":1281,"height":720,"fps":500,"bitrate":6000,"audio":)" +
           audio + extra + "}";
}

class StandIn : public ::testing::Test {
protected:
    std::unique_ptr<SidecarProcess> run(std::vector<std::string> env = {}, const char* library = FAKE_LIBOBS,
                                        const std::string& program = halvo::testkit::sidecar_program()) {
        env.push_back(std::string("HALVO_OBS_LIBRARY=") + library);
        env.push_back("FAKE_OBS_CALLS=" + calls_file().string());
        // No sound server: the sound cannot be captured.
        env.push_back("PULSE_SERVER=unix:/nonexistent/native");
        return std::make_unique<SidecarProcess>(program, env);
    }
    std::unique_ptr<SidecarProcess> run_ready(std::vector<std::string> env = {},
                                              const std::string& program = halvo::testkit::sidecar_program()) {
        auto p = run(std::move(env), FAKE_LIBOBS, program);
        auto ready = p->next_event();
        EXPECT_TRUE(ready && (*ready)["event"] == "ready") << (ready ? ready->dump() : "nothing");
        return p;
    }
    std::filesystem::path calls_file() const { return dir / "calls.txt"; }
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::ifstream in(calls_file());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool called(const std::string& text) const {
        for (const auto& c : calls())
            if (c.find(text) != std::string::npos) return true;
        return false;
    }
    // Every source, encoder and output created was released again.
    void expect_all_released() const {
        std::map<std::string, int> live;
        for (const auto& c : calls()) {
            if (c.rfind("+HALVO", 0) == 0) ++live[c.substr(1)];
            if (c.rfind("-HALVO", 0) == 0) --live[c.substr(1)];
        }
        for (const auto& [name, count] : live) EXPECT_EQ(count, 0) << name;
    }
    TempDir dir;
};

// ---- Start-up failures -------------------------------------------------------------------------

struct StartupCase {
    const char* name;
    std::vector<std::string> env;
    const char* library;
    std::string message;
    int exit_code;
};
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class StartupFailure : public StandIn, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupFailure, OneErrorThenItsExitCode) {
    const auto& c = GetParam();
    auto p = run(c.env, c.library);
    auto event = p->next_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, (json{{"event", "error"}, {"message", c.message}}));
    EXPECT_EQ(p->wait_exit(), c.exit_code);
    EXPECT_FALSE(p->next_event(100ms));  // neither ready nor bye
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupFailure,
    ::testing::Values(
        StartupCase{"LibraryMissing", {}, "/nonexistent/libobs.so.0", "obs.dll introuvable ou incomplète : LoadLibraryExW failed", 2},
        StartupCase{"FunctionMissing", {}, FAKE_LIBOBS_WITHOUT_BFREE,
                    "obs.dll introuvable ou incomplète : bfree : GetProcAddress failed", 2},
        StartupCase{"StartupRefused", {"FAKE_OBS_STARTUP=fail"}, FAKE_LIBOBS, "libobs ne démarre pas", 3},
        StartupCase{"AudioRefused", {"FAKE_OBS_AUDIO=fail"}, FAKE_LIBOBS, "son : initialisation refusée", 3},
        StartupCase{"VideoRefused", {"FAKE_OBS_VIDEO=-2"}, FAKE_LIBOBS, "Direct3D 11 : initialisation refusée (code -2)", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandIn, NothingIsRelayedBeforeTheLibraryLoads) {
    auto p = run({}, "/nonexistent/libobs.so.0");
    EXPECT_EQ(p->wait_exit(), 2);
    EXPECT_EQ(p->stderr_text().find("[obs"), std::string::npos);
}

// ---- Ready and the command loop while idle ----------------------------------------------------

TEST_F(StandIn, ReadyThenIdleAnswersInOrderUntilQuit) {
    auto p = run();
    auto ready = p->next_event();
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, (json{{"event", "ready"},
                            {"version", "29.0.0-fake"},
                            {"modules", json::array()},
                            {"encoders", {"ffmpeg_aac", "obs_x264", "jim_nvenc"}}}));
    p->send(R"({"cmd":"stats"})");
    p->send(" \t ");
    p->send(R"({"cmd":"mask","hidden":true})");
    p->send_raw("{\"cmd\":\"save\"}\r\n");
    p->send(R"({"cmd":"Stop"})");
    p->send(R"(["stop"])");
    p->send(R"({"cmd":"quit"})");
    p->send(R"({"cmd":"stats"})");  // after quit: never handled
    std::vector<std::string> messages;
    for (int k = 0; k < 5; ++k) {
        auto e = p->next_event();
        ASSERT_TRUE(e);
        messages.push_back((*e)["message"]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "aucun enregistrement en cours", "aucun enregistrement en cours",
                            "aucun tampon de replay en cours",
                            "commande illisible : unknown variant `Stop`, expected one of `start`, `mask`, `save`, "
                            "`stop`, `stats`, `quit` at line 1 column 13",
                            "aucun enregistrement en cours"}));
    EXPECT_EQ(p->next_event(), (json{{"event", "bye"}}));
    EXPECT_EQ(p->wait_exit(), 0);
    EXPECT_FALSE(p->next_event(100ms));
    // libobs's own log reaches standard error, formatted.
    EXPECT_NE(p->stderr_text().find("[obs info] fake libobs starting, 100% ready\n"), std::string::npos);
    EXPECT_TRUE(called("obs_shutdown"));
}

TEST_F(StandIn, UnreadStandardErrorNeverBlocksAndStandardOutputCarriesOnlyEvents) {
    // Far more log text than a pipe holds, with nobody reading standard error.
    auto p = std::make_unique<SidecarProcess>(
        halvo::testkit::sidecar_program(),
        std::vector<std::string>{std::string("HALVO_OBS_LIBRARY=") + FAKE_LIBOBS, "FAKE_OBS_LOG_LINES=2000",
                                 "FAKE_OBS_STDOUT_NOISE=1"},
        false);
    auto ready = p->next_event(10s);
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["event"], "ready");
    p->send(R"({"cmd":"quit"})");
    EXPECT_EQ(p->next_event(10s), (json{{"event", "bye"}}));
    EXPECT_EQ(p->wait_exit(10s), 0);

    auto readers = run({"FAKE_OBS_STDOUT_NOISE=1"});
    EXPECT_EQ((*readers->next_event())["event"], "ready");
    readers->close_input();
    EXPECT_EQ(readers->wait_exit(), 0);
    EXPECT_NE(readers->stderr_text().find("noise on standard output\n"), std::string::npos);
}

TEST_F(StandIn, ModulesBesideTheLibraryLoadInOrderAndFailuresGoToStandardError) {
    // The stand-in as a system library folder: modules in obs-plugins/, data under share/.
    const auto lib = dir / "usr" / "lib";
    std::filesystem::create_directories(lib / "obs-plugins");
    std::filesystem::copy_file(FAKE_LIBOBS, lib / "libobs.so.0");
    for (const char* name : {"obs-outputs", "linux-capture", "obs-x264", "unlisted-module"})
        halvo::testkit::write_file(lib / "obs-plugins" / (std::string(name) + ".so"), "");
    auto p = run({"FAKE_OBS_MODULES_OPEN=linux-capture,obs-outputs,unlisted-module",
                  "FAKE_OBS_MODULES_INIT=linux-capture,unlisted-module"},
                 (lib / "libobs.so.0").c_str());
    auto ready = p->next_event();
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["modules"], (json{"linux-capture"}));
    p->close_input();
    EXPECT_EQ(p->wait_exit(), 0);
    const std::string err = p->stderr_text();
    EXPECT_NE(err.find("module obs-x264 non chargé (code -1)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("module obs-outputs non chargé (code 0)\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("unlisted-module"), std::string::npos);
    EXPECT_LT(err.find("obs-x264"), err.find("obs-outputs"));
    EXPECT_TRUE(called("obs_open_module " + (lib / "obs-plugins" / "linux-capture.so").string() + " " +
                       (lib / ".." / ".." / "share" / "obs" / "obs-plugins" / "linux-capture").string()));
}

TEST_F(StandIn, LastLineWithoutLineFeedIsStillACommand) {
    auto p = run_ready();
    p->send_raw(R"({"cmd":"stats"})");
    p->close_input();
    EXPECT_EQ((*p->next_event())["message"], "aucun enregistrement en cours");
    EXPECT_EQ(p->next_event(), (json{{"event", "bye"}}));
    EXPECT_EQ(p->wait_exit(), 0);
}

// A line past 1 MiB is refused as it arrives; the commands around it are handled as usual. The
// same line without its line feed, last on the input, is refused too.
TEST_F(StandIn, OverlongLineIsRefusedAndTheNextCommandAnswers) {
    auto p = run_ready();
    const std::string overlong = R"({"cmd":"stats","x":")" + std::string(3 << 20, 'a') + R"("})";
    p->send(overlong);
    p->send(R"({"cmd":"mask","hidden":true})");
    p->send_raw(overlong);
    p->close_input();
    const std::string refusal = "commande illisible : ligne de plus de 1048576 octets";
    EXPECT_EQ((*p->next_event())["message"], refusal);
    EXPECT_EQ((*p->next_event())["message"], "aucun enregistrement en cours");
    EXPECT_EQ((*p->next_event())["message"], refusal);
    EXPECT_EQ(p->next_event(), (json{{"event", "bye"}}));
    EXPECT_EQ(p->wait_exit(), 0);
}

TEST_F(StandIn, InputThatIsNotUtf8EndsInOrderLikeTheEndOfInput) {
    auto p = run_ready();
    p->send(start_line("file", kVideoA));
    ASSERT_TRUE(p->wait_event("started"));
    p->send("{\"cmd\":\"stats\",\"x\":\"\xFF\"}");
    p->send(R"({"cmd":"stats"})");
    auto finished = p->next_event();
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)["event"], "finished");
    EXPECT_EQ(p->next_event(), (json{{"event", "bye"}}));
    EXPECT_EQ(p->wait_exit(), 0);
}

// ---- Start refusals -----------------------------------------------------------------------------

std::string start_on(const std::string& source) {
    return R"({"cmd":"start","mode":"file","path":")" + kVideoA + R"(","source":)" + source +
           R"(,"baseWidth":64,"baseHeight":36,"width":64,"height":36,"fps":30,"bitrate":1000,"audio":{"kind":"none"}})";
}

std::string window_source(const std::string& spec) { return json{{"kind", "window"}, {"window", spec}}.dump(); }
const std::string kGameSpec = "League of Legends (TM) Client:RiotWindowClass:League of Legends.exe";

struct RefusalCase {
    const char* name;
    std::vector<std::string> env;
    std::string line;
    std::vector<std::string> errors;  // in order
    bool starts;                      // the errors did not stop the start
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class StartRefusal : public StandIn, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StartRefusal, ErrorsThenStartedOrIdle) {
    const auto& c = GetParam();
    auto p = run_ready(c.env);
    p->send(c.line);
    for (const auto& message : c.errors) {
        auto e = p->next_event();
        ASSERT_TRUE(e);
        EXPECT_EQ(*e, (json{{"event", "error"}, {"message", message}}));
    }
    if (c.starts) {
        auto started = p->next_event();
        ASSERT_TRUE(started);
        EXPECT_EQ((*started)["event"], "started");
        p->send(R"({"cmd":"stop"})");
        ASSERT_TRUE(p->wait_event("finished"));
    } else {
        p->send(R"({"cmd":"stats"})");
        EXPECT_EQ((*p->next_event())["message"], "aucun enregistrement en cours");
        EXPECT_FALSE(called("obs_add_raw_video_callback"));
    }
    p->close_input();
    EXPECT_EQ(p->wait_exit(), 0);
    expect_all_released();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartRefusal,
    ::testing::Values(
        RefusalCase{"VideoReset", {"FAKE_OBS_VIDEO_AT_START=-5"}, start_line("file", kVideoA),
                    {"vidéo : réinitialisation refusée (code -5)"}, false},
        RefusalCase{"NoPictureSource", {"FAKE_OBS_REGISTER_REFUSED=halvo_game_picture"}, start_line("file", kVideoA),
                    {"aucune source d'image disponible"}, false},
        // A window spec that can name no window gives no window candidate at all.
        RefusalCase{"SpecWithTitleAlone", {}, start_on(window_source("League of Legends (TM) Client")),
                    {"aucune source d'image disponible"}, false},
        RefusalCase{"SpecWithoutTitle", {}, start_on(window_source(":RiotWindowClass:League of Legends.exe")),
                    {"aucune source d'image disponible"}, false},
        RefusalCase{"EmptySpec", {}, start_on(window_source("")), {"aucune source d'image disponible"}, false},
        RefusalCase{"NoH264", {"FAKE_OBS_ENCODERS=ffmpeg_aac,ffmpeg_svt_av1"}, start_line("file", kVideoA),
                    {"aucun encodeur H.264 disponible"}, false},
        RefusalCase{"GivenEncoderIsTheOnlyTry", {}, start_line("file", kVideoA, R"(,"encoder":"AUTO")"),
                    {"aucun encodeur H.264 disponible"}, false},
        RefusalCase{"GivenEncoderNotReplaced", {"FAKE_OBS_ENCODER_FAIL=jim_nvenc"},
                    start_line("file", kVideoA, R"(,"encoder":"jim_nvenc")"), {"aucun encodeur H.264 disponible"}, false},
        RefusalCase{"SecondOutputUnavailable", {"FAKE_OBS_OUTPUT_CREATE_FAIL=replay_buffer"}, start_line("both", kVideoA),
                    {"sortie replay_buffer indisponible"}, false},
        RefusalCase{"SecondOutputRefusesToStart",
                    {"FAKE_OBS_OUTPUT_START_FAIL=replay_buffer", "FAKE_OBS_LAST_ERROR_replay_buffer=disque plein"},
                    start_line("both", kVideoA), {"démarrage refusé : disque plein"}, false},
        RefusalCase{"RefusedWithoutErrorText", {"FAKE_OBS_OUTPUT_START_FAIL=ffmpeg_muxer"}, start_line("file", kVideoA),
                    {"démarrage refusé : "}, false},
        RefusalCase{"GameSoundGoesOnSilent", {}, start_line("file", kVideoA, "", R"({"kind":"process","window":"T:C:e"})"),
                    {"son du jeu seul indisponible : la vidéo sera muette"}, true},
        RefusalCase{"NoAacGoesOnSilent", {"FAKE_OBS_ENCODERS=obs_x264"}, start_line("replay", "/r"),
                    {"encodeur AAC indisponible : la vidéo sera muette"}, true},
        RefusalCase{"BothSoundFaultsThenStarted", {"FAKE_OBS_ENCODERS=obs_x264"},
                    start_line("file", kVideoA, "", R"({"kind":"process","window":"T:C:e"})"),
                    {"son du jeu seul indisponible : la vidéo sera muette",
                     "encodeur AAC indisponible : la vidéo sera muette"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A recording, end to end ----------------------------------------------------------------------

TEST_F(StandIn, RecordingLifecycleWithItsObjectsAndEvents) {
    auto p = run_ready();
    p->send(start_line("both", kVideoA, R"(,"replaySeconds":30)"));
    auto started = p->next_event();
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, (json{{"event", "started"}, {"mode", "both"}, {"encoder", "jim_nvenc"},
                              {"source", "écran DXGI"}, {"path", kVideoA}}));
    // Clamped numbers, named objects, settings as libobs receives them.
    EXPECT_TRUE(called("obs_reset_video 120/1 1921x1080 1280x720 libobs-opengl.so.1"));
    EXPECT_TRUE(called("obs_register_source_s halvo_game_picture"));
    EXPECT_TRUE(called("obs_register_source_s halvo_game_sound"));
    EXPECT_TRUE(called("obs_source_create halvo_game_picture HALVO image (écran DXGI) kind=\"monitor\";window=\"\";"
                       "monitor=\"screen\";fps=120;"));
    // The whole system's sound cannot be captured without a sound server: the log says so, and
    // the recording goes on without a sound source.
    EXPECT_FALSE(called("HALVO son du PC"));
    EXPECT_TRUE(called("obs_video_encoder_create jim_nvenc HALVO H.264 rate_control=\"CBR\";bitrate=6000;keyint_sec=1;"));
    EXPECT_FALSE(called("preset"));
    EXPECT_TRUE(called("obs_audio_encoder_create ffmpeg_aac HALVO AAC bitrate=160;"));
    EXPECT_TRUE(called("obs_output_create ffmpeg_muxer HALVO fichier path=\"" + kVideoA + "\";"));
    EXPECT_TRUE(called("obs_output_create replay_buffer HALVO replay directory=\"" + kReplays + "\";"
                       "format=\"HALVO_replay_%CCYY-%MM-%DD_%hh-%mm-%ss\";extension=\"mp4\";allow_spaces=false;"
                       "max_time_sec=30;max_size_mb=1024;"));

    p->send(R"({"cmd":"start","mode":"file"})");
    EXPECT_EQ((*p->next_event())["message"], "commande illisible : missing field `path`");
    p->send(start_line("file", kVideoB));
    EXPECT_EQ((*p->next_event())["message"], "un enregistrement est déjà en cours");

    p->send(R"({"cmd":"stats","extra":true})");
    auto stats = p->next_event();
    ASSERT_TRUE(stats);
    EXPECT_EQ((*stats)["event"], "stats");
    EXPECT_EQ((*stats)["encoded"], 42);
    EXPECT_EQ((*stats)["dropped"], 1);
    EXPECT_EQ((*stats)["rendered"], 50);
    EXPECT_EQ((*stats)["lagged"], 3);
    EXPECT_EQ((*stats)["examined"], 0);
    EXPECT_EQ((*stats)["source"], "écran DXGI");
    EXPECT_TRUE((*stats)["seconds"].is_number_float());

    // Masking twice acts once; showing again enables the source.
    p->send(R"({"cmd":"mask","hidden":true})");
    p->send(R"(["mask",true])");
    p->send(R"({"cmd":"mask","hidden":false})");
    p->send(R"({"cmd":"save"})");
    auto saved = p->next_event();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["event"], "saved");
    EXPECT_EQ((*saved)["path"], kReplays + "/HALVO_replay_2025-01-01_10-00-00.mp4");
    // The first save of the recording, asked of libobs at once: its file ends where it was asked.
    EXPECT_EQ((*saved)["save"], 1);
    ASSERT_TRUE((*saved)["end"].is_number_float());
    // `end` is told to the millisecond: it may lie half of one below the statistics' unrounded time.
    EXPECT_GE((*saved)["end"].get<double>(), (*stats)["seconds"].get<double>() - 0.0005);
    std::vector<std::string> enabled;
    for (const auto& c : calls())
        if (c.rfind("obs_source_set_enabled", 0) == 0) enabled.push_back(c);
    EXPECT_EQ(enabled, (std::vector<std::string>{"obs_source_set_enabled HALVO image (écran DXGI) false",
                                                 "obs_source_set_enabled HALVO image (écran DXGI) true"}));
    EXPECT_TRUE(called("bfree"));

    p->send(R"({"cmd":"stop"})");
    auto finished = p->next_event();
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)["event"], "finished");
    EXPECT_EQ((*finished)["code"], 0);
    EXPECT_EQ((*finished)["error"], nullptr);
    EXPECT_EQ((*finished)["path"], kVideoA);
    EXPECT_EQ((*finished)["mode"], "both");
    EXPECT_EQ((*finished)["encoder"], "jim_nvenc");
    EXPECT_EQ((*finished)["stats"]["event"], "stats");
    EXPECT_TRUE(called("obs_remove_raw_video_callback"));

    p->send(R"({"cmd":"stop"})");
    EXPECT_EQ((*p->next_event())["message"], "aucun enregistrement en cours");
    p->close_input();
    EXPECT_EQ(p->next_event(), (json{{"event", "bye"}}));
    EXPECT_EQ(p->wait_exit(), 0);
    // Written before `started`; all of standard error is in once the program has ended.
    EXPECT_NE(p->stderr_text().find("[obs ATTENTION] enregistrement : son indisponible ("), std::string::npos)
        << p->stderr_text();
    expect_all_released();
}

struct StopCase {
    const char* name;
    std::vector<std::string> env;
    std::string mode;
    json code;
    json error;
    json path;
    // Said on standard error, in this order, while the stop goes on; and never said.
    std::vector<std::string> told_meanwhile = {};
    std::string never_told = {};
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopResult : public StandIn, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopResult, FinishedCarriesTheFirstOutputsResult) {
    const auto& c = GetParam();
    auto p = run_ready(c.env);
    p->send(start_line(c.mode, kVideoA, R"(,"encoder":"obs_x264")"));
    ASSERT_TRUE(p->wait_event("started"));
    p->send(R"({"cmd":"save"})");
    p->send(R"({"cmd":"stop"})");
    std::vector<json> before;
    auto finished = p->wait_event("finished", 45s, &before);
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)["code"], c.code);
    EXPECT_EQ((*finished)["error"], c.error);
    EXPECT_EQ((*finished)["path"], c.path);
    // A failure is also told as an `error` event before `finished`, in the same words (the save
    // before the stop may be answered by its own refusal).
    const auto told = std::count(before.begin(), before.end(), json{{"event", "error"}, {"message", c.error}});
    EXPECT_EQ(told, c.code != 0 ? 1 : 0);
    p->close_input();
    EXPECT_EQ(p->wait_exit(), 0);
    expect_all_released();
    EXPECT_TRUE(called("preset=\"veryfast\""));
    // Taken away while the encoders still ran, the picture callback would hold the stop, silent,
    // for as long as libobs's encoding lags.
    EXPECT_TRUE(called("obs_remove_raw_video_callback"));
    EXPECT_FALSE(called("obs_remove_raw_video_callback while encoding"));
    const std::string logged = p->stderr_text();
    std::size_t from = 0;
    for (const auto& line : c.told_meanwhile) {
        const auto at = logged.find(line, from);
        EXPECT_NE(at, std::string::npos) << line << " missing after offset " << from << " of:\n" << logged;
        if (at != std::string::npos) from = at + line.size();
    }
    if (!c.never_told.empty()) {
        EXPECT_EQ(logged.find(c.never_told), std::string::npos) << logged;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopResult,
    ::testing::Values(
        StopCase{"ReplayOnly", {}, "replay", 0, nullptr, nullptr},
        StopCase{"NoOutputForUnknownMode", {}, "stream", -1, "aucune sortie", nullptr},
        StopCase{"ReplayFailsFileClean", {"FAKE_OBS_STOP_CODE_replay_buffer=-4"}, "both", 0, nullptr, kVideoA},
        StopCase{"FileFails", {"FAKE_OBS_STOP_CODE_ffmpeg_muxer=-4", "FAKE_OBS_LAST_ERROR_ffmpeg_muxer=écriture impossible"},
                 "file", -4, "écriture impossible", kVideoA},
        // Without a text from libobs, a failure is still said: by the file when it cannot be
        // played, else by the code.
        StopCase{"FileFailsWithoutText", {"FAKE_OBS_STOP_CODE_ffmpeg_muxer=-7", "FAKE_OBS_FILE=whole"}, "file", -7,
                 "enregistrement arrêté en échec (code -7)", kVideoA},
        StopCase{"FileFailsWithoutTextAndIsGone", {"FAKE_OBS_STOP_CODE_ffmpeg_muxer=-8", "FAKE_OBS_FILE=none"}, "file",
                 -8, "fichier de l’enregistrement introuvable à l’arrêt : " + kVideoA, kVideoA},
        // libobs says nothing meanwhile: the sidecar says the stop still goes on, so that the desktop
        // program, which gives up on a silent sidecar, keeps waiting.
        StopCase{"FileNeverReports", {"FAKE_OBS_OUTPUT_SILENT=ffmpeg_muxer"}, "file", -1, "arrêt forcé après 20 s", kVideoA,
                 {"[obs info] arrêt : fichier toujours en cours après 5 s\n",
                  "[obs info] arrêt : fichier toujours en cours après 10 s\n",
                  "[obs info] arrêt : fichier toujours en cours après 15 s\n",
                  "[obs info] arrêt : fichier forcé, pas fini après 20 s\n"}},
        // libobs slow to let go of an output after its stop: said while it still draws pictures,
        // not when it draws nothing more (stuck for good: the desktop program then gives up).
        StopCase{"SlowRelease", {"FAKE_OBS_RELEASE_SECONDS=12"}, "replay", 0, nullptr, nullptr,
                 {"[obs info] arrêt : libobs finit encore après ", "[obs info] arrêt : libobs finit encore après "}},
        StopCase{"SlowReleaseDrawingNothing", {"FAKE_OBS_RELEASE_SECONDS=7", "FAKE_OBS_RELEASE_DRAWS=0"}, "replay", 0,
                 nullptr, nullptr, {}, "libobs finit encore"},
        // A clean stop code with a file that cannot be played is no success.
        StopCase{"FileWithoutIndex", {"FAKE_OBS_FILE=torn"}, "both", -4,
                 "fichier de l’enregistrement incomplet (écriture interrompue) : " + kVideoA, kVideoA},
        StopCase{"FileGone", {"FAKE_OBS_FILE=none"}, "file", -4,
                 "fichier de l’enregistrement introuvable à l’arrêt : " + kVideoA, kVideoA},
        StopCase{"CleanCodeWithAnErrorText", {"FAKE_OBS_LAST_ERROR_ffmpeg_muxer=No space left on device"}, "file", -4,
                 "No space left on device", kVideoA}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Asked to end by a signal: the recording stops in order, then `bye` -------------------------

struct QuitSignalCase {
    const char* name;
    int sig;
    bool recording;
};
void PrintTo(const QuitSignalCase& c, std::ostream* os) { *os << c.name; }

class QuitSignal : public StandIn, public ::testing::WithParamInterface<QuitSignalCase> {};

TEST_P(QuitSignal, StopsItsOutputsThenSaysBye) {
    const auto& c = GetParam();
    std::filesystem::remove(kVideoA);
    auto p = run_ready();
    if (c.recording) {
        p->send(start_line("both", kVideoA));
        ASSERT_TRUE(p->wait_event("started"));
    }
    p->signal(c.sig);
    if (c.recording) {
        auto finished = p->next_event();
        ASSERT_TRUE(finished);
        EXPECT_EQ((*finished)["event"], "finished");
        EXPECT_EQ((*finished)["code"], 0);
        EXPECT_EQ((*finished)["path"], kVideoA);
        EXPECT_TRUE(std::filesystem::is_regular_file(kVideoA));
        EXPECT_TRUE(called("obs_output_stop HALVO fichier"));
        EXPECT_TRUE(called("obs_output_stop HALVO replay"));
    }
    EXPECT_EQ(p->next_event(), (json{{"event", "bye"}}));
    EXPECT_EQ(p->wait_exit(), 0);
    expect_all_released();
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuitSignal,
    ::testing::Values(QuitSignalCase{"TermWhileRecording", SIGTERM, true},
                      QuitSignalCase{"HangUpWhileRecording", SIGHUP, true},
                      QuitSignalCase{"InterruptWhileRecording", SIGINT, true},
                      QuitSignalCase{"TermWhileIdle", SIGTERM, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The processes around it: the program that started it, libobs's muxer ------------------------

// The signals a process ignores, from /proc (bit n - 1 for signal n); none once it is gone.
std::optional<std::uint64_t> ignored_signals(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return std::nullopt;
}

// A live process holds a lock on the file, as the desktop program's start-up sweep asks.
bool held_by_a_writer(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

TEST_F(StandIn, ItsMuxerCanBeEndedHoldsTheFileAndNeverOutlivesIt) {
    std::filesystem::remove(kVideoA);
    auto p = run_ready({"FAKE_OBS_MUXER=hangs"});
    p->send(start_line("file", kVideoA));
    ASSERT_TRUE(p->wait_event("started"));
    std::optional<pid_t> muxer;
    for (const auto& c : calls())
        if (c.rfind("muxer ", 0) == 0) muxer = std::stoi(c.substr(6));
    ASSERT_TRUE(muxer);
    const auto ignored = ignored_signals(*muxer);
    ASSERT_TRUE(ignored);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) EXPECT_EQ((*ignored >> (sig - 1)) & 1, 0u) << strsignal(sig) << " ignored";
    EXPECT_TRUE(held_by_a_writer(kVideoA));

    p->close_input();
    EXPECT_TRUE(p->wait_event("finished"));
    EXPECT_TRUE(p->wait_event("bye"));
    EXPECT_EQ(p->wait_exit(), 0);
    EXPECT_TRUE(halvo::testkit::process_gone(*muxer)) << "the muxer outlived the sidecar";
    EXPECT_FALSE(held_by_a_writer(kVideoA));
}

// The desktop program killed: the sidecar's input stays open (here the test holds it), and the
// recording still ends in order.
TEST_F(StandIn, TheEndOfItsParentEndsItInOrder) {
    // The sidecar, orphaned, becomes this process's child, which collects it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Reaper {
        pid_t pid = -1;
        ~Reaper() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
    } orphan;
    const auto parent = dir / "parent.sh";
    std::ofstream(parent) << "#!/bin/sh\nexec 3<&0\n'" << halvo::testkit::sidecar_program() << "' <&3 3<&- &\nwait\n";
    std::filesystem::permissions(parent, std::filesystem::perms::owner_all);
    std::filesystem::remove(kVideoA);

    auto p = run_ready({}, parent.string());
    p->send(start_line("both", kVideoA));
    ASSERT_TRUE(p->wait_event("started"));
    std::ifstream children("/proc/" + std::to_string(p->pid()) + "/task/" + std::to_string(p->pid()) + "/children");
    ASSERT_TRUE(children >> orphan.pid);

    p->signal(SIGKILL);
    auto finished = p->wait_event("finished");
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)["code"], 0);
    EXPECT_TRUE(p->wait_event("bye"));
    int status = 0;
    ASSERT_EQ(::waitpid(orphan.pid, &status, 0), orphan.pid);
    orphan.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(called("obs_output_stop HALVO fichier"));
    expect_all_released();
}

// ---- Black pictures: the fall-back walks the candidates, then reports once -----------------------

struct BlackCase {
    const char* name;
    std::vector<std::string> env;
    std::string source;
    std::string started_source;
    std::vector<json> events;  // after `started`, in order, then nothing more
    std::string final_source;  // `source` of the statistics afterwards
    std::vector<std::string> calls = {};  // libobs calls that must have been made
};
void PrintTo(const BlackCase& c, std::ostream* os) { *os << c.name; }

class BlackPicture : public StandIn, public ::testing::WithParamInterface<BlackCase> {};


TEST_P(BlackPicture, SwitchesThenReportsOnce) {
    const auto& c = GetParam();
    auto p = run_ready(c.env);
    p->send(start_on(c.source));
    auto started = p->next_event();
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["source"], c.started_source);
    for (const auto& expected : c.events) EXPECT_EQ(p->next_event(10s), expected);
    // Dark frames keep coming: nothing more is reported.
    std::this_thread::sleep_for(2s);
    p->send(R"({"cmd":"stats"})");
    auto stats = p->next_event();
    ASSERT_TRUE(stats);
    EXPECT_EQ((*stats)["event"], "stats");
    EXPECT_EQ((*stats)["source"], c.final_source);
    EXPECT_GT((*stats)["examined"].get<int>(), 6);
    p->close_input();
    EXPECT_EQ((*p->wait_event("finished"))["stats"]["source"], c.final_source);
    EXPECT_EQ(p->wait_exit(), 0);
    expect_all_released();
    for (const auto& call : c.calls) EXPECT_TRUE(called(call)) << call;
}

const json kSwitchToMethod2Label = {{"event", "source"}, {"source", "écran WGC"}, {"reason", "image noire avec écran DXGI"}};
const json kBlackAfterMethod2Label = {{"event", "black"}, {"message", "image noire avec toutes les sources (dernière : écran WGC)"}};

INSTANTIATE_TEST_SUITE_P(
    Table, BlackPicture,
    ::testing::Values(
        BlackCase{"BothMonitorMethods", {"FAKE_OBS_FRAME_LUMA=16"}, R"({"kind":"monitor","monitor":"m"})", "écran DXGI",
                  {kSwitchToMethod2Label, kBlackAfterMethod2Label}, "écran WGC"},
        // The candidate that cannot be made is passed over for good, and the last one in use is named.
        BlackCase{"UncreatableCandidateSkipped", {"FAKE_OBS_FRAME_LUMA=21", "FAKE_OBS_SOURCE_FAIL=HALVO image (écran DXGI)"},
                  R"({"kind":"monitor","monitor":"m","method":2})", "écran WGC", {kBlackAfterMethod2Label}, "écran DXGI"},
        BlackCase{"BrightEnoughPicture", {"FAKE_OBS_FRAME_LUMA=22"}, R"({"kind":"monitor","monitor":"m"})", "écran DXGI",
                  {}, "écran DXGI"},
        // No game window yet (or a class no window has): both window captures are made anyway and
        // show nothing, so the black-picture rule moves on.
        BlackCase{"MissingWindowStillRecords", {"FAKE_OBS_FRAME_LUMA=16"}, window_source(kGameSpec), "fenêtre WGC",
                  {{{"event", "source"}, {"source", "fenêtre BitBlt"}, {"reason", "image noire avec fenêtre WGC"}},
                   {{"event", "black"}, {"message", "image noire avec toutes les sources (dernière : fenêtre BitBlt)"}}},
                  "fenêtre BitBlt",
                  {"obs_source_create halvo_game_picture HALVO image (fenêtre WGC) kind=\"window\";window=\"" + kGameSpec +
                       "\";monitor=\"\";fps=30;",
                   "obs_source_create halvo_game_picture HALVO image (fenêtre BitBlt) kind=\"window\";window=\"" +
                       kGameSpec + "\";monitor=\"\";fps=30;"}},
        BlackCase{"UnknownClassStillRecords", {"FAKE_OBS_FRAME_LUMA=16"},
                  window_source("League of Legends (TM) Client:NoSuchClass:"), "fenêtre WGC",
                  {{{"event", "source"}, {"source", "fenêtre BitBlt"}, {"reason", "image noire avec fenêtre WGC"}},
                   {{"event", "black"}, {"message", "image noire avec toutes les sources (dernière : fenêtre BitBlt)"}}},
                  "fenêtre BitBlt", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandIn, MaskedPictureIsNeverBlackAndTheRunStartsAfresh) {
    auto p = run_ready({"FAKE_OBS_FRAME_LUMA=16"});
    // Sent together, so the picture is hidden before the loop's first idle check.
    p->send_raw(start_on(R"({"kind":"monitor","monitor":"m"})") + "\n" + R"({"cmd":"mask","hidden":true})" + "\n");
    ASSERT_TRUE(p->wait_event("started"));
    std::this_thread::sleep_for(2s);
    p->send(R"({"cmd":"stats"})");
    auto stats = p->next_event();
    ASSERT_TRUE(stats);
    EXPECT_EQ((*stats)["event"], "stats");
    EXPECT_EQ((*stats)["source"], "écran DXGI");
    p->send(R"({"cmd":"mask","hidden":false})");
    EXPECT_EQ(p->next_event(10s), kSwitchToMethod2Label);
    p->close_input();
    ASSERT_TRUE(p->wait_event("finished"));
    EXPECT_EQ(p->wait_exit(), 0);
    // The new picture is on channel 0 before the old one is released.
    auto all = calls();
    auto at = [&](const std::string& text) { return std::find(all.begin(), all.end(), text) - all.begin(); };
    EXPECT_LT(at("obs_set_output_source 0 HALVO image (écran WGC)"), at("-HALVO image (écran DXGI)"));
    expect_all_released();
}

// A client that asks for the stats more often than the sidecar looks at the picture (a desktop
// program following its saves) does not hold the fall-back back.
TEST_F(StandIn, ABusyClientDoesNotHoldBackTheBlackPictureFallBack) {
    auto p = run_ready({"FAKE_OBS_FRAME_LUMA=16"});
    p->send(start_on(R"({"kind":"monitor","monitor":"m"})"));
    ASSERT_TRUE(p->wait_event("started"));
    std::atomic<bool> asking = true;
    std::thread client([&] {
        while (asking) {
            p->send(R"({"cmd":"stats"})");
            std::this_thread::sleep_for(200ms);
        }
    });
    std::vector<json> skipped;
    const auto moved = p->wait_event("source", halvo::testkit::kSidecarPatience, &skipped);
    asking = false;
    client.join();
    EXPECT_EQ(moved, kSwitchToMethod2Label) << skipped.size() << " other events, the last "
                                   << (skipped.empty() ? json() : skipped.back()).dump();
    p->close_input();
    ASSERT_TRUE(p->wait_event("finished"));
    EXPECT_EQ(p->wait_exit(), 0);
}

TEST_F(StandIn, SaveAnswers) {
    auto p = run_ready({"FAKE_OBS_SAVE=refuse"});
    p->send(start_line("both", kVideoA));
    ASSERT_TRUE(p->wait_event("started"));
    p->send(R"({"cmd":"save"})");
    const auto refused = p->next_event();
    EXPECT_EQ((*refused)["message"], "sauvegarde du replay refusée");
    EXPECT_EQ((*refused)["save"], 1) << "a refusal names the save it answers";
    p->send(R"({"cmd":"stop"})");
    ASSERT_TRUE(p->wait_event("finished"));
    p->send(start_line("file", kVideoB));
    ASSERT_TRUE(p->wait_event("started"));
    p->send(R"({"cmd":"save"})");
    EXPECT_EQ((*p->next_event())["message"], "aucun tampon de replay en cours");
    p->close_input();
    EXPECT_EQ((*p->next_event())["event"], "finished");
    EXPECT_EQ((*p->next_event())["event"], "bye");
    EXPECT_EQ(p->wait_exit(), 0);
}

// libobs stops the replay buffer itself during the recording (code -8, as when a save's muxer
// fails under its writing): the save asked of it is answered as lost with it, a new replay buffer
// is started at once and the desktop program told, the stats say it runs, and the next save is
// written from it. At the stop both buffers are let go of.
TEST_F(StandIn, AReplayBufferLibobsStopsIsStartedAgain) {
    auto p = run_ready({"FAKE_OBS_SAVE=stops-buffer"});
    p->send(start_line("replay", kReplays));
    ASSERT_TRUE(p->wait_event("started"));
    p->send(R"({"cmd":"save"})");
    EXPECT_EQ(p->next_event(),
              (json{{"event", "error"},
                    {"message", "sauvegardes du replay jusqu’à la 1 perdues : tampon de replay arrêté par libobs (code "
                                "-8), ce qu’il tenait est perdu"},
                    {"save", 1}}));
    auto restarted = p->next_event();
    ASSERT_TRUE(restarted);
    EXPECT_EQ((*restarted)["event"], "replay");
    EXPECT_EQ((*restarted)["code"], -8);
    EXPECT_EQ((*restarted)["error"], nullptr);
    EXPECT_EQ((*restarted)["running"], true);
    ASSERT_TRUE((*restarted)["from"].is_number());
    p->send(R"({"cmd":"stats"})");
    auto stats = p->next_event();
    ASSERT_TRUE(stats);
    EXPECT_EQ((*stats)["replay"], true);
    p->send(R"({"cmd":"save"})");
    auto saved = p->next_event();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["event"], "saved");
    EXPECT_EQ((*saved)["save"], 2);
    EXPECT_EQ((*saved)["path"], kReplays + "/HALVO_replay_2025-01-01_10-00-00.mp4");
    EXPECT_GE((*saved)["end"].get<double>(), (*restarted)["from"].get<double>());
    p->send(R"({"cmd":"stop"})");
    auto finished = p->wait_event("finished");
    ASSERT_TRUE(finished) << p->stderr_text();
    EXPECT_EQ((*finished)["code"], 0) << finished->dump();
    EXPECT_EQ((*finished)["stats"]["replay"], true) << "taken before the stop";
    const auto all = calls();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& c) { return c.rfind("obs_output_create replay_buffer", 0) == 0; }),
              2);
    EXPECT_EQ(std::count(all.begin(), all.end(), "-HALVO replay"), 2) << "both buffers let go of";
    EXPECT_NE(p->stderr_text().find("tampon de replay arrêté par libobs (code -8) : relancé, il tient l’enregistrement depuis "),
              std::string::npos)
        << p->stderr_text();
    p->close_input();
    ASSERT_TRUE(p->wait_event("bye"));
    EXPECT_EQ(p->wait_exit(), 0);
}

// libobs's muxer hangs on the first replay file (stopped, it does nothing at all), and libobs writes
// one replay file at a time: no later save is written while it hangs. Once it has done nothing for
// 10 s the sidecar ends it and says so, well before the save's bound (0 + 15 s here). libobs then
// lets the first file go, which answers the first save only, without a path (its muxer was ended
// midway), and writes the save asked meanwhile, which answers that save. The two answers come from
// libobs's own threads, in either order: each says which save it answers.
TEST_F(StandIn, AReplaySaveWhoseMuxerDoesNothingIsEndedAndTheNextIsWritten) {
    auto p = run_ready({"FAKE_OBS_SAVE=first-hangs"});
    p->send(start_line("both", kVideoA, R"(,"replaySeconds":0)"));
    ASSERT_TRUE(p->wait_event("started"));
    p->send(R"({"cmd":"save"})");
    p->send(R"({"cmd":"save"})");
    std::vector<json> before;
    auto first = p->wait_event("saved", halvo::testkit::kSidecarPatience, &before);
    ASSERT_TRUE(first) << p->stderr_text();
    EXPECT_TRUE(before.empty()) << json(before).dump();
    auto second = p->next_event();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["event"], "saved");
    if ((*first)["save"] == 2) std::swap(first, second);
    EXPECT_EQ((*first)["save"], 1);
    EXPECT_EQ((*first)["path"], "");
    EXPECT_FALSE(fs::exists(kReplays + "/HALVO_replay_1.mp4")) << "the file of a muxer ended midway is removed";
    EXPECT_EQ((*second)["save"], 2);
    EXPECT_EQ((*second)["path"], kReplays + "/HALVO_replay_2.mp4");
    // The second file ends where libobs was asked for it: when the first was answered.
    EXPECT_GE((*second)["end"].get<double>(), 10.0);
    EXPECT_LT((*first)["end"].get<double>(), 10.0);
    p->send(R"({"cmd":"stop"})");
    ASSERT_TRUE(p->wait_event("finished"));
    p->close_input();
    ASSERT_TRUE(p->wait_event("bye"));
    EXPECT_EQ(p->wait_exit(), 0);
    // Read once the process has ended: its standard error is then all in hand, which it is not
    // yet when its answers on standard output are.
    const std::string told = p->stderr_text();
    EXPECT_NE(told.find("muxer de libobs sans progrès depuis 10 s sur " + kReplays + "/HALVO_replay_1.mp4 (sh) : arrêté"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("abandonnée"), std::string::npos) << "answered within its bound: " << told;
}

// A replay buffer without a folder ("both" without replayDir, "replay" with an empty path) starts,
// but its saves are refused before libobs is asked, which would crash creating the folder; the
// recording goes on and stops in order.
TEST_F(StandIn, SaveWithoutAReplayFolderIsRefusedAndTheRecordingGoesOn) {
    std::string both = start_line("both", kVideoA);
    const std::string replay_dir = R"("replayDir":")" + kReplays + R"(",)";
    both.erase(both.find(replay_dir), replay_dir.size());
    for (const std::string& line : {both, start_line("replay", "")}) {
        SCOPED_TRACE(line);
        auto p = run_ready();
        p->send(line);
        ASSERT_TRUE(p->wait_event("started"));
        p->send(R"({"cmd":"save"})");
        p->send(R"({"cmd":"stats"})");
        const auto refused = p->next_event();
        EXPECT_EQ((*refused)["message"], "sauvegarde du replay refusée");
        EXPECT_EQ((*refused)["save"], 1) << "a refusal names the save it answers";
        EXPECT_EQ((*p->next_event())["event"], "stats");
        p->send(R"({"cmd":"stop"})");
        EXPECT_EQ((*p->next_event())["event"], "finished");
        p->close_input();
        EXPECT_EQ((*p->next_event())["event"], "bye");
        EXPECT_EQ(p->wait_exit(), 0);
        EXPECT_FALSE(called("proc_handler_call HALVO replay save"));
    }
}

}  // namespace
