#pragma once
// Quitting the program: from the tray's "Quit", or on SIGTERM, SIGINT or SIGHUP (the end of the
// user's session, a service manager's stop). A recording in progress, with either engine, is ended
// first as a stop ends it, so its file is complete, described and its game summary closed; the
// wait never blocks the main loop.
#include <chrono>
#include <string_view>

#include "shell/app.hpp"

namespace halvo::app {

inline constexpr auto kQuitWaitLimit = std::chrono::seconds(10);

// The log line before the program ends because the display server went away.
inline constexpr std::string_view kDisplayLostLine = "serveur X perdu : fin du programme";

// Ends the recording in progress as a stop does, blocks new ones, and exits with code 0 once the
// recording and its finishing work are done (at most kQuitWaitLimit); at once without a
// recording (clips of an earlier recording still being cut do not hold it).
void request_quit(shell::App& app);

// SIGTERM, SIGINT and SIGHUP take request_quit's path instead of ending the process mid-file; the
// loss of the display waits in the same way for the recording before the process ends.
void catch_quit_signals(shell::App& app);

}  // namespace halvo::app
