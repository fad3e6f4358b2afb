#include "sidecar/child_processes.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace halvo::sidecar {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kAfterTerm = std::chrono::seconds(1);

// Parent and state from /proc/<pid>/stat: the name between parentheses may hold anything, so
// the fields are read after its last ')'.
bool running_child_of(pid_t self, const fs::path& stat_file) {
    std::ifstream in(stat_file);
    std::string text;
    if (!std::getline(in, text)) return false;
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 4 >= text.size()) return false;
    const char state = text[close + 2];
    const long parent = std::strtol(text.c_str() + close + 4, nullptr, 10);
    return parent == self && state != 'Z' && state != 'X';
}

// Collects the children that ended: libobs may collect them itself meanwhile, which is fine.
void collect_ended() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

bool wait_for_none(Clock::time_point until) {
    for (;;) {
        collect_ended();
        if (running_children().empty()) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

void signal_all(int sig) {
    for (pid_t child : running_children()) ::kill(child, sig);
}

}  // namespace

std::vector<pid_t> running_children() {
    const pid_t self = ::getpid();
    std::vector<pid_t> out;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (running_child_of(self, it->path() / "stat")) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

std::size_t end_children(std::chrono::milliseconds grace) {
    if (wait_for_none(Clock::now() + grace)) return 0;
    const std::size_t ended = running_children().size();
    signal_all(SIGTERM);
    if (!wait_for_none(Clock::now() + kAfterTerm)) {
        signal_all(SIGKILL);
        wait_for_none(Clock::now() + kAfterTerm);
    }
    return ended;
}

}  // namespace halvo::sidecar
