#pragma once
// Commands that belong with the log and the application's folders.
#include "core/dispatcher.hpp"

namespace halvo::app {

void register_app_commands(core::Dispatcher& dispatcher);

// "warn" → "WARN", "error" → "ERREUR", anything else → "INFO".
std::string_view page_log_level(std::string_view level);

}  // namespace halvo::app
