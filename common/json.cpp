/*
 * Turns JSON text into nlohmann values and back under a nesting limit, and words the refusal of a
 * value. Both parse functions go through parse_as, which feeds the library's SAX events to a
 * builder that counts open containers; a syntax fault or too deep a nesting leaves the builder as
 * an exception and becomes nullopt with a message there. The builders accept repeated keys. These
 * are found by a separate walk over the same text, so a caller that minds them has to ask for it.
 */
#include "common/json.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <set>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>
#include <vector>

namespace halvo::common {

// Indent -1 puts everything on one line, and the false keeps non-ASCII characters as they are
// instead of escaping them.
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
// Being a std::exception, it is caught by parse_as together with the library's own faults, and its
// text becomes the error message.
struct TooDeep : std::runtime_error {
    TooDeep() : std::runtime_error(fmt::format("nesting deeper than {} levels", kJsonDepthLimit)) {}
};

// Builds the value as the plain parse does, and refuses a container opened inside kJsonDepthLimit
// others before it grows any further. The parse's own callback would give the depth too, but it
// walks the whole parent after every container closes: an array of many objects costs the square
// of their number.
template <class J>
class DepthLimitedBuilder {
public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    explicit DepthLimitedBuilder(J& result) : dom_(result) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
    bool string(string_t& v) { return dom_.string(v); }
    bool binary(binary_t& v) { return dom_.binary(v); }
    bool key(string_t& k) { return dom_.key(k); }
    bool start_object(std::size_t n) {
        enter();
        return dom_.start_object(n);
    }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        enter();
        return dom_.start_array(n);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return dom_.parse_error(position, token, e);  // throws e
    }

private:
    // depth_ counts the containers open now: the 127th arrives at depth_ 126 and is accepted, the
    // 128th finds 127 and throws. Siblings do not add up, since closing one gives its level back.
    void enter() {
        if (depth_ >= kJsonDepthLimit) throw TooDeep();
        ++depth_;
    }

    nlohmann::detail::json_sax_dom_parser<J> dom_;
    int depth_ = 0;
};

// Builds an ordered value as the library's own builder does, with the depth limit above, except
// for how an object finds a key it reads: the library's ordered object walks every key read so far
// (one object of 100,000 keys took 22 s), so an object that grows past a few keys gets an index of
// its keys. A repeated key keeps its first place and takes the last value, as before.
class OrderedBuilder {
public:
    using J = ordered_json;
    using number_integer_t = J::number_integer_t;
    using number_unsigned_t = J::number_unsigned_t;
    using number_float_t = J::number_float_t;
    using string_t = J::string_t;
    using binary_t = J::binary_t;

    explicit OrderedBuilder(J& result) : root_(result) {}

    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(number_integer_t v) { return add(v); }
    bool number_unsigned(number_unsigned_t v) { return add(v); }
    bool number_float(number_float_t v, const string_t&) { return add(v); }
    bool string(string_t& v) { return add(v); }
    bool binary(binary_t& v) { return add(std::move(v)); }
    bool start_object(std::size_t) { return open(J::value_t::object); }
    bool start_array(std::size_t) { return open(J::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Finds or creates the member the next value belongs to and leaves its address in member_. For
    // {"a":1,"b":2,"a":3} the third key is found at position 0, so the result is {"a":3,"b":2}.
    bool key(string_t& k) {
        Open& object = open_.back();
        // Works on the vector beneath the ordered map, because the map's own insertion would walk
        // the keys again.
        auto& members = static_cast<J::object_t::Container&>(*object.value->get_ptr<J::object_t*>());
        std::size_t at = members.size();
        if (object.index.empty() && members.size() < kIndexFrom) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == k) {
                    at = i;
                    break;
                }
            }
        } else {
            if (object.index.empty()) {
                // Runs once per object, when a key arrives and 16 members are already there. From
                // then on try_emplace adds each new key, so the index stays complete.
                for (std::size_t i = 0; i < members.size(); ++i) object.index.emplace(members[i].first, i);
            }
            // A new key is given the position it is about to take, a known one yields the position
            // it has; the comparison with members.size() below tells them apart.
            at = object.index.try_emplace(k, members.size()).first->second;
        }
        if (at == members.size()) members.emplace_back(k, nullptr);
        // Growth of the vector would invalidate this address, but a key's value is placed before
        // the next key can add a member.
        member_ = &members[at].second;
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

private:
    // Below this many keys a walk costs less than an index.
    static constexpr std::size_t kIndexFrom = 16;
    // value points into the parent container, which gets no new element while this child is open,
    // so the address holds until close.
    struct Open {
        J* value;
        std::unordered_map<std::string, std::size_t> index;  // an object's keys once it has grown
    };

