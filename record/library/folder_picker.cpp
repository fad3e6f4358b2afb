#include "record/library/folder_picker.hpp"

#include "platform/desktop_services.hpp"
#include "record/library/library.hpp"

namespace halvo::record::library {

using namespace state;

namespace fs = std::filesystem;

std::optional<fs::path> picker_start_folder(RecordControl& control) {
    // The folder the library uses (the setting trimmed when it is absolute, else the default one),
    // only while it exists: a chosen folder removed since opens the chooser at its own place.
    const std::optional<fs::path> folder = recordings_folder(control);
    std::error_code ec;
    if (folder && fs::is_directory(*folder, ec)) return folder;
    return std::nullopt;
}

void register_folder_picker_commands(core::Dispatcher& d) {
    // Runs as a task: the chooser blocks this worker until it closes, never the window thread.
    d.set_handler("record_pick_folder", [](shell::App& app, const core::CommandArgs&) {
        const auto start = picker_start_folder(app.states().expect<RecordControl>());
        const auto picker = platform::folder_picker();
        if (!picker) return core::CommandOutcome::null();
        const auto chosen = picker->pick_folder(start);
        if (!chosen) return core::CommandOutcome::null();
        return core::CommandOutcome::json(common::json(chosen->string()));
    });
}

}  // namespace halvo::record::library
