#pragma once
// A strict JSON reader for one line of text, and the reading of typed records from what it read.
// Unlike a general parse it keeps member order and repeated keys (a member given twice is a
// fault, and faults are reported for the first offending member in line order), and a fault in
// the text carries the byte column where reading stopped. Its fault texts keep one fixed wording:
// the sidecar sends them back in its error events.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::common::strict_json {

// A parsed JSON value that keeps member order and repeated keys.
struct Member;
struct Value {
    enum class Type { null, boolean, unsigned_int, signed_int, floating, string, seq, map };
    Type type = Type::null;
    bool boolean = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;  // not pairs: clang refuses a pair holding the still incomplete Value
};
struct Member {
    std::string key;
    Value value;
};

// A fault. `column` 0 means "no position": the fault was found in the members of a record once
// its JSON text had been read.
struct Fault {
    std::string description;
    std::size_t column = 0;
};

// Fault texts.
Fault invalid_type(const Value& v, std::string_view expected);
Fault invalid_value(const Value& v, std::string_view expected);
Fault missing_field(std::string_view key);
Fault duplicate_field(std::string_view key);
Fault invalid_length(std::size_t n, std::string_view expected);
std::string elements_in_sequence(std::size_t n);
Fault unknown_variant(std::string_view given, const std::vector<std::string_view>& names);

// Reads the JSON text of one line; its faults are thrown as Fault and carry a column.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::size_t index() const { return i_; }
    Fault error(std::string d) const { return {std::move(d), i_}; }
    Fault peek_error(std::string d) const { return {std::move(d), std::min(s_.size(), i_ + 1)}; }

    // Skips JSON white space; the next byte, if any.
    std::optional<char> peek_nonspace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
        if (i_ >= s_.size()) return std::nullopt;
        return s_[i_];
    }
    std::optional<char> peek() const {
        if (i_ >= s_.size()) return std::nullopt;
        return s_[i_];
    }
    void eat() { ++i_; }
    std::optional<char> next() {
        if (i_ >= s_.size()) return std::nullopt;
        return s_[i_++];
    }

    Value any(int depth = 0);
    // Positions on the next element of an open array; false at its closing bracket.
    std::optional<Value> next_element(bool& first, int depth);
    bool seq_has_next(bool& first);
    // Positions on the next key of an open object (its opening quote eaten); false at the brace.
    bool next_key(bool& first);
    void colon();
    // The end of an object; faults here only count when nothing failed before.
    std::optional<Fault> end_map();
    std::optional<Fault> end_seq();
    void ident(std::string_view rest);
    std::string string_body();

private:
    // After an element of an array or object: past its comma onto the next, false at `close`.
    bool has_next(bool& first, char close, const char* eof_text);
    static Value boolean(bool b);
    unsigned hex4();
    char32_t unicode_escape();
    static void append_utf8(std::string& out, char32_t c);
    static bool digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }
    // A number whose sign (if any) was eaten. Integers that fit 64 bits stay integers; others
    // become floating values, as do numbers with a fraction or an exponent.
    Value number(bool positive);

    std::string_view s_;
    std::size_t i_ = 0;
};

// ---- The tag of an internally tagged record ---------------------------------------------------

// The variant index named by a tag read from a value ("kind" may also be given as an index).
std::size_t variant_from_value(const Value& tag, const std::vector<std::string_view>& names);

// Splits a map or a sequence into its tag and the rest.
struct Tagged {
    std::size_t variant = 0;
    Value rest;  // map without the tag member, or sequence without its first element
};

Tagged split_tag(const Value& v, std::string_view tag_name, const std::vector<std::string_view>& names,
                 std::string_view enum_expected);

// ---- Typed members --------------------------------------------------------------------------

std::uint32_t read_u32(const Value& v);
std::optional<std::int64_t> read_optional_i64(const Value& v);
bool read_bool(const Value& v);
std::string read_string(const Value& v);
std::optional<std::string> read_optional_string(const Value& v);

// A record read from either form: members by key from a map, or by position from a sequence.
// `fields` lists the keys in their declared order; a sequence must give at least the first
// `required_in_seq` of them. `read(k, value)` stores member k.
template <class Read>
void read_record(const Value& rest, const std::vector<std::string_view>& fields, std::size_t required_in_seq,
                 std::string_view struct_expected, const std::vector<bool>& optional_in_map, Read read) {
    if (rest.type == Value::Type::seq) {
        std::size_t k = 0;
        for (; k < fields.size(); ++k) {
            if (k >= rest.items.size()) {
                if (k < required_in_seq) throw invalid_length(k, struct_expected);
                break;
            }
            read(k, rest.items[k]);
        }
        if (rest.items.size() > fields.size()) throw invalid_length(rest.items.size(), elements_in_sequence(fields.size()));
        return;
    }
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, value] : rest.members) {
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k] != key) continue;
            if (seen[k]) throw duplicate_field(key);
            seen[k] = true;
            read(k, value);
            break;
        }
    }
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (!seen[k] && !optional_in_map[k]) throw missing_field(fields[k]);
}

// Variants without members ignore any members of the object form, but a sequence form may not
// carry elements.
void read_unit(const Value& rest);

}  // namespace halvo::common::strict_json
