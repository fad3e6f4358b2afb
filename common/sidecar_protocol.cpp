/*
 * Translates between a line protocol in JSON and C++ types, for commands in both directions and
 * for events outwards. read_command works in two passes: read_top_level goes through the text,
 * finds the command's tag and keeps everything else raw in a TopLevel, then read_members turns
 * that into the chosen command's struct. Faults travel as Fault exceptions and end as messages in
 * read_command, with a column from the first pass and without one from the second. write_command
 * goes the other way and checks nothing, while the event functions build json values that
 * write_event turns into text.
 */
#include "common/sidecar_protocol.hpp"

#include <fmt/format.h>

#include "common/strict_json.hpp"

namespace halvo::common {

namespace {

// The command rules read a line with the strict reader: a member given twice is a fault, and
// faults are reported for the first offending member in line order.
using namespace strict_json;

// The order matters: read_command_tag returns a position in this list and read_members switches on
// it, so a name inserted in the middle shifts the cases there.
const std::vector<std::string_view> kCommandNames = {"start", "mask", "save", "stop", "stats", "quit"};
// read_source and read_audio compare t.variant with positions in these two lists in the same way.
const std::vector<std::string_view> kSourceKinds = {"window", "monitor"};
const std::vector<std::string_view> kAudioKinds = {"process", "desktop", "none"};

// split_tag parts the kind from the other members, and read_record calls back with a member's
// position in the name list it was given. For {"kind":"window","window":"x"} the variant is 0 and
// the remaining window member fills w.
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
                    // k follows the name list above: 0 is monitor, 1 method, 2 window, and the
                    // flags mark the last two as optional.
                    if (k == 0) m.monitor = read_string(x);
                    else if (k == 1) m.method = read_optional_i64(x);
                    else m.window = read_optional_string(x);
                });
    return m;
}

AudioChoice read_audio(const Value& v) {
    Tagged t = split_tag(v, "kind", kAudioKinds, "internally tagged enum Audio");
    if (t.variant == 0) {
        ProcessAudio p;
        read_record(t.rest, {"window"}, 1, "struct variant Audio::Process with 1 element", {false},
                    [&](std::size_t, const Value& m) { p.window = read_string(m); });
        return p;
    }
    // Neither remaining kind has members, so one check of the rest serves both before they are
    // told apart.
    read_unit(t.rest);
    if (t.variant == 1) return DesktopAudio{};
    return NoAudio{};
}

