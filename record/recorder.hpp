#pragma once
// The recorder thread "halvo-enregistrement": follows the game from the outside and owns every
// recording. Started once by the setup step; never joined.
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "record/replaced_version.hpp"
#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record {

inline constexpr const char* kRecorderThreadName = "halvo-enregistrement";

// The thread body: passes for ever, each when a key, a command, the desktop or a duty calls for it.
[[noreturn]] void run_recorder(shell::App& app);

// The same passes until a stop is requested, for tests, which must end the thread before the
// application. Started as a successor, the passes begin once the replaced version has ended, or
// after `replaced_version_limit`.
void run_recorder_until(shell::App& app, std::stop_token stop,
                        std::chrono::milliseconds replaced_version_limit = kReplacedVersionWaitLimit);

// Starts the thread; a thread that cannot start is left out, silently.
void start_recorder(shell::App& app);

}  // namespace halvo::record
