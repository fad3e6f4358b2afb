#pragma once
// JSON helpers shared by both programs: dumping never throws on invalid UTF-8, and reading can
// refuse duplicate keys where a record must not be ambiguous.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace halvo::common {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 becomes U+FFFD instead of throwing.
std::string dump_json(const json& value);
std::string dump_json(const ordered_json& value);
// Indented with two spaces (description and summary files).
std::string dump_json_pretty(const json& value);
std::string dump_json_pretty(const ordered_json& value);

// Parses text into a value; on failure returns nullopt and sets error (when given).
std::optional<json> parse_json(std::string_view text, std::string* error = nullptr);
std::optional<ordered_json> parse_ordered_json(std::string_view text, std::string* error = nullptr);

// True when some object anywhere in the text repeats a key. Text that is not JSON gives false
// (the ordinary parse reports that).
bool has_duplicate_keys(std::string_view text);

// Name of a value's JSON type as used in error texts ("string", "integer", "boolean", ...).
std::string json_type_name(const json& value);

}  // namespace halvo::common
