#pragma once
// The setup step run once on the main thread when the event loop is ready, and the window-event
// handler that keeps windows alive on a close request.
#include <functional>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace halvo::app {

// The long-lived activities the setup step starts; tests leave them out.
struct SetupSteps {
    std::function<void(shell::App&)> start_overlay;
    std::function<void(shell::App&)> start_watcher;
    // The recorder thread, and the quit signals that let it finish its file.
    std::function<void(shell::App&)> start_recorder;
};

std::optional<std::string> setup_app(shell::App& app);
std::optional<std::string> setup_app(shell::App& app, const SetupSteps& steps);
void on_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);
bool started_minimized(const std::vector<std::string>& args);
// A crash (uncaught exception, fatal signal) writes "plantage : …" at "ERREUR", then ends the
// process without unwinding.
void install_panic_hook();

}  // namespace halvo::app
