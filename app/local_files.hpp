#pragma once
// The loopback file server as the program wires it: started when the first window is built, it
// serves the files the application's asset rules admit at the moment of each request.
#include <string>

#include "shell/app.hpp"

namespace halvo::app {

// Starts the server, kept among the managed states while the program runs, and returns its base
// address; empty (the failure reported) when it cannot listen.
std::string start_local_files(shell::App& app);

}  // namespace halvo::app
