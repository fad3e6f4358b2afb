/*
 * Runs shell command lines as child process groups and, on top of that, a PulseAudio daemon whose
 * socket lies in a temporary folder. The constructor exports PULSE_SERVER before it polls, because
 * pactl finds the daemon through that variable, and the later queries depend on it too.
 */
#include "tests/kit/private_sound_server.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "tests/kit/media_fixtures.hpp"

namespace halvo::testkit {

namespace {

bool poll_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last try, so that a condition that came true during the final sleep still counts.
    return done();
}

}  // namespace

Program::Program(const std::string& command) {
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

// The group exists only once the child has run setpgid; the second kill reaches a child signalled
// before that.
Program::~Program() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

PrivateSoundServer::PrivateSoundServer() {
    const auto socket = dir_.path() / "native";
    address_ = "unix:" + socket.string();
    // exec replaces the shell, so the pid held by Program becomes the daemon's own.
    daemon_ = std::make_unique<Program>(fmt::format(
        "exec env XDG_RUNTIME_DIR='{0}' HOME='{0}' pulseaudio -n --daemonize=no --exit-idle-time=-1 "
        "--log-target=stderr --log-level=error -L 'module-null-sink sink_name=halvo_test rate=48000' "
        "-L 'module-native-protocol-unix socket={1} auth-anonymous=1' 2>/dev/null",
        dir_.path().string(), socket.string()));
    ::setenv("PULSE_SERVER", address_.c_str(), 1);
    ready_ = poll_until([] { return run_capture("pactl info >/dev/null 2>&1").has_value(); });
}

PrivateSoundServer::~PrivateSoundServer() {
    daemon_.reset();
    ::unsetenv("PULSE_SERVER");
}

bool PrivateSoundServer::playing(const std::string& name) {
    const auto out = run_capture("pactl list sink-inputs 2>/dev/null");
    // A plain text search of the whole listing: part of a name matches too.
    return out && out->find(name) != std::string::npos;
}

bool PrivateSoundServer::wait_playing(const std::string& name) {
    return poll_until([&] { return playing(name); });
}

bool sound_tools_available() { return run_capture("command -v pulseaudio pacat pactl >/dev/null").has_value(); }

}  // namespace halvo::testkit
