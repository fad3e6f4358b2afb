#pragma once
// SIGTERM, SIGHUP and SIGINT (a service manager stopping the session, the end of the user's
// session, Ctrl+C) end the sidecar in order: the recording in progress stops as on `stop`, with
// its `finished`, then `bye`. So does the end of the desktop program that started it, killed or
// not: the kernel sends SIGTERM when the parent goes.
namespace halvo::sidecar {

class CommandChannel;

// Blocks the three signals in this thread and in every thread made after it (libobs's included),
// so that only the watcher takes them, and asks for SIGTERM when the parent process ends. Call
// first thing, before any other thread exists.
void block_quit_signals();

// Starts the watcher. Until the command loop's channel is handed over nothing can be recording,
// and a signal ends the process at once (a start-up stuck inside libobs must not outlive it).
void watch_quit_signals();

// From now on a signal interrupts the channel's waits instead.
void hand_quit_signals_to(CommandChannel& channel);

}  // namespace halvo::sidecar
