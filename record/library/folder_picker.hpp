#pragma once
// `record_pick_folder`: the system's folder chooser for the recordings folder.
#include <filesystem>
#include <optional>

#include "core/dispatcher.hpp"
#include "record/state/record_control.hpp"

namespace halvo::record::library {

// Where the chooser opens: the recordings folder (as `recordings_folder` finds it) when it exists,
// else the default one, when that exists; nullopt lets the chooser pick its own place.
std::optional<std::filesystem::path> picker_start_folder(state::RecordControl& control);

void register_folder_picker_commands(core::Dispatcher& dispatcher);

}  // namespace halvo::record::library
