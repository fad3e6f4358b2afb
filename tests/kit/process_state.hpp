#pragma once
// What a test can see of a process it did not start itself (a process its child started).
#include <sys/types.h>

namespace halvo::testkit {

// Ended: no such process, or only its exit status left for whoever collects it.
bool process_gone(pid_t pid);

}  // namespace halvo::testkit
