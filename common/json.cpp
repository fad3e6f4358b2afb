#include "common/json.hpp"

#include <set>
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

// SAX walker that records the keys of each open object.
class DuplicateKeyFinder : public nlohmann::json_sax<json> {
public:
    bool found = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        stack_.emplace_back(true, std::set<std::string>{});
        return true;
    }
    bool key(string_t& k) override {
        auto& keys = stack_.back().second;
        if (!keys.insert(k).second) {
            found = true;
            return false;
        }
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        stack_.emplace_back(false, std::set<std::string>{});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<std::pair<bool, std::set<std::string>>> stack_;
};
}  // namespace

std::optional<json> parse_json(std::string_view text, std::string* error) { return parse_as<json>(text, error); }
std::optional<ordered_json> parse_ordered_json(std::string_view text, std::string* error) {
    return parse_as<ordered_json>(text, error);
}

bool has_duplicate_keys(std::string_view text) {
    DuplicateKeyFinder finder;
    json::sax_parse(text.begin(), text.end(), &finder, nlohmann::detail::input_format_t::json, false);
    return finder.found;
}

std::string json_type_name(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer";
        case json::value_t::number_float: return "floating point";
        case json::value_t::string: return "string";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace halvo::common
