#pragma once
// Starts a helper program (file manager, URL handler) from an argument vector, never through a
// shell, with its standard streams on /dev/null.
#include <string>
#include <vector>

namespace halvo::platform {

// wait: the program's exit status; otherwise 0 once started (it is reaped in the background).
// A program that cannot be started gives -errno.
int launch_program(const std::vector<std::string>& argv, bool wait);
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace halvo::platform
