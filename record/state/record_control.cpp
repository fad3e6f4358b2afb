/*
 * Guards the state shared by the recording commands and the recorder: the readers here hand out
 * copies made under the matching mutex. What the recorder must act on is stored first and
 * announced through the wake signal after.
 */
#include "record/state/record_control.hpp"

#include <utility>

namespace halvo::record::state {

Settings settings_snapshot(RecordControl& control) {
    std::lock_guard lock(control.settings_mutex);
    return control.settings;
}

void store_settings(RecordControl& control, Settings settings) {
    {
        std::lock_guard lock(control.settings_mutex);
        control.settings = std::move(settings);
        control.settings_told = true;
    }
    // Notified after the inner block has freed the mutex, so a woken thread does not run straight
    // into a lock still held here.
    control.wake.notify();
}

bool settings_told(RecordControl& control) {
    std::lock_guard lock(control.settings_mutex);
    return control.settings_told;
}

std::optional<Settings> told_settings(RecordControl& control) {
    std::lock_guard lock(control.settings_mutex);
    if (!control.settings_told) return std::nullopt;
    return control.settings;
}

SettingsUse settings_use(bool told, std::chrono::steady_clock::duration waited) {
    if (told) return SettingsUse::players;
    // A wait of 59 s gives held; exactly 60 s already gives initial_values.
    return waited < kSettingsWaitLimit ? SettingsUse::held : SettingsUse::initial_values;
}

void set_detail(RecordStatus& status, std::string text, DetailCode code, std::filesystem::path full_folder) {
    status.detail = std::move(text);
    status.detail_code = code;
    status.full_folder = code == DetailCode::other ? std::filesystem::path() : std::move(full_folder);
}

RecordStatus status_snapshot(RecordControl& control) {
    std::lock_guard lock(control.status_mutex);
    return control.status;
}

void request_toggle(RecordControl& control) {
    control.toggle.store(true);
    control.wake.notify();
}

// Reading and clearing are one atomic step, so a request arriving between the two cannot be lost.
bool take_toggle_request(RecordControl& control) { return control.toggle.exchange(false); }

}  // namespace halvo::record::state
