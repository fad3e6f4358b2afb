/*
 * Parses JSON text into a tree of Value by recursive descent, then converts parts of that tree to
 * typed values, with faults that name what was found and what was expected. Reader::any chooses by
 * the first character and recurses for the contents of arrays and objects. Its helpers share one
 * read position, so each relies on its caller having consumed the characters before its part. On a
 * finished tree, split_tag separates the tag that names a variant from the remaining content, and
 * the read_ functions convert single values. Faults are thrown, except by end_map and end_seq,
 * which return them.
 */
#include "common/strict_json.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/json.hpp"

namespace halvo::common::strict_json {

namespace {

// Writes a float so that it can't be mistaken for an integer: "3" becomes "3.0", while "1e+20"
// only loses its plus and becomes "1e20". The 'n' in the search keeps "inf" and "nan" from gaining
// a ".0".
std::string float_text(double v) {
    std::string s = fmt::format("{}", v);
    if (auto e = s.find("e+"); e != std::string::npos) s.erase(e + 1, 1);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// How a found value is named in "invalid type" and "invalid value" texts.
std::string unexpected(const Value& v) {
    switch (v.type) {
        case Value::Type::null: return "null";
        case Value::Type::boolean: return fmt::format("boolean `{}`", v.boolean ? "true" : "false");
        case Value::Type::unsigned_int: return fmt::format("integer `{}`", v.u);
        case Value::Type::signed_int: return fmt::format("integer `{}`", v.i);
        case Value::Type::floating: return fmt::format("floating point `{}`", float_text(v.f));
        case Value::Type::string: return "string " + dump_json(json(v.text));
        case Value::Type::seq: return "sequence";
        case Value::Type::map: return "map";
    }
    return "value";
}

// Two names give "`a` or `b`"; three give "one of `a`, `b`, `c`".
std::string expected_variants(const std::vector<std::string_view>& names) {
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k) out += ", ";
        out += fmt::format("`{}`", names[k]);
    }
    return out;
}

}  // namespace

Fault invalid_type(const Value& v, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", unexpected(v), expected)};
}
Fault invalid_value(const Value& v, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", unexpected(v), expected)};
}
Fault missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }
Fault duplicate_field(std::string_view key) { return {fmt::format("duplicate field `{}`", key)}; }
Fault invalid_length(std::size_t n, std::string_view expected) {
    return {fmt::format("invalid length {}, expected {}", n, expected)};
}
std::string elements_in_sequence(std::size_t n) {
    return n == 1 ? "1 element in sequence" : fmt::format("{} elements in sequence", n);
}

Fault unknown_variant(std::string_view given, const std::vector<std::string_view>& names) {
    return {fmt::format("unknown variant `{}`, expected {}", given, expected_variants(names))};
}

// ---- Reading the JSON text -------------------------------------------------------------------

Value Reader::any(int depth) {
    auto c = peek_nonspace();
    if (!c) throw peek_error("EOF while parsing a value");
    switch (*c) {
        case 'n': eat(); ident("ull"); return Value{};
        case 't': eat(); ident("rue"); return boolean(true);
        case 'f': eat(); ident("alse"); return boolean(false);
        // The minus is consumed here, so number starts on the first digit for both signs and
        // learns the sign from its argument.
        case '-': eat(); return number(false);
        case '"': {
            eat();
            Value v;
            v.type = Value::Type::string;
            v.text = string_body();
            return v;
        }
        case '[': {
            // Bounds the recursion: contents are read at depth + 1, and an opening bracket at the
            // limit is refused before it is consumed.
            if (depth >= kJsonDepthLimit) throw peek_error("recursion limit exceeded");
            eat();
            Value v;
            v.type = Value::Type::seq;
            bool first = true;
            while (auto item = next_element(first, depth)) v.items.push_back(std::move(*item));
            // The returned fault can be dropped: the loop ends without throwing only when `]` is
            // the next character, so this call just consumes it. The same holds for end_map and
            // `}` below.
            end_seq();
            return v;
        }
        case '{': {
            if (depth >= kJsonDepthLimit) throw peek_error("recursion limit exceeded");
            eat();
            Value v;
            v.type = Value::Type::map;
            bool first = true;
            while (next_key(first)) {
                std::string key = string_body();
                colon();
                // A repeated key is kept as a second member, in text order; whoever reads the
                // members decides what a duplicate means.
                v.members.push_back(Member{std::move(key), any(depth + 1)});
            }
            end_map();
            return v;
        }
        default:
            if (*c >= '0' && *c <= '9') return number(true);
            throw peek_error("expected value");
    }
}

