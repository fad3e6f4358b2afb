#include "common/sidecar_protocol.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace halvo::common {

namespace {

// ---- A parsed JSON value that keeps member order and repeated keys -------------------------
// The command rules need both: a defined member given twice is a fault, and faults are reported
// for the first offending member in line order.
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

// A fault. `column` 0 means "no position": the fault was found in the members of a command once
// its JSON text had been read.
struct Fault {
    std::string description;
    std::size_t column = 0;
};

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

std::string expected_variants(const std::vector<std::string_view>& names) {
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k) out += ", ";
        out += fmt::format("`{}`", names[k]);
    }
    return out;
}
Fault unknown_variant(std::string_view given, const std::vector<std::string_view>& names) {
    return {fmt::format("unknown variant `{}`, expected {}", given, expected_variants(names))};
}

const std::vector<std::string_view> kCommandNames = {"start", "mask", "save", "stop", "stats", "quit"};
const std::vector<std::string_view> kSourceKinds = {"window", "monitor"};
const std::vector<std::string_view> kAudioKinds = {"process", "desktop", "none"};

// ---- Reading the JSON text -------------------------------------------------------------------
// A strict JSON reader over one line whose faults carry the byte column where reading stopped.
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

    Value any(int depth = 0) {
        auto c = peek_nonspace();
        if (!c) throw peek_error("EOF while parsing a value");
        switch (*c) {
            case 'n': eat(); ident("ull"); return Value{};
            case 't': eat(); ident("rue"); return boolean(true);
            case 'f': eat(); ident("alse"); return boolean(false);
            case '-': eat(); return number(false);
            case '"': {
                eat();
                Value v;
                v.type = Value::Type::string;
                v.text = string_body();
                return v;
            }
            case '[': {
                if (depth >= kJsonDepthLimit) throw peek_error("recursion limit exceeded");
                eat();
                Value v;
                v.type = Value::Type::seq;
                bool first = true;
                while (auto item = next_element(first, depth)) v.items.push_back(std::move(*item));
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

    // Positions on the next element of an open array; false at its closing bracket.
    std::optional<Value> next_element(bool& first, int depth) {
        if (!seq_has_next(first)) return std::nullopt;
        return any(depth + 1);
    }
    bool seq_has_next(bool& first) {
        auto c = peek_nonspace();
        if (!c) throw peek_error("EOF while parsing a list");
        if (*c == ']') return false;
        if (*c == ',' && !first) {
            eat();
            c = peek_nonspace();
        } else if (first) {
            first = false;
        } else {
            throw peek_error("expected `,` or `]`");
        }
        if (!c) throw peek_error("EOF while parsing a value");
        if (*c == ']') throw peek_error("trailing comma");
        return true;
    }
    // Positions on the next key of an open object (its opening quote eaten); false at the brace.
    bool next_key(bool& first) {
        auto c = peek_nonspace();
        if (!c) throw peek_error("EOF while parsing an object");
        if (*c == '}') return false;
        if (*c == ',' && !first) {
            eat();
            c = peek_nonspace();
        } else if (first) {
            first = false;
        } else {
            throw peek_error("expected `,` or `}`");
        }
        if (!c) throw peek_error("EOF while parsing a value");
        if (*c == '}') throw peek_error("trailing comma");
        if (*c != '"') throw peek_error("key must be a string");
        eat();
        return true;
    }
    void colon() {
        auto c = peek_nonspace();
        if (!c) throw peek_error("EOF while parsing an object");
        if (*c != ':') throw peek_error("expected `:`");
        eat();
    }
    // The end of an object; faults here only count when nothing failed before.
    std::optional<Fault> end_map() {
        auto c = peek_nonspace();
        if (!c) return peek_error("EOF while parsing an object");
        if (*c == '}') {
            eat();
            return std::nullopt;
        }
        if (*c == ',') return peek_error("trailing comma");
        return peek_error("trailing characters");
    }
    std::optional<Fault> end_seq() {
        auto c = peek_nonspace();
        if (!c) return peek_error("EOF while parsing a list");
        if (*c == ']') {
            eat();
            return std::nullopt;
        }
        if (*c == ',') {
            eat();
            auto d = peek_nonspace();
            if (d && *d == ']') return peek_error("trailing comma");
        }
        return peek_error("trailing characters");
    }

    void ident(std::string_view rest) {
        for (char expected : rest) {
            auto c = next();
            if (!c) throw error("EOF while parsing a value");
            if (*c != expected) throw error("expected ident");
        }
    }

    std::string string_body() {
        std::string out;
        for (;;) {
            auto c = next();
            if (!c) throw error("EOF while parsing a string");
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

private:
    static Value boolean(bool b) {
        Value v;
        v.type = Value::Type::boolean;
        v.boolean = b;
        return v;
    }

    unsigned hex4() {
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
    char32_t unicode_escape() {
        unsigned n = hex4();
        if (n >= 0xDC00 && n <= 0xDFFF) throw error("lone leading surrogate in hex escape");
        if (n < 0xD800 || n > 0xDBFF) return n;
        if (next() != '\\' || next() != 'u') throw error("unexpected end of hex escape");
        unsigned low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) throw error("lone leading surrogate in hex escape");
        return 0x10000 + ((n - 0xD800) << 10) + (low - 0xDC00);
    }
    static void append_utf8(std::string& out, char32_t c) {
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
    static bool digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }

    // A number whose sign (if any) was eaten. Integers that fit 64 bits stay integers; others
    // become floating values, as do numbers with a fraction or an exponent.
    Value number(bool positive) {
        std::size_t start = i_;
        auto first = next();
        if (!first) throw error("EOF while parsing a value");
        if (*first == '0') {
            if (digit(peek())) throw peek_error("invalid number");
        } else if (*first < '1' || *first > '9') {
            throw error("invalid number");
        }
        while (digit(peek())) eat();
        bool is_float = false;
        if (peek() == '.') {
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
        std::string literal(s_.substr(start, i_ - start));
        Value v;
        if (!is_float) {
            errno = 0;
            unsigned long long u = std::strtoull(literal.c_str(), nullptr, 10);
            if (errno == 0) {
                if (positive) {
                    v.type = Value::Type::unsigned_int;
                    v.u = u;
                    return v;
                }
                if (u <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1ULL) {
                    v.type = Value::Type::signed_int;
                    v.i = u == 0 ? 0 : static_cast<std::int64_t>(0 - u);
                    return v;
                }
            }
        }
        double f = std::strtod(literal.c_str(), nullptr);
        if (std::isinf(f)) throw error("number out of range");
        v.type = Value::Type::floating;
        v.f = positive ? f : -f;
        return v;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// ---- The tag of an internally tagged record ---------------------------------------------------

// The variant index named by a tag read from a value ("kind" may also be given as an index).
std::size_t variant_from_value(const Value& tag, const std::vector<std::string_view>& names) {
    if (tag.type == Value::Type::string) {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == tag.text) return k;
        throw unknown_variant(tag.text, names);
    }
    if (tag.type == Value::Type::unsigned_int) {
        if (tag.u < names.size()) return static_cast<std::size_t>(tag.u);
        throw invalid_value(tag, fmt::format("variant index 0 <= i < {}", names.size()));
    }
    throw invalid_type(tag, "variant identifier");
}

// Splits a map or a sequence into its tag and the rest.
struct Tagged {
    std::size_t variant = 0;
    Value rest;  // map without the tag member, or sequence without its first element
};

Tagged split_tag(const Value& v, std::string_view tag_name, const std::vector<std::string_view>& names,
                 std::string_view enum_expected) {
    Tagged out;
    if (v.type == Value::Type::map) {
        std::optional<std::size_t> variant;
        out.rest.type = Value::Type::map;
        for (const auto& [key, value] : v.members) {
            if (key == tag_name) {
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
        if (v.u > std::numeric_limits<std::uint32_t>::max()) throw invalid_value(v, "u32");
        return static_cast<std::uint32_t>(v.u);
    }
    // "-0" reads as a signed zero, which fits.
    if (v.type == Value::Type::signed_int) {
        if (v.i == 0) return 0;
        throw invalid_value(v, "u32");
    }
    throw invalid_type(v, "u32");
}
std::optional<std::int64_t> read_optional_i64(const Value& v) {
    if (v.type == Value::Type::null) return std::nullopt;
    if (v.type == Value::Type::signed_int) return v.i;
    if (v.type == Value::Type::unsigned_int) {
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
std::optional<std::string> read_optional_string(const Value& v) {
    if (v.type == Value::Type::null) return std::nullopt;
    return read_string(v);
}

// A record read from either form: members by key from a map, or by position from a sequence.
// `fields` lists the keys in their declared order; `defaulted` is how many trailing members a
// sequence may leave out. `read(k, value)` stores member k.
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

CaptureSource read_source(const Value& v) {
    Tagged t = split_tag(v, "kind", kSourceKinds, "internally tagged enum Source");
    if (t.variant == 0) {
        WindowSource w;
        read_record(t.rest, {"window"}, 1, "struct variant Source::Window with 1 element", {false},
                    [&](std::size_t, const Value& m) { w.window = read_string(m); });
        return w;
    }
    MonitorSource m;
    read_record(t.rest, {"monitor", "method", "window"}, 3, "struct variant Source::Monitor with 3 elements",
                {false, true, true}, [&](std::size_t k, const Value& x) {
                    if (k == 0) m.monitor = read_string(x);
                    else if (k == 1) m.method = read_optional_i64(x);
                    else m.window = read_optional_string(x);
                });
    return m;
}

// Variants without members ignore any members of the object form, but a sequence form may not
// carry elements.
void read_unit(const Value& rest) {
    if (rest.type == Value::Type::seq && !rest.items.empty())
        throw invalid_length(rest.items.size(), elements_in_sequence(0));
}

AudioChoice read_audio(const Value& v) {
    Tagged t = split_tag(v, "kind", kAudioKinds, "internally tagged enum Audio");
    if (t.variant == 0) {
        ProcessAudio p;
        read_record(t.rest, {"window"}, 1, "struct variant Audio::Process with 1 element", {false},
                    [&](std::size_t, const Value& m) { p.window = read_string(m); });
        return p;
    }
    read_unit(t.rest);
    if (t.variant == 1) return DesktopAudio{};
    return NoAudio{};
}

StartCommand read_start(const Value& rest) {
    StartCommand s;
    static const std::vector<std::string_view> fields = {
        "mode", "path", "replayDir", "source", "baseWidth", "baseHeight", "width",
        "height", "fps", "bitrate", "audio", "replaySeconds", "replayMaxMb", "encoder"};
    static const std::vector<bool> optional = {false, false, true,  false, false, false, false,
                                               false, false, false, false, true,  true,  true};
    read_record(rest, fields, 11, "struct Start with 14 elements", optional, [&](std::size_t k, const Value& m) {
        switch (k) {
            case 0: s.mode = read_string(m); break;
            case 1: s.path = read_string(m); break;
            case 2: s.replay_dir = read_optional_string(m); break;
            case 3: s.source = read_source(m); break;
            case 4: s.base_width = read_u32(m); break;
            case 5: s.base_height = read_u32(m); break;
            case 6: s.width = read_u32(m); break;
            case 7: s.height = read_u32(m); break;
            case 8: s.fps = read_u32(m); break;
            case 9: s.bitrate = read_u32(m); break;
            case 10: s.audio = read_audio(m); break;
            case 11: s.replay_seconds = read_u32(m); break;
            case 12: s.replay_max_mb = read_u32(m); break;
            case 13: s.encoder = read_optional_string(m); break;
        }
    });
    return s;
}

// Reads the command's tag straight from the text: its faults carry a position.
std::size_t read_command_tag(Reader& r) {
    auto c = r.peek_nonspace();
    if (!c) throw r.peek_error("EOF while parsing a value");
    Value found;
    switch (*c) {
        case '"': {
            r.eat();
            std::string name = r.string_body();
            for (std::size_t k = 0; k < kCommandNames.size(); ++k)
                if (kCommandNames[k] == name) return k;
            Fault f = unknown_variant(name, kCommandNames);
            f.column = r.index();
            throw f;
        }
        case '[': found.type = Value::Type::seq; break;
        case '{': found.type = Value::Type::map; break;
        default:
            if (*c == 'n' || *c == 't' || *c == 'f' || *c == '-' || (*c >= '0' && *c <= '9')) found = r.any();
            else throw r.peek_error("expected value");
    }
    Fault f = invalid_type(found, "variant identifier");
    f.column = r.index();
    throw f;
}

struct TopLevel {
    std::size_t variant = 0;
    Value rest;
};

// The first pass over the line: the whole JSON text is read, the command tag found and checked.
TopLevel read_top_level(Reader& r) {
    auto c = r.peek_nonspace();
    if (!c) throw r.peek_error("EOF while parsing a value");
    TopLevel top;
    if (*c == '{' || *c == '[') {
        const bool is_map = *c == '{';
        r.eat();
        std::optional<Fault> failure;
        try {
            bool first = true;
            if (is_map) {
                std::optional<std::size_t> tag;
                top.rest.type = Value::Type::map;
                while (r.next_key(first)) {
                    std::string key = r.string_body();
                    if (key == "cmd") {
                        if (tag) throw duplicate_field("cmd");
                        r.colon();
                        tag = read_command_tag(r);
                    } else {
                        r.colon();
                        top.rest.members.push_back(Member{std::move(key), r.any(1)});
                    }
                }
                if (!tag) throw missing_field("cmd");
                top.variant = *tag;
            } else {
                if (!r.seq_has_next(first)) throw missing_field("cmd");
                top.variant = read_command_tag(r);
                top.rest.type = Value::Type::seq;
                while (auto item = r.next_element(first, 0)) top.rest.items.push_back(std::move(*item));
            }
        } catch (Fault& f) {
            failure = std::move(f);
        }
        // The closing bracket is looked for even after a fault, as that fault's position is
        // where reading stopped.
        std::optional<Fault> end = is_map ? r.end_map() : r.end_seq();
        if (failure) {
            if (failure->column == 0) failure->column = r.index();
            throw *failure;
        }
        if (end) throw *end;
        return top;
    }
    Value found;
    if (*c == 'n' || *c == 't' || *c == 'f' || *c == '-' || *c == '"' || (*c >= '0' && *c <= '9')) found = r.any();
    else throw r.peek_error("expected value");
    Fault f = invalid_type(found, "internally tagged enum Command");
    f.column = r.index();
    throw f;
}

Command read_members(const TopLevel& top) {
    switch (top.variant) {
        case 0: return read_start(top.rest);
        case 1: {
            MaskCommand m;
            read_record(top.rest, {"hidden"}, 1, "struct variant Command::Mask with 1 element", {false},
                        [&](std::size_t, const Value& v) { m.hidden = read_bool(v); });
            return m;
        }
        case 2: read_unit(top.rest); return SaveCommand{};
        case 3: read_unit(top.rest); return StopCommand{};
        case 4: read_unit(top.rest); return StatsCommand{};
        default: read_unit(top.rest); return QuitCommand{};
    }
}

// Decodes one UTF-8 character; false on a malformed sequence.
bool next_char(std::string_view s, std::size_t& i, char32_t& c) {
    auto b = static_cast<unsigned char>(s[i]);
    int n = 0;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    }
    if ((b & 0xE0) == 0xC0) n = 1, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 2, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 3, c = b & 0x07;
    else return false;
    if (i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
        auto x = static_cast<unsigned char>(s[i + k]);
        if ((x & 0xC0) != 0x80) return false;
        c = (c << 6) | (x & 0x3F);
    }
    i += n + 1;
    return true;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

json source_json(const CaptureSource& source) {
    if (auto* w = std::get_if<WindowSource>(&source)) return json{{"kind", "window"}, {"window", w->window}};
    const auto& m = std::get<MonitorSource>(source);
    json out{{"kind", "monitor"}, {"monitor", m.monitor}};
    if (m.method) out["method"] = *m.method;
    if (m.window) out["window"] = *m.window;
    return out;
}

json audio_json(const AudioChoice& audio) {
    if (auto* p = std::get_if<ProcessAudio>(&audio)) return json{{"kind", "process"}, {"window", p->window}};
    if (std::holds_alternative<DesktopAudio>(audio)) return json{{"kind", "desktop"}};
    return json{{"kind", "none"}};
}

}  // namespace

bool is_blank_command_line(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        char32_t c = 0;
        if (!next_char(line, i, c) || !is_unicode_space(c)) return false;
    }
    return true;
}

CommandReading read_command(std::string_view line) {
    Reader r(line);
    TopLevel top;
    try {
        top = read_top_level(r);
    } catch (const Fault& f) {
        return fmt::format("{} at line 1 column {}", f.description, f.column);
    }
    Command command;
    try {
        command = read_members(top);
    } catch (const Fault& f) {
        return f.description;
    }
    if (r.peek_nonspace()) return fmt::format("trailing characters at line 1 column {}", r.index() + 1);
    return command;
}

std::string write_command(const Command& command) {
    json out;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, StartCommand>) {
                out = json{{"cmd", "start"},        {"mode", c.mode},           {"path", c.path},
                           {"source", source_json(c.source)}, {"baseWidth", c.base_width},
                           {"baseHeight", c.base_height},     {"width", c.width},
                           {"height", c.height},    {"fps", c.fps},             {"bitrate", c.bitrate},
                           {"audio", audio_json(c.audio)},    {"replaySeconds", c.replay_seconds},
                           {"replayMaxMb", c.replay_max_mb}};
                out["replayDir"] = c.replay_dir ? json(*c.replay_dir) : json(nullptr);
                if (c.encoder) out["encoder"] = *c.encoder;
            } else if constexpr (std::is_same_v<T, MaskCommand>) {
                out = json{{"cmd", "mask"}, {"hidden", c.hidden}};
            } else if constexpr (std::is_same_v<T, SaveCommand>) {
                out = json{{"cmd", "save"}};
            } else if constexpr (std::is_same_v<T, StopCommand>) {
                out = json{{"cmd", "stop"}};
            } else if constexpr (std::is_same_v<T, StatsCommand>) {
                out = json{{"cmd", "stats"}};
            } else {
                out = json{{"cmd", "quit"}};
            }
        },
        command);
    return dump_json(out);
}

json ready_event(const std::string& version, const std::vector<std::string>& modules,
                 const std::vector<std::string>& encoders) {
    return json{{"event", "ready"}, {"version", version}, {"modules", modules}, {"encoders", encoders}};
}
json error_event(std::string_view message) { return json{{"event", "error"}, {"message", std::string(message)}}; }
json started_event(const std::string& mode, const std::string& encoder, const std::string& source,
                   const std::string& path) {
    return json{{"event", "started"}, {"mode", mode}, {"encoder", encoder}, {"source", source}, {"path", path}};
}
json source_event(const std::string& source, const std::string& reason) {
    return json{{"event", "source"}, {"source", source}, {"reason", reason}};
}
json black_event(const std::string& message) { return json{{"event", "black"}, {"message", message}}; }
json stats_event(const SidecarStats& s) {
    // Floating members stay floating on the wire (30.0, not 30); nlohmann writes non-finite as null.
    return json{{"event", "stats"},
                {"seconds", s.seconds},
                {"fps", s.fps},
                {"rendered", s.rendered},
                {"lagged", s.lagged},
                {"encoded", s.encoded},
                {"dropped", s.dropped},
                {"source", s.source},
                {"examined", s.examined},
                {"darkSeconds", s.dark_seconds},
                {"brightness", s.brightness}};
}
json saved_event(const std::string& path) { return json{{"event", "saved"}, {"path", path}}; }
json finished_event(const std::string& mode, const std::optional<std::string>& path, std::int64_t code,
                    const std::optional<std::string>& error, const json& stats, const std::string& encoder) {
    json out{{"event", "finished"}, {"mode", mode}, {"code", code}, {"stats", stats}, {"encoder", encoder}};
    out["path"] = path ? json(*path) : json(nullptr);
    out["error"] = error ? json(*error) : json(nullptr);
    return out;
}
json bye_event() { return json{{"event", "bye"}}; }

std::string write_event(const json& event) { return dump_json(event); }

}  // namespace halvo::common
