#pragma once
// Reading the recording settings that the pages push with `record_settings`.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/json.hpp"
#include "record/state/record_control.hpp"

namespace halvo::record::state {

// Reads a settings record, in object or array form; missing members keep their defaults and
// numbers are kept as received. On refusal, the converter's reason.
std::variant<Settings, std::string> read_settings(const common::json& value);

// The `settings` argument's reader: the record as above, and no key given twice anywhere in the
// argument's own text (the parsed value has already lost the duplicate).
std::optional<std::string> check_settings_argument(const common::json& value, std::string_view raw);

}  // namespace halvo::record::state
