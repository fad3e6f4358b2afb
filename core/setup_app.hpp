#pragma once
// The setup step run once on the main thread when the event loop is ready, and the window-event
// handler that keeps windows alive on a close request.
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace halvo::core {

std::optional<std::string> setup_app(shell::App& app);
void on_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);
bool started_minimized(const std::vector<std::string>& args);
// A crash (uncaught exception, fatal signal) writes "plantage : …" at "ERREUR", then ends the
// process without unwinding.
void install_panic_hook();

}  // namespace halvo::core
