/*
 * Passes settings, status and toggle requests between threads; each snapshot is a whole copy made
 * under its own mutex.
 */
#include "record/record_control.hpp"

namespace halvo::record {

Settings settings_snapshot(RecordControl& control) {
    std::lock_guard lock(control.settings_mutex);
    return control.settings;
}

void store_settings(RecordControl& control, Settings settings) {
    {
        std::lock_guard lock(control.settings_mutex);
        control.settings = std::move(settings);
    }
    // After the store, so the woken thread finds the new settings, and outside the lock it needs.
    control.wake.notify();
}

RecordStatus status_snapshot(RecordControl& control) {
    std::lock_guard lock(control.status_mutex);
    return control.status;
}

void request_toggle(RecordControl& control) {
    control.toggle.store(true);
    control.wake.notify();
}

// Reads and clears in one step: two requests before a take count as one.
bool take_toggle_request(RecordControl& control) { return control.toggle.exchange(false); }

}  // namespace halvo::record
