/*
 * Binds the page commands to the one RecordControl kept in the application's states. The handlers
 * store settings, copy the status out or leave a toggle request; starting and stopping is left to
 * the recorder's passes.
 */
#include "record/record_commands.hpp"

#include "record/state/record_status.hpp"
#include "record/state/settings.hpp"

namespace halvo::record {

using namespace state;

void register_record_commands(core::Dispatcher& d, FolderGrant grant_folder) {
    d.set_handler(
        "record_settings",
        [grant_folder](shell::App& app, const core::CommandArgs& a) {
            auto read = read_settings(a.value("settings"));
            // The argument reader has already refused what cannot be read.
            if (auto* reason = std::get_if<std::string>(&read)) return core::CommandOutcome::error(*reason);
            auto& control = app.states().expect<RecordControl>();
            store_settings(control, std::move(std::get<Settings>(read)));
            // Comes after the store, so the grant can read the new settings from `control`; an
            // empty function is skipped.
            if (grant_folder) grant_folder(app, control);
            return core::CommandOutcome::null();
        },
        check_settings_argument);

    d.set_handler("record_status", [](shell::App& app, const core::CommandArgs&) {
        return core::CommandOutcome{true, record_status_json(status_snapshot(app.states().expect<RecordControl>()))};
    });

    d.set_handler("record_toggle", [](shell::App& app, const core::CommandArgs&) {
        // The null answer says only that the request was left, not that a recording started or
        // stopped.
        request_toggle(app.states().expect<RecordControl>());
        return core::CommandOutcome::null();
    });
}

}  // namespace halvo::record
