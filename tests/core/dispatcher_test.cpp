/*
 * Checks the command table, the reading of JSON arguments, and the dispatcher that joins them to
 * handlers. A call looks up its name in the table, reads its body against that entry, and runs the
 * handler only if both succeed. Commands marked as tasks run on another thread and answer through
 * a responder, while the others answer on the caller's thread. The table and argument tests call
 * the core functions directly; the dispatcher tests go through a headless app.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "core/dispatcher.hpp"
#include "shell/headless/headless_app.hpp"

using namespace halvo;

namespace {

// `body` is the raw JSON text as a page would send it. A refusal is compared whole, so a change of
// wording fails the test.
struct ArgCase {
    std::string command;
    std::string body;
    std::string expected_refusal;  // empty: accepted
};

// The set drops repeated names, so 41 entries and 41 distinct names together rule out duplicates.
// Likewise, ten tasks counted in the table and ten different names found to be tasks below mean
// that the list is exactly the set of tasks. Adding a command or changing how one runs means
// updating these numbers.
TEST(CommandTable, HoldsThe41CommandsWithTenTasks) {
    const auto& table = core::command_table();
    std::set<std::string> names;
    int tasks = 0;
    for (const auto& c : table) {
        names.insert(c.name);
        if (c.runs == core::Runs::Task) ++tasks;
    }
    EXPECT_EQ(table.size(), 41u);
    EXPECT_EQ(names.size(), 41u);
    EXPECT_EQ(tasks, 10);
    for (const char* task : {"live_game", "live_skills", "halvo_get", "set_spells", "diagnostic", "game_lineup",
                             "champ_select", "champion_summary", "import_runes", "record_pick_folder"}) {
        ASSERT_NE(core::find_command(task), nullptr) << task;
        EXPECT_EQ(core::find_command(task)->runs, core::Runs::Task) << task;
    }
}

// A wrong kind of value is an "invalid type", while a number of the right kind but out of range is
// an "invalid value". For example, 9223372036854775807 is the largest i64 and is accepted, and one
// more is refused; 2147483648 is one past the largest i32. A null counts as a wrong type for
// `spell1`, yet for the optional `id` it is accepted just like a missing key. An empty body is
// accepted for `client_state`, but a body that is not an object is refused.
TEST(CommandArgs, ReadingFollowsTheBridgeRules) {
    const ArgCase cases[] = {
        {"set_spells", R"({"spell1":4,"spell2":14})", ""},
        {"set_spells", R"({"spell1":4})", "command set_spells missing required key spell2"},
        {"set_spells", R"({"spell1":"4","spell2":14})",
         "invalid args `spell1` for command `set_spells`: invalid type: string \"4\", expected i64"},
        {"set_spells", R"({"spell1":4.5,"spell2":14})",
         "invalid args `spell1` for command `set_spells`: invalid type: floating point `4.5`, expected i64"},
        {"set_spells", R"({"spell1":-9223372036854775808,"spell2":9223372036854775807})", ""},
        {"set_spells", R"({"spell1":9223372036854775808,"spell2":1})",
         "invalid args `spell1` for command `set_spells`: invalid value: integer `9223372036854775808`, expected i64"},
        {"set_spells", R"({"spell1":null,"spell2":1})",
         "invalid args `spell1` for command `set_spells`: invalid type: null, expected i64"},
        // Extra keys are ignored.
        {"log_event", R"({"level":"warn","message":"x","extra":[1,2]})", ""},
        {"log_event", R"({"level":1,"message":"x"})",
         "invalid args `level` for command `log_event`: invalid type: integer `1`, expected a string"},
        {"set_overlay_hotkey", R"({"vk":2147483648})",
         "invalid args `vk` for command `set_overlay_hotkey`: invalid value: integer `2147483648`, expected i32"},
        {"overlay_preview", R"({"seconds":-1,"context":"game"})",
         "invalid args `seconds` for command `overlay_preview`: invalid value: integer `-1`, expected u64"},
        {"set_overlay_enabled", R"({"value":"true"})",
         "invalid args `value` for command `set_overlay_enabled`: invalid type: string \"true\", expected a boolean"},
        {"set_overlay_hot_rects", R"({"rects":[[1,2,3,4]],"watch":[],"drawn":[]})", ""},
        {"set_overlay_hot_rects", R"({"rects":[[1,2,3]],"watch":[],"drawn":[]})",
         "invalid args `rects` for command `set_overlay_hot_rects`: invalid length 3, expected an array of length 4"},
        {"halvo_get", R"({"path":"profil","query":[["joueur","A#B"]],"lang":"fr"})", ""},
        {"halvo_get", R"({"path":"profil","query":[["joueur"]],"lang":"fr"})",
         "invalid args `query` for command `halvo_get`: invalid length 1, expected a tuple of size 2"},
        {"record_reveal", R"({})", ""},
        {"record_reveal", R"({"id":null})", ""},
        {"record_reveal", R"({"id":5})",
         "invalid args `id` for command `record_reveal`: invalid type: integer `5`, expected a string"},
        {"client_state", "", ""},
        {"client_state", "[1]", "invalid args for command `client_state`: the arguments must be a JSON object"},
        {"copy_text", "not json", "invalid args for command `copy_text`: the arguments must be a JSON object"},
    };
    for (const auto& c : cases) {
        const auto* spec = core::find_command(c.command);
        ASSERT_NE(spec, nullptr) << c.command;
        const auto result = core::read_command_args(*spec, c.body);
        if (c.expected_refusal.empty()) {
            // The streamed message is evaluated only when the check fails. Outside that case the
            // variant holds no string, and `std::get` would throw.
            EXPECT_TRUE(std::holds_alternative<core::CommandArgs>(result))
                << c.command << " " << c.body << ": " << std::get<std::string>(result);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.command << " " << c.body;
            EXPECT_EQ(std::get<std::string>(result), c.expected_refusal);
        }
    }
}

// The reader gets the argument's source text beside the parsed value, because a parsed object may
// no longer show that a key was given twice.
TEST(CommandArgs, RecordReaderSeesTheArgumentsOwnText) {
    const auto* spec = core::find_command("record_settings");
    std::string seen;
    const auto reader = [&](const common::json&, std::string_view raw) -> std::optional<std::string> {
        // `raw` is only a view, so the text is copied to be compared after the call.
        seen = std::string(raw);
        return raw.find("\"fps\":1,\"fps\"") != std::string_view::npos ? std::optional<std::string>("duplicate field `fps`")
                                                                       : std::nullopt;
    };
    // The brackets inside the strings "}" and "]" would mislead a scan that merely counts
    // brackets. The spaces around the value must not end up in the slice either.
    auto ok = core::read_command_args(*spec, R"({"a":"}","settings": {"fps":1,"x":[{"y":"]"}]} ,"z":2})", reader);
    ASSERT_TRUE(std::holds_alternative<core::CommandArgs>(ok));
    EXPECT_EQ(seen, R"({"fps":1,"x":[{"y":"]"}]})");
    // Here the text contains "fps":1 followed directly by a second "fps", so the reader returns
    // its message, which comes back behind the usual prefix naming the argument and the command.
    auto refused = core::read_command_args(*spec, R"({"settings":{"fps":1,"fps":2}})", reader);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "invalid args `settings` for command `record_settings`: duplicate field `fps`");
}

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
        : app({}, shell::AppHooks{.invoke = [this](shell::App& a, shell::CommandRequest r) {
                  return dispatcher.invoke(a, std::move(r));
              }}) {}
    // Declared before `app`, so it is built first and destroyed last; the app's hook calls into
    // it.
    core::Dispatcher dispatcher;
    shell::HeadlessApp app;
};

TEST_F(DispatcherTest, UnknownNamesAreNotHandled) {
    // Names are matched exactly: a different case or a trailing space is enough to miss. Such a
    // call is marked as not handled, unlike a known command without a handler.
    for (const char* name : {"set_Spells", "set_spells ", "nope", ""}) {
        const auto answer = app.call(name, "{}");
        EXPECT_FALSE(answer.handled) << name;
        EXPECT_EQ(answer.payload, std::string("Command ") + name + " not found");
    }
}

TEST_F(DispatcherTest, HandlerRunsOnlyWithReadArgumentsAndErrorsPassUnchanged) {
    // Atomic because `set_spells` is a task, so the handler increments it on another thread.
    std::atomic<int> runs{0};
    dispatcher.set_handler("set_spells", [&](shell::App&, const core::CommandArgs& a) {
        ++runs;
        if (a.i64("spell1") == a.i64("spell2")) return core::CommandOutcome::error("sorts invalides");
        return core::CommandOutcome::null();
    });
    EXPECT_EQ(app.call("set_spells", R"({"spell1":4})").payload, "command set_spells missing required key spell2");
    EXPECT_EQ(runs, 0);
    auto failed = app.call("set_spells", R"({"spell1":4,"spell2":4})");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.payload, "sorts invalides");
    auto ok = app.call("set_spells", R"({"spell1":4,"spell2":14})");
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.payload, "null");
    // Both complete calls reached the handler, including the one it answered with an error; the
    // call lacking `spell2` did not count.
    EXPECT_EQ(runs, 2);
}

TEST_F(DispatcherTest, CommandWithoutHandlerAnswersAClearError) {
    const auto answer = app.call("record_library", "{}");
    // The name is in the table, so the call counts as handled even though it fails.
    EXPECT_TRUE(answer.handled);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, "commande indisponible : record_library");
}

// The promises fix the order: the task reports its thread, then blocks until this thread releases
// it. Were the handler run inside `invoke`, it would wait for a release that comes only later on
// the same thread, and the test would hang. The handlers use locals by reference, so the test must
// wait for the task's answer before it returns.
TEST_F(DispatcherTest, TasksRunOffTheCallingThreadAndInCallCommandsOnIt) {
    std::promise<std::thread::id> task_thread;
    std::promise<void> release;
    auto released = release.get_future().share();
    dispatcher.set_handler("diagnostic", [&](shell::App&, const core::CommandArgs&) {
        task_thread.set_value(std::this_thread::get_id());
        released.wait();
        return core::CommandOutcome::json(common::json("report"));
    });
    std::thread::id in_call_thread;
    dispatcher.set_handler("client_state", [&](shell::App&, const core::CommandArgs&) {
        in_call_thread = std::this_thread::get_id();
        return core::CommandOutcome::json(common::json::object());
    });

    std::promise<std::string> task_answer;
    shell::Responder responder([&](bool, std::string payload) { task_answer.set_value(payload); });
    // The task is handed over at once, even though its body blocks.
    EXPECT_TRUE(dispatcher.invoke(app, {"diagnostic", R"({"lang":"fr"})", responder}));
    // Waiting here also proves that the task has started before the next command is sent.
    EXPECT_NE(task_thread.get_future().get(), std::this_thread::get_id());
    // An in-call command answers while the task still waits.
    EXPECT_TRUE(app.call("client_state", "{}").ok);
    EXPECT_EQ(in_call_thread, std::this_thread::get_id());
    release.set_value();
    // The payload is JSON text, so a string result keeps its quotes.
    EXPECT_EQ(task_answer.get_future().get(), "\"report\"");
}

}  // namespace
