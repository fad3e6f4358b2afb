/*
 * Runs a fake sidecar program under test control and observes what it was sent and what was
 * logged. Settings travel through HALVO_FAKE_OBS_ environment variables, so use() has to come
 * before start_ok(). A plan goes through start_ok() to give a session, which replay_recording()
 * can wrap as an active recording. Environment, signal handling and log setup are process-wide, so
 * the constructor resets them for each test.
 */
#include "tests/sidecar_client/client_fixture.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <sstream>
#include <thread>

#include "core/log.hpp"
#include "tests/kit/sidecar_plan.hpp"

namespace halvo::testkit {

namespace {
// Suffixes cleared before each test; a name passed to use() but absent here would carry over to
// later tests in the same process.
constexpr const char* kVariables[] = {"SCENARIO", "FINISHED_CODE", "SAVED", "CLIP", "LOG", "SCALE", "CHATTY", "WHOLE", "ENDS", "REPEATS"};
}

// With SIGPIPE ignored, writing to a pipe whose reader has exited fails with EPIPE instead of
// killing the test process.
FakeSidecarTest::FakeSidecarTest() {
    ::signal(SIGPIPE, SIG_IGN);
    for (auto name : kVariables) ::unsetenv((std::string("HALVO_FAKE_OBS_") + name).c_str());
    ::setenv("HALVO_FAKE_OBS_LOG", (dir.path() / "received.txt").c_str(), 1);
    core::reset_log_for_tests();
    // A fixed clock makes log lines predictable, which has_log() relies on to compare them whole.
    core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
    core::init_log(logs.path());
}

FakeSidecarTest::~FakeSidecarTest() {
    core::set_log_clock_for_tests(nullptr);
    core::reset_log_for_tests();
}

void FakeSidecarTest::use(const std::string& scenario, const std::vector<std::pair<std::string, std::string>>& more) {
    ::setenv("HALVO_FAKE_OBS_SCENARIO", scenario.c_str(), 1);
    for (const auto& [name, value] : more) ::setenv(("HALVO_FAKE_OBS_" + name).c_str(), value.c_str(), 1);
}

std::filesystem::path FakeSidecarTest::program() { return std::filesystem::path(FAKE_OBS_DIR) / "bin/64bit/halvo-obs"; }

record::sidecar::SidecarStartPlan FakeSidecarTest::plan(bool keep_full, bool replay, bool monitor) const {
    auto p = game_window_plan(videos(), "HALVO_2026-03-01_21-05-09");
    if (!replay) p.replay_dir.reset();
    p.keep_full = keep_full;
    if (monitor) p.monitor = "DP-1";
    p.audio = record::sidecar::SidecarAudio::whole_system;
    return p;
}

record::sidecar::SidecarDeadlines FakeSidecarTest::quick() {
    record::sidecar::SidecarDeadlines d;
    d.ready = 20s;
    d.started = 20s;
    d.saved = 20s;
    d.finished = 20s;
    d.exit = 20s;
    d.exit_poll = 20ms;
    return d;
}

record::sidecar::SidecarSession FakeSidecarTest::start_ok(const record::sidecar::SidecarStartPlan& p) {
    auto started = record::sidecar::start_sidecar(program(), p, quick());
    // ADD_FAILURE records the failure but does not stop the test, so the throw is what leaves when
    // there is no session to return.
    if (auto* error = std::get_if<std::string>(&started)) {
        ADD_FAILURE() << "start failed: " << *error;
        throw std::runtime_error(*error);
    }
    return std::move(std::get<record::sidecar::SidecarSession>(started));
}

record::state::ActiveRecording FakeSidecarTest::replay_recording(record::sidecar::SidecarSession session,
                                                                 bool keep_full) const {
    record::state::ActiveRecording recording;
    recording.sidecar = std::make_shared<record::sidecar::SidecarSession>(std::move(session));
    recording.engine = record::state::EngineKind::sidecar;
    recording.has_replay = true;
    recording.has_file = keep_full;
    recording.keep_full = keep_full;
    recording.id = "HALVO_2026-03-01_21-05-09";
    recording.folder = videos();
    // Read through recording.sidecar because the session parameter has already been moved from;
    // status must be set, as it is dereferenced below.
    recording.file = recording.sidecar->output_path;
    recording.mode = "CLASSIC";
    recording.start = recording.sidecar->status->started_at;
    return recording;
}

std::vector<std::string> FakeSidecarTest::received() const {
    std::vector<std::string> out;
    std::istringstream in(read_file(dir.path() / "received.txt"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> FakeSidecarTest::log_lines() const {
    std::vector<std::string> out;
    const auto file = logs.path() / "halvo.log";
    // No log file yet counts as no lines, so wait_log() can poll before anything is written.
    if (!std::filesystem::exists(file)) return out;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool FakeSidecarTest::has_log(std::string_view level, std::string_view message) const {
    // Matches the entire line: level "INFO" and message "ready" need exactly "2026-03-01 21:05:09
    // [INFO] ready".
    const auto wanted = "2026-03-01 21:05:09 [" + std::string(level) + "] " + std::string(message);
    for (const auto& line : log_lines())
        if (line == wanted) return true;
    return false;
}

bool FakeSidecarTest::wait_log(std::string_view level, std::string_view message, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The log is checked before the deadline, so even a zero timeout gets one look.
    while (!has_log(level, message)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool no_child_left() {
    int status = 0;
    // waitpid gives 0 while children are still running and a pid for an exited one, which this
    // call then reaps; only -1 with ECHILD means none remain.
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace halvo::testkit
