#include "core/setup_app.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/app_context.hpp"
#include "core/launch_app.hpp"
#include "core/log.hpp"
#include "core/tray.hpp"
#include "platform/known_folders.hpp"
#include "platform/os_version.hpp"
#include "record/record_control.hpp"

namespace halvo::core {

bool started_minimized(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--minimized") != args.end();
}

std::optional<std::string> setup_app(shell::App& app) {
    if (const auto dir = app.log_dir()) {
        init_log(*dir);
    }
    write_log("INFO", fmt::format("HALVO {} lancé · {}", app_version(), platform::os_version_text()));

    if (auto error = create_tray(app)) return error;

    if (!started_minimized(app.args())) focus_main_window(app);

    if (const auto videos = platform::videos_folder()) {
        auto& control = app.states().expect<record::RecordControl>();
        std::lock_guard lock(control.default_folder_mutex);
        control.default_folder = *videos / "HALVO";
    }
    return std::nullopt;
}

void on_window_event(shell::App&, shell::Window& window, shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::CloseRequested) return;
    event.prevent_close = true;
    if (window.label() == "main") window.hide();
}

}  // namespace halvo::core
