/*
 * Binds requests about the log, the folders and the clipboard to handlers on the dispatcher. The
 * handlers keep no state of their own: they read their arguments, call the core or platform layer
 * and return an outcome, which is null when there is nothing to tell, JSON for an answer, or an
 * error text. The platform calls report failure through an optional string, so a filled optional
 * means the action failed.
 */
#include "app/app_commands.hpp"

#include "core/log.hpp"
#include "platform/desktop_services.hpp"
#include "platform/file_opener.hpp"

namespace halvo::app {

// The comparison is exact, so "Warn" or an empty level is logged as INFO instead of being refused.
std::string_view page_log_level(std::string_view level) {
    if (level == "warn") return "WARN";
    if (level == "error") return "ERREUR";
    return "INFO";
}

void register_app_commands(core::Dispatcher& d) {
    d.set_handler("log_event", [](shell::App&, const core::CommandArgs& a) {
        core::write_log(page_log_level(a.text("level")), a.text("message"));
        return core::CommandOutcome::null();
    });

    d.set_handler("app_paths", [](shell::App& app, const core::CommandArgs&) {
        common::ordered_json j;
        const auto data = app.local_data_dir();
        // Both keys are present even when a folder is unknown; the value is then null, which a
        // reader can tell from a path.
        j["data"] = data ? common::ordered_json(data->string()) : common::ordered_json(nullptr);
        const auto logs = core::log_folder();
        j["logs"] = logs ? common::ordered_json(logs->string()) : common::ordered_json(nullptr);
        return core::CommandOutcome::json(j);
    });

    d.set_handler("open_logs", [](shell::App&, const core::CommandArgs&) {
        const auto logs = core::log_folder();
        if (!logs) return core::CommandOutcome::error("journal indisponible");
        if (auto error = platform::open_folder(*logs)) return core::CommandOutcome::error(*error);
        return core::CommandOutcome::null();
    });

    d.set_handler("copy_text", [](shell::App&, const core::CommandArgs& a) {
        const auto clipboard = platform::clipboard();
        if (!clipboard) return core::CommandOutcome::error("presse-papiers occupé");
        if (auto error = clipboard->set_text(a.text("text"))) return core::CommandOutcome::error(*error);
        return core::CommandOutcome::null();
    });
}

}  // namespace halvo::app
