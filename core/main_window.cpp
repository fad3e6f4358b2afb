/*
 * Brings the `main` window up, either in front or behind a running game. The unprompted path first
 * probes for the game window, then hands over to the plain focus or shows a hidden `main` in the
 * background.
 */
#include "core/main_window.hpp"

#include "core/log.hpp"
#include "platform/game_window.hpp"

namespace halvo::core {

void focus_main_window(shell::App& app) {
    auto main = app.window("main");
    if (!main) return;
    main->show();
    main->unminimize();
    main->set_focus();
}

bool game_window_in_front(shell::App& app) {
    // A window that does not exist gives handle 0.
    auto handle = [&app](const char* label) {
        const auto window = app.window(label);
        return window ? window->native_handle() : 0;
    };
    const auto game = platform::probe_game_window(handle("overlay"), handle("sheet"));
    platform::release_thread_desktop_windows();
    return game && game->on_screen;
}

void focus_main_window_unless_in_game(shell::App& app) {
    if (!game_window_in_front(app)) return focus_main_window(app);
    auto main = app.window("main");
    if (!main || main->is_visible()) return;
    write_log("INFO", kBehindTheGame);
    main->show_in_background();
}

}  // namespace halvo::core
