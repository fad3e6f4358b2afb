#pragma once
// The sidecar's standard streams. Standard output carries nothing but event lines and standard
// error must never block the program (the desktop program may stop reading it). At start-up both
// descriptors 1 and 2 are pointed at an internal pipe that a relay thread drains into a bounded
// queue; a writer thread copies that queue to the real standard error and, when it falls behind,
// the newest text is dropped. Events go to a private copy of the real standard output.
#include <string>

namespace halvo::sidecar {

// Sets up the guard; call once, first thing, before any other thread exists.
void guard_standard_streams();

// Queues one line (with its line feed) for standard error; dropped when the queue is full.
void relay_stderr_line(std::string line);

// Waits up to `milliseconds` for queued standard-error text to be written (used before exit).
void drain_stderr(int milliseconds);

// Writes all of `text` to the real standard output; false when the write failed.
bool write_stdout(const std::string& text);

}  // namespace halvo::sidecar
