#include "common/json.hpp"

#include <cmath>
#include <set>

#include <fmt/format.h>
#include <vector>

namespace halvo::common {

std::string dump_json(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
std::string dump_json(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
std::string dump_json_pretty(const json& value) {
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}
std::string dump_json_pretty(const ordered_json& value) {
    return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {
template <class J>
std::optional<J> parse_as(std::string_view text, std::string* error) {
    try {
        return J::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// SAX walker that records the keys of each open object and every key seen twice in one.
class RepeatedKeyFinder : public nlohmann::json_sax<json> {
public:
    std::vector<RepeatedKey> found;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++depth_;
        stack_.emplace_back();
        return true;
    }
    bool key(string_t& k) override {
        if (!stack_.back().insert(k).second) found.push_back({depth_, k});
        return true;
    }
    bool end_object() override {
        --depth_;
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        stack_.emplace_back();
        return true;
    }
    bool end_array() override {
        --depth_;
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int depth_ = 0;
    std::vector<std::set<std::string>> stack_;
};
}  // namespace

std::optional<json> parse_json(std::string_view text, std::string* error) { return parse_as<json>(text, error); }
std::optional<ordered_json> parse_ordered_json(std::string_view text, std::string* error) {
    return parse_as<ordered_json>(text, error);
}

std::vector<RepeatedKey> repeated_keys(std::string_view text) {
    RepeatedKeyFinder finder;
    json::sax_parse(text.begin(), text.end(), &finder, nlohmann::detail::input_format_t::json, false);
    return finder.found;
}

bool has_duplicate_keys(std::string_view text) { return !repeated_keys(text).empty(); }

std::string describe_json_value(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_float: {
            const double d = v.get<double>();
            std::string text = fmt::format("{}", d);
            if (std::isfinite(d) && text.find_first_of(".e") == std::string::npos) text += ".0";
            return fmt::format("floating point `{}`", text);
        }
        case json::value_t::string: return fmt::format("string {}", dump_json(v));
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type_reason(const json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

std::string invalid_value_reason(const json& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_json_value(value), expected);
}

}  // namespace halvo::common
