#pragma once
// Bringing the main window to the front: the tray, a second start and the League watcher ask for it;
// or up behind the game, at a start during one.
#include "shell/app.hpp"

namespace halvo::core {

// Shows, restores and focuses `main`; ignores a missing window and every failure.
void focus_main_window(shell::App& app);
// Shows `main` behind the window the user is in, without the focus (see Window::show_in_background);
// ignores a missing window and every failure.
void show_main_window_in_background(shell::App& app);

}  // namespace halvo::core
