#pragma once
// The processes libobs starts for us (its muxer writes each file from a process of its own,
// through a shell or not) must not outlive the sidecar: a muxer that hangs at its own end keeps
// its file open for writing, and libobs's own wait for it holds the stop or the shut-down.
#include <chrono>
#include <string>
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

// Waits up to `grace` for every process under this one to end by itself, then ends the rest:
// SIGTERM, and SIGKILL for any still there a second later. Returns how many had to be ended.
std::size_t end_children(std::chrono::milliseconds grace);

}  // namespace halvo::sidecar
