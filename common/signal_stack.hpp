#pragma once
// A stack of its own for fatal-signal handlers, per thread: a thread whose own stack overflowed
// can still run the crash handler. Every thread the program starts is started by start_thread,
// which gives it one; a thread the program does not start (the main thread) calls
// ensure_signal_stack itself.
#include <thread>
#include <utility>

namespace halvo::common {

// Gives the calling thread an alternate signal stack unless it has one; it is released when the
// thread ends. Failures are ignored (the handler then runs on the thread's own stack).
void ensure_signal_stack();

// A thread that takes its alternate signal stack, then runs `body`. Throws std::system_error, as
// std::thread does, when the system gives no thread.
template <class Body>
std::thread start_thread(Body&& body) {
    return std::thread([body = std::forward<Body>(body)]() mutable {
        ensure_signal_stack();
        body();
    });
}

}  // namespace halvo::common
