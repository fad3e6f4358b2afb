/*
 * Routes a page's request by name to a handler or a service. Dispatcher::invoke looks the name up
 * in the static command table first; a table command has its JSON body checked by
 * read_command_args, which yields either a CommandArgs or a refusal text, and its handler's
 * outcome then settles the request's responder. A name outside the table goes to a registered
 * service with its request untouched. Registration keeps the two sets of names apart, and has to
 * be finished before requests arrive, since tasks hold pointers into the handler map.
 */
#include "core/dispatcher.hpp"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>

namespace halvo::core {

using common::json;

// The table is built on the first call and then lives until the process ends, so references and
// pointers into it stay valid, including those carried into tasks. A command's argument order here
// is also the order in which its arguments are checked, and so decides which refusal a page gets
// when several are wrong.
const std::vector<CommandSpec>& command_table() {
    using enum ArgType;
    static const std::vector<CommandSpec> table = {
        {"live_game", Runs::Task, {}},
        {"live_skills", Runs::Task, {}},
        {"halvo_get", Runs::Task, {{"path", Text}, {"query", TextPairs}, {"lang", Text}}},
        {"log_event", Runs::InCall, {{"level", Text}, {"message", Text}}},
        {"app_paths", Runs::InCall, {}},
        {"open_logs", Runs::InCall, {}},
        {"copy_text", Runs::InCall, {{"text", Text}}},
        {"set_spells", Runs::Task, {{"spell1", I64}, {"spell2", I64}}},
        {"diagnostic", Runs::Task, {{"lang", Text}}},
        {"game_lineup", Runs::Task, {}},
        {"client_state", Runs::InCall, {}},
        {"champ_select", Runs::Task, {}},
        {"champion_summary", Runs::Task, {}},
        {"import_runes", Runs::Task, {{"page", Record}}},
        {"hud_settings", Runs::InCall, {}},
        {"set_tray_lang", Runs::InCall, {{"lang", Text}}},
        {"tray_shown", Runs::InCall, {}},
        {"set_open_with_league", Runs::InCall, {{"value", Bool}}},
        {"overlay_preview", Runs::InCall, {{"seconds", U64}, {"context", Text}}},
        {"set_overlay_hotkey", Runs::InCall, {{"vk", I32}}},
        {"set_overlay_hot_rects", Runs::InCall, {{"rects", RectList}, {"watch", RectList}, {"drawn", RectList}}},
        {"set_overlay_enabled", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_screen_check", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_tab_toggles", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_playing", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_tab_open", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_sheet", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_edit", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_panel", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_grab", Runs::InCall, {{"value", Bool}}},
        {"set_overlay_in_captures", Runs::InCall, {{"value", Bool}}},
        {"overlay_state", Runs::InCall, {}},
        {"sheet_state", Runs::InCall, {}},
        {"record_settings", Runs::InCall, {{"settings", Record}}},
        {"record_status", Runs::InCall, {}},
        {"record_toggle", Runs::InCall, {}},
        {"record_library", Runs::InCall, {}},
        {"record_delete", Runs::InCall, {{"id", Text}}},
        {"record_favorite", Runs::InCall, {{"id", Text}, {"value", Bool}}},
        {"record_reveal", Runs::InCall, {{"id", OptionalText}}},
        {"record_pick_folder", Runs::Task, {}},
    };
    return table;
}

// Linear scan with an exact, case-sensitive match; nullptr means the name is not in the table,
// which invoke takes as the cue to look among the services.
const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : command_table()) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

namespace {

std::string invalid_type(const json& v, std::string_view expected) { return common::invalid_type_reason(v, expected); }
std::string invalid_value(const json& v, std::string_view expected) { return common::invalid_value_reason(v, expected); }

// Integer conversion with range check; returns the reason on failure.
template <class T>
std::optional<std::string> check_integer(const json& v, std::string_view expected) {
    // The unsigned test has to come first, because is_number_integer is also true for unsigned
    // values, and reading a huge one as int64 would wrap to a negative. With T = int32, 2147483647
    // passes and 2147483648 is refused as an invalid value, not an invalid type.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return invalid_value(v, expected);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        // Comparing with T's minimum after a cast to int64 only makes sense for signed types; for
        // an unsigned T the sign alone decides, so -1 is refused for u64.
        if constexpr (std::is_unsigned_v<T>) {
            if (n < 0) return invalid_value(v, expected);
        } else {
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                return invalid_value(v, expected);
        }
        return std::nullopt;
    }
    // Reached by everything that is not an integer, floats included: 1.0 is refused for its type
    // even though its value is whole.
    return invalid_type(v, expected);
}

