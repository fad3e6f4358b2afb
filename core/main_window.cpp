#include "core/main_window.hpp"

namespace halvo::core {

void focus_main_window(shell::App& app) {
    auto main = app.window("main");
    if (!main) return;
    main->show();
    main->unminimize();
    main->set_focus();
}

void show_main_window_in_background(shell::App& app) {
    if (auto main = app.window("main")) main->show_in_background();
}

}  // namespace halvo::core
