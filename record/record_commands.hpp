#pragma once
// The recording commands of the pages: `record_settings`, `record_status`, `record_toggle`.
#include <functional>

#include "core/dispatcher.hpp"
#include "record/state/record_control.hpp"

namespace halvo::record {

// Run by `record_settings` once the new settings are stored: makes the recordings folder in use
// and grants it to the asset protocol. Its failures are its own to ignore.
using FolderGrant = std::function<void(shell::App&, state::RecordControl&)>;

void register_record_commands(core::Dispatcher& d, FolderGrant grant_folder);

}  // namespace halvo::record