// Returns nullopt when the value fits the type, otherwise the reason that read_command_args puts
// at the end of its refusal. Nothing is converted here: the JSON value is stored as it came, and
// the CommandArgs getters convert it later.
std::optional<std::string> check_value(ArgType type, const json& v) {
    switch (type) {
        case ArgType::Text:
            if (!v.is_string()) return invalid_type(v, "a string");
            return std::nullopt;
        case ArgType::OptionalText:
            if (!v.is_string() && !v.is_null()) return invalid_type(v, "a string");
            return std::nullopt;
        case ArgType::Bool:
            if (!v.is_boolean()) return invalid_type(v, "a boolean");
            return std::nullopt;
        case ArgType::I32: return check_integer<std::int32_t>(v, "i32");
        case ArgType::I64: return check_integer<std::int64_t>(v, "i64");
        case ArgType::U64: return check_integer<std::uint64_t>(v, "u64");
        case ArgType::TextPairs:
            if (!v.is_array()) return invalid_type(v, "a sequence");
            // An empty list passes. Each entry must itself be an array of exactly two strings, so
            // [["page", "2"]] is accepted while [["page", 2]] is refused because of the number.
            // The first bad entry ends the check.
            for (const auto& pair : v) {
                if (!pair.is_array()) return invalid_type(pair, "a tuple of size 2");
                if (pair.size() != 2) return fmt::format("invalid length {}, expected a tuple of size 2", pair.size());
                for (const auto& item : pair) {
                    if (!item.is_string()) return invalid_type(item, "a string");
                }
            }
            return std::nullopt;
        case ArgType::RectList:
            if (!v.is_array()) return invalid_type(v, "a sequence");
            for (const auto& rect : v) {
                if (!rect.is_array()) return invalid_type(rect, "an array of length 4");
                if (rect.size() != 4) return fmt::format("invalid length {}, expected an array of length 4", rect.size());
                // All four numbers must fit in 32 bits; [0, 0, 100] already fails on its length,
                // before any number is looked at.
                for (const auto& n : rect) {
                    if (auto reason = check_integer<std::int32_t>(n, "i32")) return reason;
                }
            }
            return std::nullopt;
        case ArgType::Record: return std::nullopt;  // the command's own reader decides
    }
    return std::nullopt;
}

// Splits a JSON object's text into its top-level members' raw value texts. The text is known to
// parse; this only finds where each member's value starts and ends.
std::map<std::string, std::string, std::less<>> raw_members(std::string_view text) {
    std::map<std::string, std::string, std::less<>> out;
    std::size_t i = 0;
    auto skip_ws = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    // Leaves i just after the closing quote. A backslash skips two characters, so an escaped quote
    // does not end the string.
    auto skip_string = [&] {
        ++i;  // opening quote
        while (i < text.size() && text[i] != '"') i += (text[i] == '\\') ? 2 : 1;
        ++i;
    };
    skip_ws();
    if (i >= text.size() || text[i] != '{') return out;
    ++i;
    for (;;) {
        skip_ws();
        if (i >= text.size() || text[i] != '"') return out;
        const std::size_t key_start = i;
        skip_string();
        // The key is parsed as JSON rather than cut out between its quotes, so a key written with
        // escapes still matches the plain name in the command table.
        const auto key = common::parse_json(text.substr(key_start, i - key_start));
        skip_ws();
        ++i;  // ':'
        skip_ws();
        const std::size_t value_start = i;
        // Depth counts the brackets open inside this value, so only a comma or closing bracket at
        // depth 0 ends it. In {"page": {"a": [1, 2]}, "b": 3} the comma between 1 and 2 is met at
        // depth 2 and passed over, and the one after the inner brace, at depth 0, ends the text
        // {"a": [1, 2]}.
        int depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            // Strings are skipped whole, otherwise a brace or comma inside one would upset the
            // depth or cut the value short.
            if (c == '"') {
                skip_string();
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') {
                // This bracket closes the outer object, not the value. It is left unread, so the
                // test for a comma below fails and the function returns.
                if (depth == 0) break;
                --depth;
            }
            if (c == ',' && depth == 0) break;
            ++i;
        }
        std::size_t value_end = i;
        while (value_end > value_start && (text[value_end - 1] == ' ' || text[value_end - 1] == '\t' ||
                                           text[value_end - 1] == '\n' || text[value_end - 1] == '\r'))
            --value_end;
        // A repeated key overwrites the earlier text, so the last one wins.
        if (key && key->is_string()) out[key->get<std::string>()] = std::string(text.substr(value_start, value_end - value_start));
        if (i >= text.size() || text[i] != ',') return out;
        ++i;
    }
}

}  // namespace

