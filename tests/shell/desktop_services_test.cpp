// The framework services that need no display: capabilities, the opener's address check,
// autostart entries and the single-instance rendezvous.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <future>

#include "common/json.hpp"
#include "shell/autostart.hpp"
#include "shell/capabilities.hpp"
#include "shell/opener.hpp"
#include "shell/single_instance.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::shell {
namespace {

using namespace std::chrono_literals;

TEST(Capabilities, AdmitFrameworkServicesOnlyForListedWindowsOfLocalPages) {
    const auto caps = Capabilities::from_json(common::json::parse(R"([
      {"identifier": "default", "local": true, "windows": ["main", "overlay", "sheet"],
       "permissions": ["plugin:window|hide", {"identifier": "plugin:opener|open_url", "allow": [{"url": "https://*"}]}]},
      {"identifier": "remote", "local": false, "windows": ["web"], "permissions": ["plugin:window|hide"]}
    ])"));
    struct Case {
        const char* label;
        const char* command;
        bool allowed;
    };
    const Case cases[] = {
        {"main", "plugin:window|hide", true},      {"sheet", "plugin:window|hide", true},
        {"overlay", "plugin:opener|open_url", true}, {"main", "plugin:window|close", false},
        {"other", "plugin:window|hide", false},     {"web", "plugin:window|hide", false},
        {"Main", "plugin:window|hide", false},
    };
    for (const auto& c : cases) EXPECT_EQ(caps.allows(c.label, c.command), c.allowed) << c.label << " " << c.command;
    EXPECT_FALSE(Capabilities::from_json(common::json::object()).allows("main", "plugin:window|hide"));
}

TEST(Opener, AcceptsOnlyWebMailAndTelephoneAddresses) {
    for (const char* ok : {"https://halvo.gg/app", "http://127.0.0.1:3230/", "HTTPS://X.ORG", "mailto:a@b.fr",
                           "tel:+33123456789"}) {
        EXPECT_TRUE(opener_accepts(ok)) << ok;
    }
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "halvo://localhost/index.html", "smb://x/y",
                            "https:", "https:x", "/usr/bin/xterm", "-e https://x", "https://x\n--help", ""}) {
        EXPECT_FALSE(opener_accepts(bad)) << bad;
    }
    EXPECT_EQ(open_url("file:///etc/passwd"), "adresse refusée : file:///etc/passwd");
}

TEST(Autostart, WritesAnEntryStartingThisProgramMinimizedAndRemovesIt) {
    testkit::TempDir dir;
    const Autostart a(dir / "autostart/app.halvo.desktop.desktop", "/opt/HALVO 2/halvo-desktop", "HALVO", {"--minimized"});
    EXPECT_FALSE(a.is_enabled());
    ASSERT_EQ(a.enable(), std::nullopt);
    EXPECT_TRUE(a.is_enabled());
    const std::string text = testkit::read_file(dir / "autostart/app.halvo.desktop.desktop");
    EXPECT_NE(text.find("\nExec=\"/opt/HALVO 2/halvo-desktop\" --minimized\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    ASSERT_EQ(a.disable(), std::nullopt);
    EXPECT_FALSE(a.is_enabled());
    EXPECT_EQ(a.disable(), std::nullopt) << "disabling twice is not an error";
}

TEST(Autostart, QuotesExecArguments) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/halvo-desktop", "/usr/bin/halvo-desktop"},
        {"/home/a b/x", "\"/home/a b/x\""},
        {"/x/$HOME`\"\\", "\"/x/\\$HOME\\`\\\"\\\\\""},
        {"/x/100%", "\"/x/100%%\""},
        {"", "\"\""},
    };
    for (const auto& [arg, quoted] : cases) EXPECT_EQ(desktop_exec_quote(arg), quoted) << arg;
}

