#pragma once
// A stack of its own for fatal-signal handlers, per thread: a thread whose own stack overflowed
// can still run the crash handler. Every thread the program starts calls this first.

namespace halvo::common {

// Gives the calling thread an alternate signal stack unless it has one; it is released when the
// thread ends. Failures are ignored (the handler then runs on the thread's own stack).
void ensure_signal_stack();

}  // namespace halvo::common