std::variant<CommandArgs, std::string> read_command_args(const CommandSpec& spec, std::string_view body,
                                                         const RecordReader& reader) {
    // An empty body counts as {}, so a command without arguments can be called with no body at
    // all. Other JSON than an object, such as [] or null, is refused.
    const auto parsed = common::parse_json(body.empty() ? std::string_view("{}") : body);
    if (!parsed || !parsed->is_object()) {
        return fmt::format("invalid args for command `{}`: the arguments must be a JSON object", spec.name);
    }
    CommandArgs args;
    const bool any_record = std::any_of(spec.args.begin(), spec.args.end(),
                                        [](const ArgSpec& a) { return a.type == ArgType::Record; });
    // raw_members does not validate, so it may only run once the body has parsed as an object. The
    // raw texts cover every member of the body, not just the Record ones, and stay empty for
    // commands without a Record argument.
    if (any_record) args.raw_texts = raw_members(body);
    // The loop follows the table, not the body: keys the command does not declare are ignored, and
    // the first missing or bad argument decides the refusal.
    for (const auto& arg : spec.args) {
        const auto it = parsed->find(arg.key);
        if (it == parsed->end()) {
            if (arg.type == ArgType::OptionalText) {
                // Storing null makes a missing optional look the same as one sent as null, so
                // optional_text returns nullopt for both.
                args.values[arg.key] = nullptr;
                continue;
            }
            return fmt::format("command {} missing required key {}", spec.name, arg.key);
        }
        std::optional<std::string> reason = check_value(arg.type, *it);
        // check_value accepts anything for a Record, so this reader is the only check on it;
        // without a reader the value goes to the handler as it came.
        if (!reason && arg.type == ArgType::Record && reader) {
            const auto raw = args.raw_texts.find(arg.key);
            reason = reader(*it, raw == args.raw_texts.end() ? std::string_view() : std::string_view(raw->second));
        }
        if (reason) return fmt::format("invalid args `{}` for command `{}`: {}", arg.key, spec.name, *reason);
        args.values[arg.key] = *it;
    }
    return args;
}

// An unknown key yields a shared null instead of failing. The typed getters below convert without
// checking, so a handler should ask for each key with the type its table entry declares;
// read_command_args has already checked that type and range.
const json& CommandArgs::value(std::string_view key) const {
    static const json null_value;
    const auto it = values.find(std::string(key));
    return it == values.end() ? null_value : *it;
}
std::string CommandArgs::text(std::string_view key) const { return value(key).get<std::string>(); }
std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
    const auto& v = value(key);
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}
bool CommandArgs::boolean(std::string_view key) const { return value(key).get<bool>(); }
std::int64_t CommandArgs::i64(std::string_view key) const { return value(key).get<std::int64_t>(); }
std::uint64_t CommandArgs::u64(std::string_view key) const { return value(key).get<std::uint64_t>(); }
std::int32_t CommandArgs::i32(std::string_view key) const { return value(key).get<std::int32_t>(); }
// The view points into raw_texts, so it must not outlive this CommandArgs. It is empty when no raw
// text was kept for the key.
std::string_view CommandArgs::raw(std::string_view key) const {
    const auto it = raw_texts.find(key);
    return it == raw_texts.end() ? std::string_view() : std::string_view(it->second);
}

// Registering the same command again replaces both its handler and its reader.
void Dispatcher::set_handler(std::string_view name, CommandHandler handler, RecordReader reader) {
    if (!find_command(name)) throw std::logic_error(fmt::format("no command named {}", name));
    handlers_[std::string(name)] = Entry{std::move(handler), std::move(reader)};
}

void Dispatcher::set_service(std::string_view name, ServiceHandler handler) {
    // invoke searches the command table first, so a service under a command's name could never be
    // reached; the clash is refused at registration instead.
    if (find_command(name)) throw std::logic_error(fmt::format("{} is one of the program's commands", name));
    services_[std::string(name)] = std::move(handler);
}

bool Dispatcher::invoke(shell::App& app, shell::CommandRequest request) const {
    const CommandSpec* spec = find_command(request.command);
    if (!spec) {
        const auto service = services_.find(request.command);
        if (service == services_.end()) return false;
        service->second(app, std::move(request));
        return true;
    }
    const auto it = handlers_.find(request.command);
    const Entry* entry = it == handlers_.end() ? nullptr : &it->second;

    // The lambda holds the app by reference and the entry by pointer into handlers_. For a Task it
    // runs after invoke may have returned, so the app and this Dispatcher must outlive the tasks.
    auto run = [&app, spec, entry](shell::CommandRequest& req) {
        auto args = read_command_args(*spec, req.body, entry ? entry->reader : RecordReader{});
        if (auto* refusal = std::get_if<std::string>(&args)) {
            req.responder.reject(*refusal);
            return;
        }
        // Arguments are read before this test, so a command without a handler still reports bad
        // arguments first, and "unavailable" only for a well-formed request.
        if (!entry) {
            req.responder.reject(fmt::format(fmt::runtime(kCommandUnavailable), spec->name));
            return;
        }
        const CommandOutcome outcome = entry->handler(app, std::get<CommandArgs>(args));
        if (outcome.ok) {
            req.responder.resolve(outcome.payload);
        } else {
            req.responder.reject(outcome.payload, outcome.code);
        }
    };

    if (spec->runs == Runs::InCall) {
        run(request);
    } else {
        // The request is moved into the task because the parameter is gone once invoke returns.
        // The lambda is mutable since run takes the request by non-const reference.
        app.spawn([run, req = std::move(request)]() mutable { run(req); });
    }
    // True only means that the name was known; a refusal or a handler's error reaches the page
    // through the responder, not through this result.
    return true;
}

}  // namespace halvo::core
