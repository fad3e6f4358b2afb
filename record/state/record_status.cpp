/*
 * Turns the status into JSON and publishes it when a change made a difference. A writer edits the
 * stored status under its mutex, compares it with a copy taken before, and emits from a second
 * copy.
 */
#include "record/state/record_status.hpp"

#include "common/json.hpp"

namespace halvo::record::state {

std::string record_status_json(const RecordStatus& status) {
    common::ordered_json j;
    j["state"] = status.state;
    j["startedAt"] = status.startedAt ? common::ordered_json(*status.startedAt) : common::ordered_json(nullptr);
    j["manual"] = status.manual;
    j["note"] = status.note;
    j["clips"] = status.clips;
    j["keptFull"] = status.keptFull;
    j["detail"] = status.detail;
    j["engine"] = status.engine;
    return common::dump_json(j);
}

bool same_record_status(const RecordStatus& a, const RecordStatus& b) { return a == b; }

void emit_record_state(shell::App& app, const RecordStatus& status) {
    app.emit(kRecordStateEvent, record_status_json(status));
}

bool write_record_status(shell::App& app, RecordControl& control, const std::function<void(RecordStatus&)>& change) {
    RecordStatus changed;
    {
        std::lock_guard lock(control.status_mutex);
        const RecordStatus before = control.status;
        // Runs with status_mutex held, which is not recursive: change must not call
        // status_snapshot or write_record_status on the same control.
        change(control.status);
        // A new detail_code or full_folder alone also counts as a change, though the JSON carries
        // neither.
        if (same_record_status(before, control.status)) return false;
        changed = control.status;
    }
    emit_record_state(app, changed);
    return true;
}

}  // namespace halvo::record::state
