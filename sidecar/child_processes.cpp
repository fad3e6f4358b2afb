#include "sidecar/child_processes.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <thread>

namespace halvo::sidecar {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kAfterTerm = std::chrono::seconds(1);

struct ProcessEntry {
    pid_t parent = 0;
    std::string name;
};

// Name, parent and state from /proc/<pid>/stat: the name between parentheses may hold anything,
// so the fields are read after its last ')'. None for a zombie or a process gone meanwhile.
std::optional<ProcessEntry> running_entry(const fs::path& stat_file) {
    std::ifstream in(stat_file);
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 4 >= text.size())
        return std::nullopt;
    const char state = text[close + 2];
    if (state == 'Z' || state == 'X') return std::nullopt;
    return ProcessEntry{static_cast<pid_t>(std::strtol(text.c_str() + close + 4, nullptr, 10)),
                        text.substr(open + 1, close - open - 1)};
}

// Collects the children that ended: libobs may collect them itself meanwhile, which is fine.
void collect_ended() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

bool still_running(pid_t pid) {
    return running_entry(fs::path("/proc") / std::to_string(pid) / "stat").has_value();
}

// A process whose parent ended is no longer ours once its parent is gone, so the ones signalled
// are followed by their pids.
bool wait_for_none(const std::vector<ChildProcess>& processes, Clock::time_point until) {
    for (;;) {
        collect_ended();
        if (std::none_of(processes.begin(), processes.end(), [](const ChildProcess& p) { return still_running(p.pid); }))
            return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

void signal_running(const std::vector<ChildProcess>& processes, int sig) {
    for (const auto& p : processes)
        if (still_running(p.pid)) ::kill(p.pid, sig);
}

// The arguments of a process, each ended by a NUL; empty once it is gone.
std::string command_line(pid_t pid) {
    std::ifstream in(fs::path("/proc") / std::to_string(pid) / "cmdline", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// utime + stime from /proc/<pid>/stat, read after the name's last ')'.
std::uint64_t cpu_ticks(pid_t pid) {
    std::ifstream in(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string text;
    if (!std::getline(in, text)) return 0;
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    std::uint64_t ticks = 0;
    // The state is the first field after the name; utime and stime the 12th and 13th.
    for (int k = 1; k <= 13 && fields >> field; ++k)
        if (k >= 12) ticks += std::strtoull(field.c_str(), nullptr, 10);
    return ticks;
}

// rchar + wchar from /proc/<pid>/io: every byte the process read or wrote, pipes included. 0 when
// the system does not let us read it.
std::uint64_t io_bytes(pid_t pid) {
    std::ifstream in(fs::path("/proc") / std::to_string(pid) / "io");
    std::uint64_t bytes = 0;
    for (std::string key, value; in >> key >> value;)
        if (key == "rchar:" || key == "wchar:") bytes += std::strtoull(value.c_str(), nullptr, 10);
    return bytes;
}

// The processes under this one whose command line names `text`: a path given alone or inside a
// shell's command. None for an empty text.
std::vector<ChildProcess> descendants_naming(std::string_view text) {
    std::vector<ChildProcess> named;
    if (text.empty()) return named;
    for (auto& p : running_descendants())
        if (command_line(p.pid).find(text) != std::string::npos) named.push_back(std::move(p));
    return named;
}

// What a descriptor of a process points at ("pipe:[123]", a path...), "" when unreadable.
std::string descriptor_target(const fs::path& link) {
    std::error_code ec;
    auto target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.string();
}

}  // namespace

std::vector<ChildProcess> descendants_given_all_input() {
    std::vector<ChildProcess> out;
    const auto processes = running_descendants();
    if (processes.empty()) return out;
    std::vector<std::string> held;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        held.push_back(descriptor_target(it->path()));
    for (const auto& p : processes) {
        const auto input = descriptor_target(fs::path("/proc") / std::to_string(p.pid) / "fd" / "0");
        if (!input.starts_with("pipe:")) continue;
        if (std::find(held.begin(), held.end(), input) == held.end()) out.push_back(p);
    }
    return out;
}

ProcessWork work_of(const std::vector<ChildProcess>& processes) {
    ProcessWork work;
    for (const auto& p : processes) {
        work.cpu_ticks += cpu_ticks(p.pid);
        work.io_bytes += io_bytes(p.pid);
    }
    return work;
}

std::vector<std::string> kill_processes(const std::vector<ChildProcess>& processes) {
    std::vector<std::string> names;
    for (const auto& p : processes)
        if (still_running(p.pid) && ::kill(p.pid, SIGKILL) == 0) names.push_back(p.name);
    return names;
}

std::optional<ProcessWork> work_of_descendants_naming(std::string_view text) {
    const auto named = descendants_naming(text);
    if (named.empty()) return std::nullopt;
    return work_of(named);
}

std::vector<ChildProcess> running_descendants() {
    std::map<pid_t, ProcessEntry> all;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (auto entry = running_entry(it->path() / "stat")) all.emplace(static_cast<pid_t>(std::stol(name)), std::move(*entry));
    }
    std::vector<ChildProcess> out;
    std::vector<pid_t> parents{::getpid()};
    for (std::size_t k = 0; k < parents.size(); ++k)
        for (const auto& [pid, entry] : all)
            if (entry.parent == parents[k]) {
                out.push_back({pid, entry.name});
                parents.push_back(pid);
            }
    return out;
}

std::vector<std::string> kill_descendants() {
    const auto processes = running_descendants();
    const pid_t own_group = ::getpgrp();
    std::vector<std::string> names;
    for (const auto& p : processes) {
        const pid_t group = ::getpgid(p.pid);
        if (group == p.pid && group != own_group) ::kill(-group, SIGKILL);
        ::kill(p.pid, SIGKILL);
        names.push_back(p.name);
    }
    wait_for_none(processes, Clock::now() + kAfterTerm);
    return names;
}

std::vector<std::string> kill_descendants_naming(std::string_view text) {
    std::vector<std::string> names;
    for (const auto& p : descendants_naming(text)) {
        ::kill(p.pid, SIGKILL);
        names.push_back(p.name);
    }
    return names;
}

std::string descendant_argument(const std::function<bool(std::string_view)>& wanted) {
    for (const auto& p : running_descendants()) {
        const std::string arguments = command_line(p.pid);
        for (std::size_t from = 0; from < arguments.size();) {
            const auto end = std::min(arguments.find('\0', from), arguments.size());
            const std::string_view argument(arguments.data() + from, end - from);
            if (wanted(argument)) return std::string(argument);
            from = end + 1;
        }
    }
    return {};
}

std::size_t end_children(std::chrono::milliseconds grace) {
    const auto until = Clock::now() + grace;
    for (;;) {
        collect_ended();
        if (running_descendants().empty()) return 0;
        if (Clock::now() >= until) break;
        std::this_thread::sleep_for(kPoll);
    }
    const auto processes = running_descendants();
    signal_running(processes, SIGTERM);
    if (!wait_for_none(processes, Clock::now() + kAfterTerm)) {
        signal_running(processes, SIGKILL);
        wait_for_none(processes, Clock::now() + kAfterTerm);
    }
    return processes.size();
}

}  // namespace halvo::sidecar
