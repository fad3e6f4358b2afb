#pragma once
// The processes libobs starts for us (its muxer writes each file from a process of its own,
// through a shell or not) must not outlive the sidecar: a muxer that hangs at its own end keeps
// its file open for writing, and libobs's own wait for it holds the stop or the shut-down.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace halvo::sidecar {

struct ChildProcess {
    pid_t pid = 0;
    std::string name;  // its command name, as /proc gives it
};

// Every process under this one still running (zombies excluded), from /proc: its children, theirs,
// and so on, each parent before its own.
std::vector<ChildProcess> running_descendants();

// Ends every process under this one at once with SIGKILL, and the process group of any that
// leads a group of its own: a stopped process holds SIGTERM pending for good. What a muxer ended
// so wrote stays playable (fragments). Returns the names of the processes ended.
std::vector<std::string> kill_descendants();

// Ends at once with SIGKILL the processes under this one whose command line names `text`: the
// muxer writing that file and the shell that started it. Does not wait for them; libobs collects
// its own. Returns the names of the processes ended.
std::vector<std::string> kill_descendants_naming(std::string_view text);

// What the processes under this one whose command line names `text` have done so far: processor
// time in clock ticks and bytes read and written. None when no such process runs.
struct ProcessWork {
    std::uint64_t cpu_ticks = 0;
    std::uint64_t io_bytes = 0;
    bool operator==(const ProcessWork&) const = default;
};
std::optional<ProcessWork> work_of_descendants_naming(std::string_view text);

// The processes under this one that libobs has given all their input: each reads a pipe of which
// this process no longer holds the writing end. libobs closes it to tell its muxer the file ends,
// then waits for the muxer to finish; a muxer that still runs then has only its own end to do.
std::vector<ChildProcess> descendants_given_all_input();

// What the given processes have done so far, summed; gone ones count for nothing.
ProcessWork work_of(const std::vector<ChildProcess>& processes);

// Ends the given processes at once with SIGKILL, without waiting. Returns the names of those signalled.
std::vector<std::string> kill_processes(const std::vector<ChildProcess>& processes);

// The first argument of a process under this one that `wanted` accepts, "" when none.
std::string descendant_argument(const std::function<bool(std::string_view)>& wanted);

// Waits up to `grace` for every process under this one to end by itself, then ends the rest:
// SIGTERM, and SIGKILL for any still there a second later. Returns how many had to be ended.
std::size_t end_children(std::chrono::milliseconds grace);

}  // namespace halvo::sidecar
