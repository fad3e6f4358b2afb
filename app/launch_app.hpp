#pragma once
// Start-up of halvo-desktop: HTTP clients, managed states, hooks, application context, event loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/http_client.hpp"
#include "core/app_context.hpp"
#include "shell/app.hpp"

namespace halvo::app {

// Builds the framework's application (the GTK backend in the program, a headless one in tests).
// Returns nullptr with error set when it cannot.
using AppFactory = std::function<std::unique_ptr<shell::App>(const core::AppContext& context, shell::AppHooks hooks,
                                                             const std::vector<std::string>& args,
                                                             std::string* error)>;

// Ends the process: the step's message, ": ", the description, reported as the framework's
// failures are (standard error, and the log once it is on); no unwinding.
[[noreturn]] void fatal_stop(std::string_view step, std::string_view description);

// The local client's trust anchor: HALVO_LEAGUE_CA, else the PEM shipped beside the program.
std::filesystem::path league_ca_file();
common::HttpClientConfig local_client_config();
common::HttpClientConfig site_client_config();

// Places Shared, OverlayControl and RecordControl, in this order, with their initial content.
void place_managed_states(shell::StateStore& store, std::shared_ptr<common::HttpClient> local,
                          std::shared_ptr<common::HttpClient> site);

// The framework's failures go to the program's log as well as to standard error, once the log is on.
void send_framework_reports_to_log();

// Runs the program; returns the exit code of the event loop.
int launch_app(const std::vector<std::string>& args, const AppFactory& factory);

}  // namespace halvo::app