std::optional<Value> Reader::next_element(bool& first, int depth) {
    if (!seq_has_next(first)) return std::nullopt;
    return any(depth + 1);
}
bool Reader::seq_has_next(bool& first) { return has_next(first, ']', "EOF while parsing a list"); }
// Consumes the key's opening quote, so the caller must go on with string_body and then colon.
bool Reader::next_key(bool& first) {
    if (!has_next(first, '}', "EOF while parsing an object")) return false;
    if (peek_nonspace() != '"') throw peek_error("key must be a string");
    eat();
    return true;
}
// Moves to the next element or key and leaves its first character unread; the closing bracket is
// left unread too, for end_seq or end_map. `first` must start as true for each list or object and
// is cleared here, after which a comma is required between items.
bool Reader::has_next(bool& first, char close, const char* eof_text) {
    auto c = peek_nonspace();
    if (!c) throw peek_error(eof_text);
    if (*c == close) return false;
    if (*c == ',' && !first) {
        eat();
        c = peek_nonspace();
    } else if (first) {
        first = false;
    } else {
        throw peek_error(std::string("expected `,` or `") + close + "`");
    }
    if (!c) throw peek_error("EOF while parsing a value");
    // Reached with the closing bracket only after a comma: "[1,]" fails here, while "[]" and "[1]"
    // have already returned false above.
    if (*c == close) throw peek_error("trailing comma");
    return true;
}
void Reader::colon() {
    auto c = peek_nonspace();
    if (!c) throw peek_error("EOF while parsing an object");
    if (*c != ':') throw peek_error("expected `:`");
    eat();
}
std::optional<Fault> Reader::end_map() {
    auto c = peek_nonspace();
    if (!c) return peek_error("EOF while parsing an object");
    if (*c == '}') {
        eat();
        return std::nullopt;
    }
    if (*c == ',') return peek_error("trailing comma");
    return peek_error("trailing characters");
}
// A fault can arise only for a caller that stops before has_next has reported the end of the list.
std::optional<Fault> Reader::end_seq() {
    auto c = peek_nonspace();
    if (!c) return peek_error("EOF while parsing a list");
    if (*c == ']') {
        eat();
        return std::nullopt;
    }
    // Looks past the comma to tell "1,]" (trailing comma) from "1,2]" (more elements than the
    // caller took).
    if (*c == ',') {
        eat();
        auto d = peek_nonspace();
        if (d && *d == ']') return peek_error("trailing comma");
    }
    return peek_error("trailing characters");
}

// Checks the letters after the first, which any has consumed. What follows the word is not
// examined: in "nullx" the x stays unread for the next step.
void Reader::ident(std::string_view rest) {
    for (char expected : rest) {
        auto c = next();
        if (!c) throw error("EOF while parsing a value");
        if (*c != expected) throw error("expected ident");
    }
}

// Starts just after the opening quote and consumes the closing one; serves both values and keys.
std::string Reader::string_body() {
    std::string out;
    for (;;) {
        auto c = next();
        if (!c) throw error("EOF while parsing a string");
        // Unsigned, because where char is signed a byte of 0x80 or more would be negative and be
        // refused below as a control character. Such bytes are copied unchanged.
        auto b = static_cast<unsigned char>(*c);
        if (b == '"') return out;
        if (b < 0x20) throw error("control character (\\u0000-\\u001F) found while parsing a string");
        if (b != '\\') {
            out += *c;
            continue;
        }
        auto e = next();
        if (!e) throw error("EOF while parsing a string");
        switch (*e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': append_utf8(out, unicode_escape()); break;
            default: throw error("invalid escape");
        }
    }
}

