/*
 * Checks both directions of the sidecar's line protocol: a line of JSON text goes into
 * `read_command`, which gives back either a `Command` or a fault description, and events go out
 * through `write_event`. The fault table feeds one bad line per case and compares the whole
 * description, so wording and positions are part of the contract. Good lines are then read in
 * object and array form, and written commands are read back. Most `start` lines are built from one
 * valid set of members, so that a case differs from a good line in one place. The tests share only
 * constants and can run in any order.
 */
#include <gtest/gtest.h>

#include "common/sidecar_protocol.hpp"

using namespace halvo::common;

namespace {

// Kept as text without `cmd` or braces, so that callers can add to it or cut it. `audio` must stay
// last: the `MissingAudio` case cuts the text at `,"audio"`, and a member placed after it would be
// lost too. `replaySeconds` is left out on purpose of the defaults test, which expects 120 for it.
const std::string kStartMembers =
    R"("mode":"both","path":"/r/a.mp4","source":{"kind":"window","window":"T:C:e.exe"},"baseWidth":1920,)"
    R"("baseHeight":1080,"width":1280,"height":720,"fps":30,"bitrate":6000,"audio":{"kind":"desktop"})";

// Joins text without parsing it, so `extra` must be empty or begin with a comma. A repeated key
// survives here: `,"width":2` gives a line with two `width` members, which `start_replacing` could
// not produce because a parsed object holds one value per key.
std::string start_with(const std::string& extra) { return R"({"cmd":"start",)" + kStartMembers + extra + "}"; }
// A start line whose member `key` is replaced by `value` (the key is added when absent).
std::string start_replacing(const std::string& key, const std::string& value) {
    json patched = json::parse(start_with(""));
    // `value` is JSON text, not a plain string: a string must bring its own quotes, as `"abc"`
    // does for `SourceNotObject`. Parsing also keeps the kind of a number, so `30.0` is still a
    // floating point number in the dumped line and `FpsFloat` really tests that.
    patched[key] = json::parse(value);
    return patched.dump();
}

struct Fault {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::string line;
    // The complete expected text. The comparison is exact, so a position that is missing, or
    // present where none is due, fails the case.
    std::string description;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Fault`.
// It makes a failing case print its name.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class CommandFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(CommandFaults, DescribesTheFirstFault) {
    auto reading = read_command(GetParam().line);
    // Stops the test when the line was accepted: `std::get` on the next line would throw if
    // `reading` held a command.
    ASSERT_TRUE(std::holds_alternative<std::string>(reading)) << GetParam().line;
    EXPECT_EQ(std::get<std::string>(reading), GetParam().description);
}

// The order of the names is part of the expected message.
const std::string kCommands = "one of `start`, `mask`, `save`, `stop`, `stats`, `quit`";

// Columns count bytes from 1. In `{"cmd":"Stop"}` the value fills columns 8 to 13, so its fault is
// at 13; in `CommandTwice` the second key ends at 19. A no-break space is two bytes, and the fault
// is at its first. For arrays, the stated length leaves out the tag: `["start","file","/x"]` has
// length 2. A numeric `kind` is an index from 0, so 2 is the first one refused for a source and 3
// for an audio. In `MaskMemberFaultBeforeTrailing` the missing member is reported rather than the
// trailing `x`.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandFaults,
    ::testing::Values(
        // Faults of the JSON text and of the command tag carry the position where reading stopped.
        Fault{"CapitalCommand", R"({"cmd":"Stop"})", "unknown variant `Stop`, expected " + kCommands + " at line 1 column 13"},
        Fault{"CommandNotString", R"({"cmd":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 8"},
        Fault{"CommandTwice", R"({"cmd":"stop","cmd":"stop"})", "duplicate field `cmd` at line 1 column 19"},
        Fault{"NoCommand", R"({"x":1})", "missing field `cmd` at line 1 column 7"},
        Fault{"EmptyArray", "[]", "missing field `cmd` at line 1 column 2"},
        Fault{"NotAnObject", "true", "invalid type: boolean `true`, expected internally tagged enum Command at line 1 column 4"},
        Fault{"BareString", R"("stop")", "invalid type: string \"stop\", expected internally tagged enum Command at line 1 column 6"},
        Fault{"TwoObjects", R"({"cmd":"stop"}{"cmd":"stop"})", "trailing characters at line 1 column 15"},
        Fault{"FormFeedAfter", "{\"cmd\":\"stop\"}\f", "trailing characters at line 1 column 15"},
        Fault{"NoBreakSpaceAfter", " {\"cmd\":\"stop\"}\xC2\xA0", "trailing characters at line 1 column 16"},
        Fault{"UnclosedObject", R"({"cmd":"stop")", "EOF while parsing an object at line 1 column 13"},
        Fault{"TrailingComma", R"({"cmd":"stop",})", "trailing comma at line 1 column 15"},
        Fault{"BareKey", R"({cmd:"stop"})", "key must be a string at line 1 column 2"},
        Fault{"BrokenLiteral", R"({"cmd":"stop","x":tru})", "expected ident at line 1 column 22"},
        Fault{"Garbage", "hello", "expected value at line 1 column 1"},
        // Faults in the members have no position.
        Fault{"MaskWithoutHidden", R"({"cmd":"mask"})", "missing field `hidden`"},
        Fault{"MaskHiddenNotBool", R"({"cmd":"mask","hidden":1})", "invalid type: integer `1`, expected a boolean"},
        Fault{"MaskHiddenSequence", R"({"cmd":"mask","hidden":[true]})", "invalid type: sequence, expected a boolean"},
        Fault{"MaskHiddenMap", R"({"cmd":"mask","hidden":{}})", "invalid type: map, expected a boolean"},
        Fault{"CommandSequence", R"({"cmd":["stop"]})", "invalid type: sequence, expected variant identifier at line 1 column 7"},
        Fault{"SourceKindNegative", start_replacing("source", R"({"kind":-1})"),
              "invalid type: integer `-1`, expected variant identifier"},
        Fault{"MaskHiddenTwice", R"({"cmd":"mask","hidden":true,"hidden":false})", "duplicate field `hidden`"},
        Fault{"MaskMemberFaultBeforeTrailing", R"({"cmd":"mask"} x)", "missing field `hidden`"},
        Fault{"FpsFloat", start_replacing("fps", "30.0"), "invalid type: floating point `30.0`, expected u32"},
        Fault{"FpsNegative", start_replacing("fps", "-1"), "invalid value: integer `-1`, expected u32"},
        Fault{"FpsTooBig", start_replacing("fps", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        Fault{"ReplaySecondsNull", start_replacing("replaySeconds", "null"), "invalid type: null, expected u32"},
        Fault{"ModeNotString", start_replacing("mode", "5"), "invalid type: integer `5`, expected a string"},
        Fault{"PathNull", start_replacing("path", "null"), "invalid type: null, expected a string"},
        Fault{"MissingPath", R"({"cmd":"start","mode":"file"})", "missing field `path`"},
        Fault{"MissingAudio", R"({"cmd":"start",)" + kStartMembers.substr(0, kStartMembers.find(",\"audio\"")) + "}",
              "missing field `audio`"},
        Fault{"WidthTwice", start_with(R"(,"width":2)"), "duplicate field `width`"},
        Fault{"SourceKindUnknown", start_replacing("source", R"({"kind":"screen"})"),
              "unknown variant `screen`, expected `window` or `monitor`"},
        Fault{"AudioKindUnknown", start_replacing("audio", R"({"kind":"x"})"),
              "unknown variant `x`, expected one of `process`, `desktop`, `none`"},
        Fault{"SourceKindIndexOut", start_replacing("source", R"({"kind":2,"window":"w"})"),
              "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        Fault{"AudioKindIndexOut", start_replacing("audio", R"({"kind":3})"),
              "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        Fault{"SourceNotObject", start_replacing("source", R"("abc")"),
              "invalid type: string \"abc\", expected internally tagged enum Source"},
        Fault{"AudioNull", start_replacing("audio", "null"), "invalid type: null, expected internally tagged enum Audio"},
        Fault{"SourceWithoutKind", start_replacing("source", R"({"window":"w"})"), "missing field `kind`"},
        Fault{"WindowWithoutWindow", start_replacing("source", R"({"kind":"window"})"), "missing field `window`"},
        Fault{"MethodFloat", start_replacing("source", R"({"kind":"monitor","monitor":"m","method":1.5})"),
              "invalid type: floating point `1.5`, expected i64"},
        Fault{"MethodTooBig", start_replacing("source", R"({"kind":"monitor","monitor":"m","method":9223372036854775808})"),
              "invalid value: integer `9223372036854775808`, expected i64"},
        Fault{"ProcessWithoutWindow", start_replacing("audio", R"({"kind":"process"})"), "missing field `window`"},
        // The array form: members by position.
        Fault{"ArrayStartShort", R"(["start","file","/x"])", "invalid length 2, expected struct Start with 14 elements"},
        Fault{"ArrayStartLong",
              R"(["start","file","/x",null,["window","w"],1,1,1,1,30,1000,["none"],1,1,null,7])",
              "invalid length 15, expected 14 elements in sequence"},
        Fault{"ArrayMaskShort", R"(["mask"])", "invalid length 0, expected struct variant Command::Mask with 1 element"},
        Fault{"ArrayMaskLong", R"(["mask",true,1])", "invalid length 2, expected 1 element in sequence"},
        Fault{"ArrayStopLong", R"(["stop",1])", "invalid length 1, expected 0 elements in sequence"}),
    [](const auto& info) { return info.param.name; });

// No separate check for a fault is needed: `std::get` throws when the reading holds a description,
// and GoogleTest reports the exception as a failure.
TEST(CommandReading, AcceptsObjectAndArrayFormsAndIgnoresUnknownMembers) {
    EXPECT_TRUE(std::holds_alternative<StopCommand>(std::get<Command>(read_command(R"({"cmd":"stop"})"))));
    EXPECT_TRUE(std::holds_alternative<StopCommand>(std::get<Command>(read_command(R"(["stop"])"))));
    // The unknown member comes before the tag and holds nested values, so it must be skipped whole
    // for `cmd` to be found.
    EXPECT_TRUE(std::holds_alternative<StatsCommand>(std::get<Command>(read_command(R"({"x":[1,{}],"cmd":"stats"})"))));
    // Space, tab and carriage return are allowed around the object; the table shows that a form
    // feed or a no-break space after it is a fault.
    EXPECT_TRUE(std::holds_alternative<QuitCommand>(std::get<Command>(read_command(" \t{\"cmd\":\"quit\"}\r "))));
    // `hidden` comes before `cmd`, so a member must not be lost when it is met before the command
    // is known.
    EXPECT_TRUE(std::get<MaskCommand>(std::get<Command>(read_command(R"({"hidden":true,"cmd":"mask"})"))).hidden);
    EXPECT_TRUE(std::get<MaskCommand>(std::get<Command>(read_command(R"(["mask",true])"))).hidden);
}

TEST(CommandReading, StartTakesDefaultsAndTreatsNullOptionalsAsAbsent) {
    auto reading = read_command(start_with(R"(,"replayDir":null,"encoder":null,"unknown":{"a":1})"));
    // The message is evaluated only when the check fails, which is also the only time `reading`
    // holds a string; evaluated on success, this `std::get` would throw.
    ASSERT_TRUE(std::holds_alternative<Command>(reading)) << std::get<std::string>(reading);
    const auto& s = std::get<StartCommand>(std::get<Command>(reading));
    EXPECT_EQ(s.mode, "both");
    EXPECT_EQ(s.path, "/r/a.mp4");
    EXPECT_FALSE(s.replay_dir);
    EXPECT_FALSE(s.encoder);
    EXPECT_EQ(s.replay_seconds, 120u);
    EXPECT_EQ(s.replay_max_mb, 1024u);
    EXPECT_EQ(std::get<WindowSource>(s.source).window, "T:C:e.exe");
    EXPECT_TRUE(std::holds_alternative<DesktopAudio>(s.audio));
    // The base width is 1920, so this also catches a mix-up of the two sizes.
    EXPECT_EQ(s.width, 1280u);
    EXPECT_EQ(s.fps, 30u);

    // Index 1 selects the monitor form. Its `method` and `window` are null and must read as
    // absent, unlike a null `replaySeconds`, which the table refuses.
    auto monitor = read_command(start_replacing("source", R"({"kind":1,"monitor":"HDMI-1","method":null,"window":null})"));
    const auto& m = std::get<MonitorSource>(std::get<StartCommand>(std::get<Command>(monitor)).source);
    EXPECT_EQ(m.monitor, "HDMI-1");
    EXPECT_FALSE(m.method);
    EXPECT_FALSE(m.window);

    // The largest value a u32 holds; the table refuses the next one, 4294967296.
    auto big = read_command(start_replacing("fps", "4294967295"));
    EXPECT_EQ(std::get<StartCommand>(std::get<Command>(big)).fps, 4294967295u);
}

TEST(CommandReading, ArrayStartMayLeaveOutItsLastThreeMembers) {
    // Eleven members follow the tag, out of the fourteen a full array has. The nested arrays are
    // positional too: the source gives its kind, monitor, method and window, and the audio's 0 is
    // the index of `process`.
    auto reading = read_command(R"(["start","replay","/r",null,["monitor","M",2,"w"],10,10,10,10,30,900,[0,"g"]])");
    ASSERT_TRUE(std::holds_alternative<Command>(reading)) << std::get<std::string>(reading);
    const auto& s = std::get<StartCommand>(std::get<Command>(reading));
    EXPECT_EQ(std::get<MonitorSource>(s.source).method, 2);
    EXPECT_EQ(std::get<MonitorSource>(s.source).window, "w");
    EXPECT_EQ(std::get<ProcessAudio>(s.audio).window, "g");
    EXPECT_EQ(s.replay_seconds, 120u);
    EXPECT_FALSE(s.encoder);
}

TEST(CommandReading, WrittenCommandsReadBack) {
    StartCommand s;
    s.mode = "both";
    s.path = "/v/é.mp4";
    s.replay_dir = "/v";
    s.source = MonitorSource{"DP-1", 2, std::string("T#3AX:C:e")};
    s.audio = ProcessAudio{"T:C:e"};
    s.fps = 60;
    s.replay_seconds = 30;
    // `back` is a value, not a reference, because the reading it comes from is a temporary that
    // ends with this statement.
    auto back = std::get<StartCommand>(std::get<Command>(read_command(write_command(s))));
    EXPECT_EQ(back.path, s.path);
    EXPECT_EQ(back.replay_dir, s.replay_dir);
    // The text must come back character for character, `#3A` included.
    EXPECT_EQ(std::get<MonitorSource>(back.source).window, "T#3AX:C:e");
    EXPECT_EQ(back.replay_seconds, 30u);
    EXPECT_TRUE(std::get<MaskCommand>(std::get<Command>(read_command(write_command(MaskCommand{true})))).hidden);
}

// Blank is wider here than the white space allowed around a command: a form feed, U+00A0 and
// U+3000 count, and so does the empty line. A lone `\xC2` is an unfinished UTF-8 sequence and
// counts as text.
TEST(CommandReading, BlankLinesAreUnicodeWhiteSpaceOnly) {
    for (std::string blank : {"", "  \t ", "\f", "\xC2\xA0", "\xE3\x80\x80 "}) EXPECT_TRUE(is_blank_command_line(blank)) << blank;
    for (std::string text : {"x", " {} ", "\xC2"}) EXPECT_FALSE(is_blank_command_line(text)) << text;
}

TEST(SidecarEvents, KeysInByteOrderAndFloatsKeepTheirFraction) {
    SidecarStats s;
    s.fps = 30.0;
    // JSON has no NaN, so `seconds` must come out as null.
    s.seconds = std::nan("");
    s.encoded = 12;
    s.source = "fenêtre WGC";
    json stats = stats_event(s);
    EXPECT_EQ(write_event(stats),
              R"({"brightness":0.0,"darkSeconds":0.0,"dropped":0,"encoded":12,"event":"stats","examined":0,)"
              R"("fps":30.0,"lagged":0,"rendered":0,"replay":false,"seconds":null,"source":"fenêtre WGC"})");
    const std::string finished =
        write_event(finished_event("replay", std::nullopt, -1, std::string("aucune sortie"), stats, "obs_x264"));
    // Compares only what precedes the `"stats"` key. The first match is that key, since the nested
    // event's own `"stats"` value lies after it.
    EXPECT_EQ(finished.substr(0, finished.find("\"stats\"")),
              R"({"code":-1,"encoder":"obs_x264","error":"aucune sortie","event":"finished","mode":"replay","path":null,)");
    EXPECT_NE(finished.find(R"("stats":{"brightness")"), std::string::npos);
    EXPECT_EQ(write_event(ready_event("29", {"a"}, {"x"})), R"({"encoders":["x"],"event":"ready","modules":["a"],"version":"29"})");
    // `\xFF` is never valid in UTF-8. It must become U+FFFD, the bytes EF BF BD, so that a message
    // with a broken byte still gives a valid line.
    EXPECT_EQ(write_event(error_event("bad \xFF")), "{\"event\":\"error\",\"message\":\"bad \xEF\xBF\xBD\"}");
    // The save's number is a member of its own as well as part of the text; a plain error event,
    // as above, has no `save` key.
    EXPECT_EQ(write_event(save_error_event("sauvegarde du replay 3 : fichier vide", 3)),
              R"({"event":"error","message":"sauvegarde du replay 3 : fichier vide","save":3})");
    EXPECT_EQ(write_event(replay_event({-8, std::nullopt, true, 12.5})),
              R"({"code":-8,"error":null,"event":"replay","from":12.5,"running":true})");
}

}  // namespace
