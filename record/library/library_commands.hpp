#pragma once
// The library commands of the pages: `record_library`, `record_delete`, `record_favorite`,
// `record_reveal`. None emits an event: the pages list the library again after their change.
#include "core/dispatcher.hpp"
#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record::library {

void register_library_commands(core::Dispatcher& d);

// Grants the recordings folder in use to the asset protocol (creating it); for `record_settings`.
void grant_recordings_folder(shell::App& app, state::RecordControl& control);

}  // namespace halvo::record::library
