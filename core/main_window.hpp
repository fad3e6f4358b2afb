#pragma once
// Bringing the main window to the front: the tray, a second start and the League watcher ask for it.
#include "shell/app.hpp"

namespace halvo::core {

// Shows, restores and focuses `main`; ignores a missing window and every failure.
void focus_main_window(shell::App& app);

}  // namespace halvo::core
