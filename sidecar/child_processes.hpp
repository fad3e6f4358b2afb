#pragma once
// The processes libobs starts for us (its muxer writes each file from a process of its own) must
// not outlive the sidecar: a muxer that hangs at its own end keeps its file open for writing.
#include <chrono>
#include <sys/types.h>
#include <vector>

namespace halvo::sidecar {

// This process's children still running (zombies excluded), from /proc.
std::vector<pid_t> running_children();

// Waits up to `grace` for every child to end by itself, then ends the rest: SIGTERM, and SIGKILL
// for any still there a second later. What a muxer ended early wrote stays playable (fragments).
// Returns how many had to be ended.
std::size_t end_children(std::chrono::milliseconds grace);

}  // namespace halvo::sidecar
