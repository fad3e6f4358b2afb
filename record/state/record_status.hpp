#pragma once
// The record status as the pages see it, and the one way the recorder changes and publishes it.
#include <functional>
#include <string>

#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record::state {

inline constexpr std::string_view kRecordStateEvent = "record-state";

// Compact JSON, keys in the record's order.
std::string record_status_json(const RecordStatus& status);

// All fields equal, the detail's code beside the eight the pages see (texts byte for byte; both
// start times absent, or both the same).
bool same_record_status(const RecordStatus& a, const RecordStatus& b);

// `record-state` to every window with the status as payload.
void emit_record_state(shell::App& app, const RecordStatus& status);

// Applies change to the stored status and emits the result when it differs from what was there.
// The lock is released before emitting. Returns whether the status changed.
bool write_record_status(shell::App& app, RecordControl& control, const std::function<void(RecordStatus&)>& change);

}  // namespace halvo::record::state
