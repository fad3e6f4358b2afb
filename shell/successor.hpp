#pragma once
// The hand-over of the running instance to another program, after an update: the successor is
// started holding this instance's lock (see single_instance.hpp) and says on a pipe once it is the
// running instance.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::shell {

// How long a new program handed the lock may take to become the running instance; generous, for
// a machine busy with a game.
inline constexpr std::chrono::milliseconds kSuccessorReadyLimit{60000};

// Starts another program (an installed update) with the arguments the running one got (the first,
// the program path, replaced) and, when given, the single-instance lock's descriptor, which it
// takes over, with a process descriptor of this program, for it to see when this one has ended.
// With the lock it also waits until the program says it is the running instance; one that ends
// first, or is still silent at the limit (it is then killed), has failed.
// Its standard input and output are /dev/null; its standard error is this process's. When given,
// `running_version` (this program's) is handed to it, for its log.
// Returns the error text when it cannot be started or failed: then the lock is still ours.
std::optional<std::string> start_successor(const std::filesystem::path& program, const std::vector<std::string>& args,
                                           int instance_lock_fd = -1,
                                           std::chrono::milliseconds ready_limit = kSuccessorReadyLimit,
                                           std::string_view running_version = {});

}  // namespace halvo::shell
