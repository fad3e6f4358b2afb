#pragma once
// JSON helpers shared by both programs: dumping never throws on invalid UTF-8, and reading can
// refuse duplicate keys where a record must not be ambiguous.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::common {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 becomes U+FFFD instead of throwing.
std::string dump_json(const json& value);
std::string dump_json(const ordered_json& value);
// Indented with two spaces (description and summary files).
std::string dump_json_pretty(const json& value);
std::string dump_json_pretty(const ordered_json& value);

// The value, or null when there is none.
template <class T>
ordered_json or_null(const std::optional<T>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

// Deepest nesting of arrays and objects read from outside. Copying, comparing or writing a value
// recurses once per level, so a far deeper document would exhaust the stack.
inline constexpr int kJsonDepthLimit = 127;

// Parses text into a value; on failure (including nesting deeper than kJsonDepthLimit) returns
// nullopt and sets error (when given).
std::optional<json> parse_json(std::string_view text, std::string* error = nullptr);
std::optional<ordered_json> parse_ordered_json(std::string_view text, std::string* error = nullptr);

struct RepeatedKey {
    int depth;  // 1: a member of the outermost object
    std::string key;
};

// Every key repeated inside one object, in the order found. Text that is not JSON gives what was
// found before the fault (the ordinary parse reports the fault).
std::vector<RepeatedKey> repeated_keys(std::string_view text);
bool has_duplicate_keys(std::string_view text);

// The text of the second and last element of a two-element JSON array text that parses, as it
// stands in that text (white space around it removed).
std::string_view second_element_text(std::string_view array_text);

// A refused value as the command bridge's converter describes it: "string \"x\"",
// "integer `5`", "floating point `4.5`", "null", "sequence", "map".
std::string describe_json_value(const json& value);
// "invalid type: {value}, expected {expected}" and "invalid value: …".
std::string invalid_type_reason(const json& value, std::string_view expected);
std::string invalid_value_reason(const json& value, std::string_view expected);

}  // namespace halvo::common
