/*
 * Checks pushed settings and converts them to a Settings record by walking tables that pair each
 * key with a reader. The argument check first looks for repeated keys in the raw text, then reads
 * the parsed value; nested records go through the same generic reader with tables of their own. A
 * reader returns nothing on success or the reason for refusal, and the first reason ends the whole
 * read, so no half-read record gets out.
 */
#include "record/state/settings.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace halvo::record::state {

using common::json;

namespace {

std::string invalid_type(const json& v, std::string_view expected) { return common::invalid_type_reason(v, expected); }

using Reason = std::optional<std::string>;

// Takes whole numbers from 0 to 4294967295. A number written as 30.0 is parsed as floating point
// and refused as the wrong type, while -1 and 4294967296 are refused as bad values.
Reason read_u32(const json& v, std::uint32_t& out) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    if (v.is_number_unsigned() || v.is_number_integer()) {
        // is_number_integer is also true for unsigned values, so one above the signed 64-bit range
        // turns negative here; it is refused either way, being far over max.
        const bool negative = v.is_number_integer() && v.get<std::int64_t>() < 0;
        if (negative || v.get<std::uint64_t>() > max) return common::invalid_value_reason(v, "u32");
        out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        return std::nullopt;
    }
    return invalid_type(v, "u32");
}

// Whole numbers pass too: 5 is read as 5.0. No range is checked.
Reason read_f64(const json& v, double& out) {
    if (!v.is_number()) return invalid_type(v, "f64");
    out = v.get<double>();
    return std::nullopt;
}

Reason read_text(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
}

Reason read_bool(const json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return std::nullopt;
}

// The match is exact, case included, and out is written only on a match. With kMethods, "tab"
// gives: unknown variant `tab`, expected one of `screen`, `window`.
template <std::size_t N>
Reason read_choice(const json& v, const std::array<std::string_view, N>& values, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    const auto& text = v.get_ref<const std::string&>();
    for (const auto value : values) {
        if (text == value) {
            out = text;
            return std::nullopt;
        }
    }
    std::string expected;
    for (const auto value : values) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", value);
    return fmt::format("unknown variant `{}`, expected one of {}", text, expected);
}

constexpr std::array<std::string_view, 3> kCaptures{"highlights", "full", "off"};
constexpr std::array<std::string_view, 4> kQualities{"performance", "balanced", "quality", "ultra"};
constexpr std::array<std::string_view, 3> kAudios{"game", "all", "none"};
constexpr std::array<std::string_view, 2> kMethods{"screen", "window"};
constexpr std::array<std::string_view, 2> kEngines{"windows", "obs"};

// One table entry. The key serves the object form; the entry's place in its table serves the array
// form.
template <class Record>
struct Field {
    std::string_view key;
    std::function<Reason(const json&, Record&)> read;
};

// Reads a record from an object (by exact key; other keys skipped) or an array (declared order,
// shorter arrays leave the rest at defaults). Duplicate keys are refused before this runs.
template <class Record>
std::variant<Record, std::string> read_record(const json& v, std::string_view name, const std::vector<Field<Record>>& fields) {
    // Starts from the type's defaults, not from the settings in use: a push without `fps` yields
    // 30, whatever was stored before.
    Record record;
    if (v.is_object()) {
        for (const auto& field : fields) {
            const auto it = v.find(field.key);
            // Only an absent key is skipped. A key present with null reaches its reader, and the
            // readers here refuse null.
            if (it == v.end()) continue;
            if (auto reason = field.read(*it, record)) return *reason;
        }
        return record;
    }
    if (v.is_array()) {
        // Keeps fields[i] below within the table: 14 elements for the 13 settings are refused,
        // while ["full"] sets capture alone.
        if (v.size() > fields.size()) {
            return fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), name, fields.size());
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (auto reason = fields[i].read(v[i], record)) return *reason;
        }
        return record;
    }
    return invalid_type(v, fmt::format("struct {}", name));
}

template <class Record>
Field<Record> flag(std::string_view key, bool Record::*member) {
    // The member pointer is captured by value because the reader lives on in a static table after
    // this call returns.
    return {key, [member](const json& v, Record& r) { return read_bool(v, r.*member); }};
}

const std::vector<Field<Modes>>& modes_fields() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<Field<Modes>> fields{
        flag("rift", &Modes::rift), flag("aram", &Modes::aram), flag("arena", &Modes::arena),
        flag("other", &Modes::other)};
    return fields;
}

const std::vector<Field<Wanted>>& wanted_fields() {
    static const std::vector<Field<Wanted>> fields{
        flag("kills", &Wanted::kills), flag("deaths", &Wanted::deaths), flag("assists", &Wanted::assists),
        flag("objectives", &Wanted::objectives)};
    return fields;
}

// Reads into a fresh Inner and assigns it only on success. Modes sent as [false] turns rift off
// and leaves aram and arena on, their defaults.
template <class Inner>
Reason read_nested(const json& v, std::string_view name, const std::vector<Field<Inner>>& fields, Inner& out) {
    auto read = read_record<Inner>(v, name, fields);
    if (auto* reason = std::get_if<std::string>(&read)) return *reason;
    out = std::get<Inner>(read);
    return std::nullopt;
}

const std::vector<Field<Settings>>& settings_fields() {
    using S = Settings;
    // The order is part of the array form: a new setting belongs at the end, since one put in
    // between would shift the meaning of each later element.
    static const std::vector<Field<S>> fields{
        {"capture", [](const json& v, S& s) { return read_choice(v, kCaptures, s.capture); }},
        {"modes", [](const json& v, S& s) { return read_nested(v, "Modes", modes_fields(), s.modes); }},
        {"events", [](const json& v, S& s) { return read_nested(v, "Wanted", wanted_fields(), s.events); }},
        {"before", [](const json& v, S& s) { return read_u32(v, s.before); }},
        {"after", [](const json& v, S& s) { return read_u32(v, s.after); }},
        {"hotkeySeconds", [](const json& v, S& s) { return read_u32(v, s.hotkeySeconds); }},
        {"folder", [](const json& v, S& s) { return read_text(v, s.folder); }},
        {"limitGb", [](const json& v, S& s) { return read_f64(v, s.limitGb); }},
        {"fps", [](const json& v, S& s) { return read_u32(v, s.fps); }},
        {"quality", [](const json& v, S& s) { return read_choice(v, kQualities, s.quality); }},
        {"audio", [](const json& v, S& s) { return read_choice(v, kAudios, s.audio); }},
        {"method", [](const json& v, S& s) { return read_choice(v, kMethods, s.method); }},
        {"engine", [](const json& v, S& s) { return read_choice(v, kEngines, s.engine); }},
    };
    return fields;
}


}  // namespace

std::variant<Settings, std::string> read_settings(const json& value) {
    return read_record<Settings>(value, "Settings", settings_fields());
}

// Gives only a verdict and drops the record it read, so the caller needs read_settings for the
// values. The raw text must be the one value was parsed from, and a repeated key is reported ahead
// of a wrong value.
std::optional<std::string> check_settings_argument(const json& value, std::string_view raw) {
    const auto repeated = common::repeated_keys(raw);
    if (!repeated.empty()) return fmt::format("duplicate field `{}`", repeated.front().key);
    auto read = read_settings(value);
    if (auto* reason = std::get_if<std::string>(&read)) return *reason;
    return std::nullopt;
}

}  // namespace halvo::record::state
