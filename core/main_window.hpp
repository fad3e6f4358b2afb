#pragma once
// Bringing the main window to the front: the tray, a second start and the League watcher ask for it;
// or up behind the game, while one is in front.
#include "shell/app.hpp"

namespace halvo::core {

inline constexpr const char* kBehindTheGame = "partie au premier plan : la fenêtre de HALVO s'ouvre derrière le jeu";

// Shows, restores and focuses `main`; ignores a missing window and every failure. For the user's
// own asking (the tray, the launcher).
void focus_main_window(shell::App& app);
// Whether the game's window is what the user sees now, as the overlay judges it (our overlay
// windows count as part of the game). Over a connection of the calling thread's own, let go of at once.
bool game_window_in_front(shell::App& app);
// What the program asks of its own accord (its start, the League client starting, champion select):
// focus_main_window, unless a game is in front, which keeps the screen and the keyboard: a hidden
// `main` is then shown behind it, without the focus (see Window::show_in_background; logged), a
// shown one stays where it is.
void focus_main_window_unless_in_game(shell::App& app);

}  // namespace halvo::core