TEST(InstanceMessage, RoundTripsAndRefusesOtherShapes) {
    const InstanceMessage m{{"/usr/bin/halvo-desktop", "--minimized", "é"}, "/home/jo"};
    const auto back = decode_instance_message(encode_instance_message(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, m.args);
    EXPECT_EQ(back->cwd, m.cwd);
    for (const char* bad : {"", "[]", "{\"cwd\":\"/\"}", "{\"args\":[1]}", "{\"args\":\"x\"}"}) {
        EXPECT_FALSE(decode_instance_message(bad)) << bad;
    }
}

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheFirst) {
    testkit::TempDir dir;
    auto first = claim_instance(dir.path(), "app.test", {{"a"}, "/"});
    ASSERT_TRUE(first.guard) << first.error;
    std::promise<InstanceMessage> got;
    first.guard->listen([&got](InstanceMessage m) { got.set_value(std::move(m)); });

    const auto second = claim_instance(dir.path(), "app.test", {{"halvo-desktop", "--minimized"}, "/tmp"});
    EXPECT_FALSE(second.guard);
    EXPECT_TRUE(second.forwarded) << second.error;
    auto message = got.get_future();
    ASSERT_EQ(message.wait_for(5s), std::future_status::ready);
    const auto m = message.get();
    EXPECT_EQ(m.args, (std::vector<std::string>{"halvo-desktop", "--minimized"}));
    EXPECT_EQ(m.cwd, "/tmp");

    // Once the first one is gone (a crash leaves its socket file behind), the next start leads.
    first.guard.reset();
    testkit::write_file(dir / "app.test.sock", "left over");
    const auto third = claim_instance(dir.path(), "app.test", {{}, "/"});
    EXPECT_TRUE(third.guard) << third.error;
}

TEST(SingleInstance, AFirstInstanceStillStartingUpGetsTheMessage) {
    testkit::TempDir dir;
    auto first = claim_instance(dir.path(), "app.test", {{}, "/"});
    ASSERT_TRUE(first.guard);
    // The socket exists but nobody serves it yet: the later start's connection waits in the queue.
    std::thread late([&first] {
        std::this_thread::sleep_for(300ms);
        first.guard->listen([](InstanceMessage) {});
    });
    const auto second = claim_instance(dir.path(), "app.test", {{"x"}, "/"});
    late.join();
    EXPECT_TRUE(second.forwarded) << second.error;
}

// A quitting instance may take minutes to finish its recording: a start meanwhile is not handed to
// it (it would be dropped with the program); it waits for its end and then runs, or, when the
// quitting instance outlives the wait, ends saying so.
TEST(SingleInstance, AStartWhileTheRunningInstanceQuitsWaitsForItsEnd) {
    for (const bool first_ends : {true, false}) {
        SCOPED_TRACE(first_ends ? "the quitting instance ends" : "it outlives the wait");
        testkit::TempDir dir;
        auto first = claim_instance(dir.path(), "app.test", {{}, "/"});
        ASSERT_TRUE(first.guard) << first.error;
        std::atomic<int> taken_by_first{0};
        first.guard->listen([&taken_by_first](InstanceMessage) { ++taken_by_first; });
        first.guard->decline_later_starts();

        const auto wait = first_ends ? std::chrono::milliseconds(60s) : std::chrono::milliseconds(1500);
        auto later = std::async(std::launch::async, [&dir, wait] {
            return claim_instance(dir.path(), "app.test", {{"halvo-desktop"}, "/"}, wait);
        });
        if (first_ends) {
            EXPECT_EQ(later.wait_for(700ms), std::future_status::timeout);  // still waiting
            first.guard.reset();
        }
        const auto claim = later.get();
        EXPECT_EQ(taken_by_first, 0);
        if (first_ends) {
            EXPECT_TRUE(claim.guard) << claim.error;
        } else {
            EXPECT_FALSE(claim.guard);
            EXPECT_FALSE(claim.forwarded);
            EXPECT_EQ(claim.error, "l'instance en cours se ferme encore");
        }
    }
}

// An instance that is ending stops answering before it lets go of the lock (its listener gone, its
// socket still open): a start that reaches it then waits for its end and runs. Before, it ended at
// once saying that the running instance did not answer, and nothing ran.
TEST(SingleInstance, AStartThatTheEndingInstanceNoLongerAnswersRunsOnceItHasEnded) {
    testkit::TempDir dir;
    auto first = claim_instance(dir.path(), "app.test", {{}, "/"});
    ASSERT_TRUE(first.guard) << first.error;
    auto later = std::async(std::launch::async, [&dir] {
        return claim_instance(dir.path(), "app.test", {{"halvo-desktop"}, "/"}, std::chrono::milliseconds(60s));
    });
    later.wait_for(700ms);  // the later start reaches the socket that nothing answers any more
    first.guard.reset();
    const auto claim = later.get();
    EXPECT_TRUE(claim.guard) << claim.error;
    EXPECT_FALSE(claim.forwarded);
}

}  // namespace
}  // namespace halvo::shell