    template <class V>
    J* place(V&& v) {
        // The value goes to the root when nothing is open, to the end of an open array, or to the
        // member chosen by key. Its address is returned so that open can descend into it.
        if (open_.empty()) {
            root_ = J(std::forward<V>(v));
            return &root_;
        }
        J& parent = *open_.back().value;
        if (parent.is_array()) {
            parent.get_ptr<J::array_t*>()->emplace_back(std::forward<V>(v));
            return &parent.get_ptr<J::array_t*>()->back();
        }
        *member_ = J(std::forward<V>(v));
        return member_;
    }
    template <class V>
    bool add(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    bool open(J::value_t type) {
        if (open_.size() >= static_cast<std::size_t>(kJsonDepthLimit)) throw TooDeep();
        // Has to come before push_back, while open_.back() is still the parent.
        J* value = place(type);
        open_.push_back({value, {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    J& root_;
    std::vector<Open> open_;
    J* member_ = nullptr;
};

// The value is dropped when anything throws, so a caller never sees half of one. Both builders
// raise syntax faults as exceptions, which is why sax_parse's own result is not looked at. Empty
// text and text after the value are faults too.
template <class J>
std::optional<J> parse_as(std::string_view text, std::string* error) {
    try {
        J result;
        std::conditional_t<std::is_same_v<J, ordered_json>, OrderedBuilder, DepthLimitedBuilder<J>> builder(result);
        J::sax_parse(text.begin(), text.end(), &builder);
        return result;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// SAX walker that records the keys of each open object and every key seen twice in one.
class RepeatedKeyFinder : public nlohmann::json_sax<json> {
public:
    // A key given three times in one object is listed twice, once per repetition.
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
        // insert reports false for a key already in the set. In {"b":[{"c":1,"c":2}]} the outer
        // object has depth 1, the array 2 and the inner object 3, so c is recorded with depth 3.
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
        // Keys never reach an array's set; it is there so that stack_ grows and shrinks in step
        // with depth_ and back() is the right object again once the array closes.
        stack_.emplace_back();
        return true;
    }
    bool end_array() override {
        --depth_;
        stack_.pop_back();
        return true;
    }
    // Answering false ends the walk without an exception and leaves what was found in place.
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
    // The final false lets text after the first value pass without a parse error.
    json::sax_parse(text.begin(), text.end(), &finder, nlohmann::detail::input_format_t::json, false);
    return finder.found;
}

bool has_duplicate_keys(std::string_view text) { return !repeated_keys(text).empty(); }

// The first element must be a string. From ["x,y", {"a": 1} ] the comma inside the quotes is
// passed over and {"a": 1} comes back as written. The result is a view into text and must not
// outlive it; it is empty when no comma or closing bracket is found.
std::string_view second_element_text(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    std::size_t i = text.find('"');  // the first element's opening quote
    if (i == std::string_view::npos) return {};
    // Stops at the closing quote; a backslash skips the character after it, so an escaped quote
    // does not end the string.
    for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    i = text.find(',', i + 1);  // only white space lies between the first element and its comma
    // The last bracket is the array's own, even when the second element contains brackets.
    const std::size_t close = text.find_last_of(']');
    if (i == std::string_view::npos || close == std::string_view::npos || close <= i) return {};
    std::string_view element = text.substr(i + 1, close - i - 1);
    // For a blank element the search gives npos, which min turns into the whole length, leaving an
    // empty view.
    element.remove_prefix(std::min(element.size(), element.find_first_not_of(kBlank)));
    const std::size_t last = element.find_last_not_of(kBlank);
    return last == std::string_view::npos ? std::string_view() : element.substr(0, last + 1);
}

std::string describe_json_value(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        // The parser stores -5 as signed and 5 as unsigned; large unsigned values would not fit
        // the signed type used above.
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_float: {
            const double d = v.get<double>();
            std::string text = fmt::format("{}", d);
            // A whole number may be printed bare, so 4 becomes 4.0 and cannot be mistaken for an
            // integer; 1e+20 and infinity are left alone.
            if (std::isfinite(d) && text.find_first_of(".e") == std::string::npos) text += ".0";
            return fmt::format("floating point `{}`", text);
        }
        // dump_json supplies the quotes and escapes.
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
