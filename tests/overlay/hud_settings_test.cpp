/*
 * Checks how the text of the game's settings file is condensed into a small JSON object of HUD
 * values, and how that file is read from under an install folder. Small builders nest texts from
 * setting to section to whole file, and a table of cases feeds them to the parser and compares the
 * dumped JSON. Text that is not valid JSON gives null, while valid JSON with nothing usable in it
 * gives an empty object. The second test goes through a real temporary folder and then takes the
 * overlay scale from the result.
 */
#include <gtest/gtest.h>

#include "overlay/hud_settings.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using common::json;

namespace {

// The shape the game writes: files → sections → settings of name/value texts.
std::string settings_file(const std::string& sections) {
    return R"({"description":"","files":[{"name":"Game.cfg","sections":[)" + sections + "]}]}";
}

// Names are pasted between quotes without escaping, here and in the setting builder, so they must
// not hold quotes or backslashes. The caller joins several settings with commas.
std::string section(const std::string& name, const std::string& settings) {
    return R"({"name":")" + name + R"(","settings":[)" + settings + "]}";
}

// The value is pasted as raw JSON, so a text must bring its own quotes: R"("0.5")" gives
// "value":"0.5", while a bare 0.5 or 9 gives a number. The cases with values of the wrong type
// depend on this.
std::string setting(const std::string& name, const std::string& value_json) {
    return R"({"name":")" + name + R"(","value":)" + value_json + "}";
}

struct HudCase {
    const char* name;
    std::string text;
    // Compared as exact text, so key order counts too. A missing key means the setting was absent
    // or unreadable, whereas a key with null stands for an infinite or not-a-number value.
    std::string expected;  // compact JSON
};

// The tabToggles key is 1 when only the show binding contains [Tab], 0 when the hold binding
// contains it, and missing when neither does. The last value given for a name counts: [Tab]
// followed by [o] for the same binding leaves no key at all.
TEST(HudSettings, CondensesTheGameSettings) {
    const HudCase cases[] = {
        {"scales as texts",
         settings_file(section("HUD", setting("GlobalScale", R"("0.2500")") + "," + setting("MinimapScale", R"("1.0000")") +
                                          "," + setting("FlipMiniMap", R"("1")") + "," + setting("ShowTimers", R"("1")"))),
         R"({"flipMinimap":1.0,"globalScale":0.25,"minimapScale":1.0})"},
        {"toggle binding only", settings_file(section("HUDEvents", setting("evtShowScoreBoard", R"("[Tab]")"))),
         R"({"tabToggles":1})"},
        {"hold binding wins",
         settings_file(section("GameEvents", setting("evtShowScoreBoard", R"("[Tab]")") + "," +
                                                 setting("evtHoldShowScoreBoard", R"("[Shift],[Tab]")"))),
         R"({"tabToggles":0})"},
        {"bindings across two sections",
         settings_file(section("HUDEvents", setting("evtShowScoreBoard", R"("[o],[Tab]")")) + "," +
                       section("GameEvents", setting("evtHoldShowScoreBoard", R"("[Tab]")"))),
         R"({"tabToggles":0})"},
        {"Tab test is case-sensitive",
         settings_file(section("HUDEvents", setting("evtShowScoreBoard", R"("[o]")") + "," +
                                                setting("evtHoldShowScoreBoard", R"("[tab]")"))),
         R"({})"},
        {"later binding replaces earlier",
         settings_file(section("HUDEvents", setting("evtShowScoreBoard", R"("[Tab]")") + "," +
                                                setting("evtShowScoreBoard", R"("[o]")"))),
         R"({})"},
        {"a binding that is not a text is empty",
         settings_file(section("HUDEvents", setting("evtHoldShowScoreBoard", "9") + "," +
                                                setting("evtShowScoreBoard", R"("[Tab]")"))),
         R"({"tabToggles":1})"},
        {"number instead of text", settings_file(section("HUD", setting("GlobalScale", "0.5"))), R"({})"},
        {"infinity", settings_file(section("HUD", setting("GlobalScale", R"("inf")"))), R"({"globalScale":null})"},
        {"not a number", settings_file(section("HUD", setting("GlobalScale", R"("NaN")"))), R"({"globalScale":null})"},
        // Decimal numbers beyond the range of a double still read: too large is infinite, too small is zero.
        {"too large reads as infinity",
         settings_file(section("HUD", setting("GlobalScale", R"("1e400")") + "," + setting("MinimapScale", R"("-1e400")"))),
         R"({"globalScale":null,"minimapScale":null})"},
        {"too small reads as zero", settings_file(section("HUD", setting("GlobalScale", R"("1e-400")"))),
         R"({"globalScale":0.0})"},
        {"unreadable numbers",
         settings_file(section("HUD", setting("GlobalScale", R"(" 0.5")") + "," + setting("MinimapScale", R"("1,5")") +
                                          "," + setting("FlipMiniMap", R"("")"))),
         R"({})"},
        {"later HUD section wins",
         settings_file(section("HUD", setting("GlobalScale", R"("0.1")")) + "," +
                       section("HUD", setting("GlobalScale", R"("0.7")"))),
         R"({"globalScale":0.7})"},
        {"section names are exact", settings_file(section("hud", setting("GlobalScale", R"("0.1")"))), R"({})"},
        {"odd shapes are skipped",
         R"({"files":[1,{"sections":{}},{"sections":[null,{"name":5},{"name":"HUD","settings":[7,{"value":"0.4"},)"
         R"({"name":"GlobalScale","value":"0.4"}]}]}]})",
         R"({"globalScale":0.4})"},
        {"empty array", "[]", "{}"},
        {"files not an array", R"({"files":{}})", "{}"},
        {"lone brace", "{", "null"},
        {"empty file", "", "null"},
        {"invalid UTF-8", "{\"files\":[\"\xff\"]}", "null"},
        // Only white space may surround the JSON value.
        {"byte-order mark before the value", "\xEF\xBB\xBF" + settings_file(section("HUD", setting("GlobalScale", R"("0.5")"))),
         "null"},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining cases run after a mismatch, and the streamed name tells which
        // one failed.
        EXPECT_EQ(common::dump_json(overlay::hud_settings_from_text(c.text)), c.expected) << c.name;
    }
}

// No folder, no file and a directory in the file's place all give null rather than an error.
TEST(HudSettings, ReadsTheConfigFileOfTheInstallFolder) {
    testkit::TempDir dir;
    EXPECT_TRUE(overlay::read_hud_settings(std::nullopt).is_null());
    EXPECT_TRUE(overlay::read_hud_settings(dir.path()).is_null());  // no file
    const auto file = dir.path() / "Config" / "PersistedSettings.json";
    testkit::write_file(file, settings_file(section("HUD", setting("GlobalScale", R"("0.6")"))));
    // Kept from before the read, so the later comparison shows that reading leaves the game's own
    // file unchanged.
    const auto before = testkit::read_file(file);
    const json result = overlay::read_hud_settings(dir.path());
    EXPECT_EQ(common::dump_json(result), R"({"globalScale":0.6})");
    EXPECT_EQ(testkit::read_file(file), before);
    EXPECT_DOUBLE_EQ(overlay::hud_scale_from(result), 0.6);
    // 0.3 is the fallback scale, expected for an object without the key, for a null result and for
    // a key that holds null.
    EXPECT_DOUBLE_EQ(overlay::hud_scale_from(json::object()), 0.3);
    EXPECT_DOUBLE_EQ(overlay::hud_scale_from(nullptr), 0.3);
    EXPECT_DOUBLE_EQ(overlay::hud_scale_from(json{{"globalScale", nullptr}}), 0.3);
    // A folder where the file should be reads as nothing.
    std::filesystem::remove(file);
    // The regular file has to be removed first, because a directory cannot be created under a name
    // that a file still holds.
    std::filesystem::create_directories(file);
    EXPECT_TRUE(overlay::read_hud_settings(dir.path()).is_null());
}

}  // namespace