// The name list, the optional flags and the switch share one numbering: entry 3 is source, is not
// optional and is handled by case 3. A member added to one must go to the same place in the
// others. source and audio are nested values with readers of their own.
StartCommand read_start(const Value& rest) {
    StartCommand s;
    // Both lists are static, so they are built at the first start command and reused afterwards.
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
    // From here on anything but a known name ends in a throw; found only serves to describe the
    // wrong value in the message.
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
        // An opening bracket is noted by its type and not eaten, so the reported column lies
        // before its contents; plain values below are read whole first.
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

// What the first pass hands to the second: variant is an index into kCommandNames, and rest holds
// the other members or elements, as a map or a sequence depending on the form of the line.
struct TopLevel {
    std::size_t variant = 0;
    Value rest;
};

// The first pass over the line: the whole JSON text is read, the command tag found and checked.
TopLevel read_top_level(Reader& r) {
    auto c = r.peek_nonspace();
    if (!c) throw r.peek_error("EOF while parsing a value");
    TopLevel top;
    // Two forms are accepted. {"cmd":"mask","hidden":true} gives variant 1 with the member hidden
    // in rest, and ["mask",true] gives variant 1 with the single element true.
    if (*c == '{' || *c == '[') {
        const bool is_map = *c == '{';
        r.eat();
        // A fault is set aside here instead of leaving at once, because the closing bracket has to
        // be tried first.
        std::optional<Fault> failure;
        try {
            bool first = true;
            if (is_map) {
                std::optional<std::size_t> tag;
                top.rest.type = Value::Type::map;
                while (r.next_key(first)) {
                    std::string key = r.string_body();
                    if (key == "cmd") {
                        // Tested before the value is read, so a second cmd is refused whatever it
                        // holds.
                        if (tag) throw duplicate_field("cmd");
                        r.colon();
                        tag = read_command_tag(r);
                    } else {
                        r.colon();
                        // Other members are stored in line order, repeats included; this pass does
                        // not judge them.
                        top.rest.members.push_back(Member{std::move(key), r.any(1)});
                    }
                }
                // The tag may stand anywhere in the object, so its absence is known only at the
                // end. Lines from write_command need this freedom: their keys come out sorted,
                // with audio before cmd.
                if (!tag) throw missing_field("cmd");
                top.variant = *tag;
            } else {
                if (!r.seq_has_next(first)) throw missing_field("cmd");
                // In the array form the tag has to be the first element.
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
        // The earlier fault wins over one from the closing bracket. Column 0 marks a fault without
        // a position, which gets the place where reading stopped; a column set by read_command_tag
        // is kept.
        if (failure) {
            if (failure->column == 0) failure->column = r.index();
            throw *failure;
        }
        if (end) throw *end;
        return top;
    }
    // The line holds neither an object nor an array: a plain value is read and refused by its
    // type, and any other character cannot begin a JSON value.
    Value found;
    if (*c == 'n' || *c == 't' || *c == 'f' || *c == '-' || *c == '"' || (*c >= '0' && *c <= '9')) found = r.any();
    else throw r.peek_error("expected value");
    Fault f = invalid_type(found, "internally tagged enum Command");
    f.column = r.index();
    throw f;
}

// variant comes from read_command_tag and so is a valid index into kCommandNames. default stands
// for quit, index 5; a further command needs a case of its own or it would be read as quit.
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
    // i must be below s.size(). On success i moves past the character; on failure it stays and c
    // may hold a partial value. For E2 80 83, n is 2 and c goes from 2 to 0x80 to 0x2003, after
    // which i moves by 3.
    auto b = static_cast<unsigned char>(s[i]);
    int n = 0;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    }
    // The high bits of the first byte tell how many continuation bytes follow, and its low bits
    // begin the value.
    if ((b & 0xE0) == 0xC0) n = 1, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 2, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 3, c = b & 0x07;
    else return false;
    // The last continuation byte sits at i + n and must lie inside the text: with two bytes left
    // of a three-byte character, 0 + 2 >= 2 fails.
    if (i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
        auto x = static_cast<unsigned char>(s[i + k]);
        // Continuation bytes have the form 10xxxxxx and contribute six bits each.
        if ((x & 0xC0) != 0x80) return false;
        c = (c << 6) | (x & 0x3F);
    }
    i += n + 1;
    return true;
}

// Covers Unicode's white space, which is wider than the four blanks JSON allows. The zero-width
// space U+200B is not part of it, hence the end at U+200A.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

json source_json(const CaptureSource& source) {
    if (auto* w = std::get_if<WindowSource>(&source)) return json{{"kind", "window"}, {"window", w->window}};
    const auto& m = std::get<MonitorSource>(source);
    json out{{"kind", "monitor"}, {"monitor", m.monitor}};
    // Members without a value are left out instead of being written as null.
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

// An empty line counts as blank. A malformed UTF-8 sequence counts as content, so a line holding
// one is not blank.
bool is_blank_command_line(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        char32_t c = 0;
        if (!next_char(line, i, c) || !is_unicode_space(c)) return false;
    }
    return true;
}

// Gives either the command or the text of a fault. The order of the checks decides what is
// reported when a line has several faults: syntax and tag first, then the members, then text after
// the value. A wrong member is therefore reported even when stray characters follow.
CommandReading read_command(std::string_view line) {
    Reader r(line);
    TopLevel top;
    try {
        top = read_top_level(r);
    } catch (const Fault& f) {
        // The line number is fixed because a command is a single line.
        return fmt::format("{} at line 1 column {}", f.description, f.column);
    }
    Command command;
    try {
        command = read_members(top);
    } catch (const Fault& f) {
        return f.description;
    }
    // read_members works on top alone, so the reader still stands where the first pass left it,
    // after the closing bracket.
    if (r.peek_nonspace()) return fmt::format("trailing characters at line 1 column {}", r.index() + 1);
    return command;
}

// json sorts its keys, so the members come out alphabetically whatever their order here; a mask
// command gives {"cmd":"mask","hidden":true}. A type added to Command without a branch of its own
// would fall into the last else and be written as quit.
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
                // An absent replay_dir is written as null, whereas an absent encoder leaves no
                // member at all.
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

// Like the other event functions, returns a json value and leaves the text to write_event. The
// lists become arrays, [] when empty.
json ready_event(const std::string& version, const std::vector<std::string>& modules,
                 const std::vector<std::string>& encoders) {
    return json{{"event", "ready"}, {"version", version}, {"modules", modules}, {"encoders", encoders}};
}
json error_event(std::string_view message) { return json{{"event", "error"}, {"message", std::string(message)}}; }
// Keeps the event name error; the added save member is what tells it from a general error.
json save_error_event(std::string_view message, std::uint64_t save) {
    json out = error_event(message);
    out["save"] = save;
    return out;
}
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
                {"brightness", s.brightness},
                {"replay", s.replay}};
}
// error is present in both cases, as null when there is none, so a reader can count on the key.
json replay_event(const ReplayRestart& r) {
    return json{{"event", "replay"},
                {"code", r.code},
                {"error", r.error ? json(*r.error) : json(nullptr)},
                {"running", r.running},
                {"from", r.from}};
}
// Without file the event carries just the path; with it, save, end and repeats are added together.
json saved_event(const std::string& path, const std::optional<SavedFile>& file) {
    json out{{"event", "saved"}, {"path", path}};
    if (!file) return out;
    out["save"] = file->save;
    out["end"] = file->end;
    // A default json is null, so starting from an explicit array makes a file without repeats give
    // [].
    json repeats = json::array();
    // Each pair becomes a two-element array, so two repeats give the form [[a,b],[c,d]].
    for (const auto& [from, to] : file->repeats) repeats.push_back(json::array({from, to}));
    out["repeats"] = std::move(repeats);
    return out;
}
// path and error are written as null when absent. stats is embedded just as the caller built it,
// whatever its shape.
json finished_event(const std::string& mode, const std::optional<std::string>& path, std::int64_t code,
                    const std::optional<std::string>& error, const json& stats, const std::string& encoder) {
    json out{{"event", "finished"}, {"mode", mode}, {"code", code}, {"stats", stats}, {"encoder", encoder}};
    out["path"] = path ? json(*path) : json(nullptr);
    out["error"] = error ? json(*error) : json(nullptr);
    return out;
}
json bye_event() { return json{{"event", "bye"}}; }

// Line breaks inside strings are escaped and the dump is compact, so an event stays on one line;
// no line end is added.
std::string write_event(const json& event) { return dump_json(event); }

}  // namespace halvo::common
