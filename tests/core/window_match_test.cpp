// Which X window a window spec names: Wine's form of the game window, the Windows class form,
// and specs that must name nothing.
#include <gtest/gtest.h>

#include "common/window_match.hpp"

using namespace halvo::common;

namespace {

const std::string kTitle(kGameWindowTitle);
const std::string kExe(kGameExecutable);
// Title, class and executable, parted by colons. Written out by hand, so that the selector built
// in code is checked against fixed text and not against itself.
const std::string kGameSpec = "League of Legends (TM) Client:RiotWindowClass:League of Legends.exe";

TEST(WindowMatch, TheGameSpecNamesTheGameWindowInEveryFormItTakes) {
    const auto spec = parse_window_selector(kGameSpec);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(window_selector_text(*spec), kGameSpec);
    EXPECT_EQ(window_selector_text(game_window_selector()), kGameSpec);
    // WindowNames holds the title, then the two WM_CLASS fields, instance and class. The title
    // must match exactly, letter case included; the executable, in any letter case, or the Windows
    // class is then enough.
    struct Case {
        const char* name;
        WindowNames window;
        bool named;
    } cases[] = {
        {"Wine: both fields the executable", {kTitle, kExe, kExe}, true},
        {"Wine, other letter case", {kTitle, "league of legends.exe", "LEAGUE OF LEGENDS.EXE"}, true},
        {"executable in the instance field only", {kTitle, kExe, "Wine"}, true},
        {"the Windows class", {kTitle, "RiotWindowClass", "RiotWindowClass"}, true},
        {"another program with the game's title", {kTitle, "editor", "Editor"}, false},
        {"the game's executable under another title", {"League of Legends", kExe, kExe}, false},
        {"the title in another letter case", {"league of legends (tm) client", kExe, kExe}, false},
        {"no WM_CLASS at all", {kTitle, "", ""}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(window_matches(*spec, c.window), c.named) << c.name;
}

TEST(WindowMatch, SpecsThatCanNameNoWindowAreRefused) {
    // A spec needs a title and, beside it, a class or an executable; these lack the title, the
    // rest or both.
    const char* refused[] = {"", ":RiotWindowClass:League of Legends.exe", "League of Legends (TM) Client",
                             "League of Legends (TM) Client::", "::"};
    for (const char* text : refused) EXPECT_FALSE(parse_window_selector(text).has_value()) << text;

    // A well-formed spec with an unknown class and no executable names nothing either.
    const auto unknown = parse_window_selector("League of Legends (TM) Client:NoSuchClass:");
    ASSERT_TRUE(unknown.has_value());
    // The empty executable part is no wildcard, so even the game's own window stays unmatched.
    EXPECT_FALSE(window_matches(*unknown, {kTitle, kExe, kExe}));
    // An empty selector built in code names nothing, even a window without names.
    EXPECT_FALSE(window_matches(WindowSelector{}, WindowNames{}));
}

TEST(WindowMatch, ColonsInsidePartsTravelEscaped) {
    const WindowSelector s{"a:b", "C:", "x#y.exe"};
    const std::string text = window_selector_text(s);
    // A colon inside a part becomes #3A, which keeps the split at colons unambiguous, while the #
    // in x#y.exe passes unchanged both ways.
    EXPECT_EQ(text, "a#3Ab:C#3A:x#y.exe");
    const auto back = parse_window_selector(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->title, "a:b");
    EXPECT_EQ(back->window_class, "C:");
    EXPECT_EQ(back->executable, "x#y.exe");
    // The class alone suffices: c: in the instance field differs from C: only in letter case, and
    // the executable appears nowhere.
    EXPECT_TRUE(window_matches(*back, {"a:b", "c:", "other"}));
}

}  // namespace
