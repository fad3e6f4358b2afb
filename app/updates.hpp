#pragma once
// The self-updater as the program wires it: the updater among the managed states, its commands on
// the dispatcher, the restart into an installed version through the program's own quit, and what
// a start that succeeded tells and tidies.
#include <filesystem>
#include <optional>
#include <string>

#include "core/app_context.hpp"
#include "core/dispatcher.hpp"
#include "shell/app.hpp"

namespace halvo::app {

// The updater, from the configuration's `updater` settings and the program's version.
void place_updater(shell::StateStore& store, const core::AppContext& context);

// "plugin:updater|check" and "plugin:updater|download_and_install" (progress to the calling
// window on "plugin:updater|progress"), answered by the placed updater.
void register_updater_services(core::Dispatcher& dispatcher);

// After an install: starts the installed program as the next running instance, holding this one's
// lock. Once it runs and the page's answer has gone out, this program lets go of the lock and
// quits as the tray's Quit does: a recording in progress is ended in order and its clips finished
// first. Returns the error text when the new program could not start; this one then stays the
// running instance.
std::optional<std::string> restart_into(shell::App& app, const std::filesystem::path& program);

// The last step of a setup that succeeded: tells the predecessor that handed this program the
// instance that it runs, then removes what an earlier update left beside the install folder.
void announce_running(shell::App& app);

}  // namespace halvo::app
