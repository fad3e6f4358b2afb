#pragma once
// Runs halvo-obs as the desktop program does: no arguments, three pipes. Events are read from
// standard output as JSON lines; standard error is collected as text.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"

namespace halvo::testkit {

using namespace std::chrono_literals;

// How long a test waits for what the sidecar must say: starting libobs on a software renderer,
// or a recording's stop, takes many times longer on a loaded or two-core machine.
inline constexpr std::chrono::milliseconds kSidecarPatience = 90s;

class SidecarProcess {
public:
    // Runs in a process group of its own, which the end of the test kills whole.
    // `env` entries "NAME=value" are added to (or replace) the test's own environment; a bare
    // "NAME" removes that variable.
    // With `read_stderr` false nobody reads standard error, like a desktop program that stopped
    // reading it.
    explicit SidecarProcess(const std::string& program, const std::vector<std::string>& env = {},
                            bool read_stderr = true);
    ~SidecarProcess();

    void send(const std::string& line) { send_raw(line + "\n"); }
    void send_raw(const std::string& bytes);
    void close_input();
    // Sends the process a signal, as a service manager or the end of the session does.
    void signal(int sig);
    int pid() const { return pid_; }

    // The next event line, parsed; none after `timeout` or at the end of the output.
    std::optional<common::json> next_event(std::chrono::milliseconds timeout = kSidecarPatience);
    // Skips events until one named `name`; the skipped ones are appended to `skipped`.
    std::optional<common::json> wait_event(const std::string& name, std::chrono::milliseconds timeout = kSidecarPatience,
                                           std::vector<common::json>* skipped = nullptr);
    // Exit code, or -1 when the process did not end in time (it is then killed).
    int wait_exit(std::chrono::milliseconds timeout = kSidecarPatience);
    std::string stderr_text();

private:
    void read_loop(int fd, bool is_stdout);

    int pid_ = -1;
    int in_ = -1;
    int unread_err_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool out_closed_ = false;
    std::string err_;
    std::thread out_thread_, err_thread_;
    std::optional<int> exit_code_;
};

// Path of the built sidecar, as the build lays it out beside halvo-desktop.
std::string sidecar_program();

}  // namespace halvo::testkit
