#include "core/main_window.hpp"

namespace halvo::core {

void focus_main_window(shell::App& app) {
    auto main = app.window("main");
    if (!main) return;
    main->show();
    main->unminimize();
    main->set_focus();
}

}  // namespace halvo::core