Value Reader::boolean(bool b) {
    Value v;
    v.type = Value::Type::boolean;
    v.boolean = b;
    return v;
}

unsigned Reader::hex4() {
    unsigned n = 0;
    for (int k = 0; k < 4; ++k) {
        auto c = next();
        if (!c) throw error("EOF while parsing a string");
        int d = (*c >= '0' && *c <= '9') ? *c - '0'
                : (*c >= 'a' && *c <= 'f') ? *c - 'a' + 10
                : (*c >= 'A' && *c <= 'F') ? *c - 'A' + 10
                                           : -1;
        if (d < 0) throw error("invalid escape");
        n = n * 16 + static_cast<unsigned>(d);
    }
    return n;
}
char32_t Reader::unicode_escape() {
    unsigned n = hex4();
    if (n >= 0xDC00 && n <= 0xDFFF) throw error("lone leading surrogate in hex escape");
    if (n < 0xD800 || n > 0xDBFF) return n;
    // The order of the two reads matters, and the end of the text also counts as a mismatch, since
    // an empty optional differs from both characters.
    if (next() != '\\' || next() != 'u') throw error("unexpected end of hex escape");
    unsigned low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) throw error("lone leading surrogate in hex escape");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((n - 0xD800) << 10) + (low - 0xDC00);
}
// The lead byte tells the length and each further byte carries six bits: 0x1F600 becomes F0 9F 98
// 80.
void Reader::append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Checks the JSON grammar character by character before any conversion, as strtoull and strtod
// accept forms that JSON forbids. The literal never includes the sign.
Value Reader::number(bool positive) {
    std::size_t start = i_;
    auto first = next();
    if (!first) throw error("EOF while parsing a value");
    if (*first == '0') {
        // A leading zero must stand alone: "0" and "0.5" pass, "012" does not.
        if (digit(peek())) throw peek_error("invalid number");
    } else if (*first < '1' || *first > '9') {
        throw error("invalid number");
    }
    while (digit(peek())) eat();
    bool is_float = false;
    if (peek() == '.') {
        // A fraction or an exponent makes the value floating even when it is whole, so "1.0" and
        // "1e3" are later refused by read_u32.
        is_float = true;
        eat();
        if (!digit(peek())) throw peek() ? peek_error("invalid number") : peek_error("EOF while parsing a value");
        while (digit(peek())) eat();
    }
    if (peek() == 'e' || peek() == 'E') {
        is_float = true;
        eat();
        if (peek() == '+' || peek() == '-') eat();
        auto d = next();
        if (!d) throw error("EOF while parsing a value");
        if (*d < '0' || *d > '9') throw error("invalid number");
        while (digit(peek())) eat();
    }
    // A copy, because the C conversion functions need a terminating null.
    std::string literal(s_.substr(start, i_ - start));
    Value v;
    if (!is_float) {
        errno = 0;
        unsigned long long u = std::strtoull(literal.c_str(), nullptr, 10);
        // An integer beyond 64 bits sets errno and falls through to the floating conversion, as
        // does a negative one below -2^63: 18446744073709551616 becomes a float rather than a
        // fault.
        if (errno == 0) {
            if (positive) {
                v.type = Value::Type::unsigned_int;
                v.u = u;
                return v;
            }
            // The magnitude may be one more than the largest int64, since -9223372036854775808 is
            // representable.
            if (u <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1ULL) {
                v.type = Value::Type::signed_int;
                // The negation is done in unsigned arithmetic, where it wraps: negating 2^63 as a
                // signed number would overflow.
                v.i = u == 0 ? 0 : static_cast<std::int64_t>(0 - u);
                return v;
            }
        }
    }
    double f = std::strtod(literal.c_str(), nullptr);
    // "1e400" ends here; a number too small for a double is not refused.
    if (std::isinf(f)) throw error("number out of range");
    v.type = Value::Type::floating;
    v.f = positive ? f : -f;
    return v;
}

