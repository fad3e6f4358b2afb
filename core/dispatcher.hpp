#pragma once
// The one dispatcher between the pages and the native handlers: the program's 37 commands, their
// argument reading, and whether each completes inside the call or as a task on the worker pool.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "shell/app.hpp"

namespace halvo::core {

enum class ArgType {
    Text,          // JSON string
    OptionalText,  // JSON string, null or missing
    Bool,
    I32,
    I64,
    U64,
    TextPairs,   // list of [text, text]
    RectList,    // list of [i32, i32, i32, i32]
    Record,      // a record read by the reader registered with the handler
};

enum class Runs { InCall, Task };

struct ArgSpec {
    std::string key;
    ArgType type;
};

struct CommandSpec {
    std::string name;
    Runs runs;
    std::vector<ArgSpec> args;
};

// The 41 commands, in the table's order.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// The read arguments: each key holds its converted JSON value (null for an absent optional).
// `raw` keeps each argument's text as the page sent it, for record readers that must see it.
class CommandArgs {
public:
    const common::json& value(std::string_view key) const;
    std::string text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::int64_t i64(std::string_view key) const;
    std::uint64_t u64(std::string_view key) const;
    std::int32_t i32(std::string_view key) const;
    std::string_view raw(std::string_view key) const;

    common::json values = common::json::object();
    std::map<std::string, std::string, std::less<>> raw_texts;
};

// A handler's answer: JSON text on success, the French error text on failure, and beside it a code
// for the failures a page decides on (so no page has to compare French texts).
struct CommandOutcome {
    bool ok = true;
    std::string payload;
    std::string code;

    static CommandOutcome null() { return {true, "null"}; }
    static CommandOutcome json(const common::json& v) { return {true, common::dump_json(v)}; }
    static CommandOutcome json(const common::ordered_json& v) { return {true, common::dump_json(v)}; }
    static CommandOutcome error(std::string text, std::string code = {}) {
        return {false, std::move(text), std::move(code)};
    }
};

using CommandHandler = std::function<CommandOutcome(shell::App&, const CommandArgs&)>;
// Reads a Record argument: returns the converter's reason when the value is refused.
using RecordReader = std::function<std::optional<std::string>(const common::json& value, std::string_view raw)>;

// Reads a request's arguments; a refusal is the bridge's text.
std::variant<CommandArgs, std::string> read_command_args(const CommandSpec& spec, std::string_view body,
                                                         const RecordReader& reader = nullptr);

// A desktop service the program wires (the updater), called by the pages under the service's own
// name ("plugin:updater|check"): it reads the page's arguments itself and answers through the
// request's responder, inside the call or later.
using ServiceHandler = std::function<void(shell::App&, shell::CommandRequest)>;

class Dispatcher {
public:
    // Registers the handler of one of the table's commands (a name outside the table is a bug).
    void set_handler(std::string_view name, CommandHandler handler, RecordReader reader = nullptr);
    // Registers a service under its name (one of the table's names is a bug).
    void set_service(std::string_view name, ServiceHandler handler);

    // Returns false when the name is neither one of the program's commands nor a service.
    bool invoke(shell::App& app, shell::CommandRequest request) const;

private:
    struct Entry {
        CommandHandler handler;
        RecordReader reader;
    };
    std::map<std::string, Entry, std::less<>> handlers_;
    std::map<std::string, ServiceHandler, std::less<>> services_;
};

inline constexpr std::string_view kCommandUnavailable = "commande indisponible : {}";

}  // namespace halvo::core
