#pragma once
// Starts a helper program (file manager, URL handler) from an argument vector, never through a
// shell, with its standard streams on /dev/null.
#include <functional>
#include <string>
#include <vector>

namespace halvo::platform {

// wait: the program's exit status; otherwise 0 once started (it is reaped in the background).
// A program that cannot be started gives -errno.
int launch_program(const std::vector<std::string>& argv, bool wait);
// Starts the program and returns at once (0, or -errno when it cannot be started); once it ends,
// `on_exit` runs on the background thread that reaps it, with its exit status (1 when it was
// killed by a signal).
int launch_program_then(const std::vector<std::string>& argv, std::function<void(int exit_status)> on_exit);
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace halvo::platform