// ---- The tag of an internally tagged record ---------------------------------------------------

std::size_t variant_from_value(const Value& tag, const std::vector<std::string_view>& names) {
    if (tag.type == Value::Type::string) {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == tag.text) return k;
        throw unknown_variant(tag.text, names);
    }
    if (tag.type == Value::Type::unsigned_int) {
        // A tag may also be the variant's position in `names`, so reordering that list changes
        // what numeric tags mean. The comparison is made in 64 bits, before the cast; with six
        // names, 5 is the last index accepted.
        if (tag.u < names.size()) return static_cast<std::size_t>(tag.u);
        throw invalid_value(tag, fmt::format("variant index 0 <= i < {}", names.size()));
    }
    throw invalid_type(tag, "variant identifier");
}

// In an object the tag may stand anywhere; in an array it must be the first element. `rest` keeps
// the form it came in, without the tag, so its reader must handle both forms.
Tagged split_tag(const Value& v, std::string_view tag_name, const std::vector<std::string_view>& names,
                 std::string_view enum_expected) {
    Tagged out;
    if (v.type == Value::Type::map) {
        std::optional<std::size_t> variant;
        out.rest.type = Value::Type::map;
        for (const auto& [key, value] : v.members) {
            if (key == tag_name) {
                // Only a repeated tag is caught here; other repeated keys pass into `rest`
                // unchanged.
                if (variant) throw duplicate_field(tag_name);
                variant = variant_from_value(value, names);
            } else {
                out.rest.members.push_back(Member{key, value});
            }
        }
        if (!variant) throw missing_field(tag_name);
        out.variant = *variant;
        return out;
    }
    if (v.type == Value::Type::seq) {
        if (v.items.empty()) throw missing_field(tag_name);
        out.variant = variant_from_value(v.items.front(), names);
        out.rest.type = Value::Type::seq;
        out.rest.items.assign(v.items.begin() + 1, v.items.end());
        return out;
    }
    throw invalid_type(v, enum_expected);
}

// ---- Typed members --------------------------------------------------------------------------

std::uint32_t read_u32(const Value& v) {
    if (v.type == Value::Type::unsigned_int) {
        // Compared before narrowing, so 4294967296 is a fault instead of becoming 0.
        if (v.u > std::numeric_limits<std::uint32_t>::max()) throw invalid_value(v, "u32");
        return static_cast<std::uint32_t>(v.u);
    }
    // "-0" reads as a signed zero, which fits.
    if (v.type == Value::Type::signed_int) {
        if (v.i == 0) return 0;
        // A negative integer has the right type but a wrong value, hence a different fault from
        // the one for a float or a string.
        throw invalid_value(v, "u32");
    }
    throw invalid_type(v, "u32");
}
std::optional<std::int64_t> read_optional_i64(const Value& v) {
    if (v.type == Value::Type::null) return std::nullopt;
    if (v.type == Value::Type::signed_int) return v.i;
    if (v.type == Value::Type::unsigned_int) {
        // Positive integers are held unsigned, so their upper half, from 2^63 on, does not fit.
        if (v.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw invalid_value(v, "i64");
        return static_cast<std::int64_t>(v.u);
    }
    throw invalid_type(v, "i64");
}
bool read_bool(const Value& v) {
    if (v.type != Value::Type::boolean) throw invalid_type(v, "a boolean");
    return v.boolean;
}
std::string read_string(const Value& v) {
    if (v.type != Value::Type::string) throw invalid_type(v, "a string");
    return v.text;
}
// Only null reads as no value; an empty string stays a present, empty one.
std::optional<std::string> read_optional_string(const Value& v) {
    if (v.type == Value::Type::null) return std::nullopt;
    return read_string(v);
}

// For a variant without content: extra array elements are a fault, but extra object members are
// ignored.
void read_unit(const Value& rest) {
    if (rest.type == Value::Type::seq && !rest.items.empty())
        throw invalid_length(rest.items.size(), elements_in_sequence(0));
}

}  // namespace halvo::common::strict_json
