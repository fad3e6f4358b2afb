// The restart into an installed version hands the single-instance lock over: the new program holds
// it from its first instant (no other start can become a second instance in between), and a
// program that cannot be started leaves the lock, and the running instance, as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "shell/single_instance.hpp"
#include "shell/updater.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::read_file;
using testkit::write_file;

constexpr const char* kSuccessorVariable = "HALVO_TEST_SUCCESSOR_DIR";
constexpr const char* kIdentifier = "app.test";

// Written whole (by a rename), so that a reader never sees half of it.
void publish(const fs::path& file, const std::string& text) {
    write_file(fs::path(file) += ".part", text);
    fs::rename(fs::path(file) += ".part", file);
}

// This test program, started again as the new version: it claims the instance as the real
// program does at start-up, says how, and as the instance waits for one later start's message.
[[maybe_unused]] const bool kRunAsSuccessor = [] {
    const char* dir = std::getenv(kSuccessorVariable);
    if (!dir) return false;
    auto claim = claim_instance(dir, kIdentifier, {{"successeur"}, "/"});
    publish(fs::path(dir) / "claim", claim.guard ? "instance" : claim.forwarded ? "forwarded" : "error " + claim.error);
    if (claim.guard) {
        std::promise<InstanceMessage> got;
        claim.guard->listen([&got](InstanceMessage m) { got.set_value(std::move(m)); });
        auto message = got.get_future();
        if (message.wait_for(60s) == std::future_status::ready) {
            std::string args;
            for (const auto& a : message.get().args) args += a + "\n";
            publish(fs::path(dir) / "message", args);
        }
    }
    std::_Exit(0);
}();

std::string wait_for_file(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return fs::exists(file) ? read_file(file) : "";
}

fs::path this_program() { return fs::read_symlink("/proc/self/exe"); }

TEST(UpdateRestart, TheNewProgramHoldsTheInstanceLockFromItsStart) {
    testkit::TempDir dir;
    auto first = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop"}, "/"});
    ASSERT_TRUE(first.guard) << first.error;
    first.guard->listen([](InstanceMessage) {});

    ::setenv(kSuccessorVariable, dir.path().c_str(), 1);
    const auto error = start_installed_program(this_program(), {"/ancien/halvo-desktop"}, first.guard->lock_fd());
    ::unsetenv(kSuccessorVariable);
    ASSERT_EQ(error, std::nullopt);
    // It became the instance while this one still held the lock: the lock went with it.
    EXPECT_EQ(wait_for_file(dir / "claim"), "instance");

    first.guard->release_to_successor();
    const auto later = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop", "--minimized"}, "/"});
    EXPECT_FALSE(later.guard);
    EXPECT_TRUE(later.forwarded) << later.error;
    EXPECT_EQ(wait_for_file(dir / "message"), "halvo-desktop\n--minimized\n");
}

// The system refuses to run it: not executable (as on a noexec mount), an interpreter that is not
// there, no program at all. The error is told, and this process is still the instance: a later
// start hands its message here instead of becoming a second instance.
TEST(UpdateRestart, AProgramThatCannotStartLeavesTheLockHere) {
    struct Case {
        const char* what;
        std::string content;  // empty: no file
        unsigned mode;
        const char* error;
    };
    const Case cases[] = {
        {"not executable", "#!/bin/sh\n", 0644, "Permission denied (os error 13)"},
        {"interpreter missing", "#!/nonexistent/sh\n", 0755, "No such file or directory (os error 2)"},
        {"no program", "", 0, "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        testkit::TempDir dir;
        const fs::path program = dir / "HALVO/halvo-desktop";
        if (!c.content.empty()) {
            write_file(program, c.content);
            ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
        }
        auto first = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop"}, "/"});
        ASSERT_TRUE(first.guard) << first.error;
        std::promise<InstanceMessage> got;
        first.guard->listen([&got](InstanceMessage m) { got.set_value(std::move(m)); });

        EXPECT_EQ(start_installed_program(program, {"halvo-desktop"}, first.guard->lock_fd()), c.error) << c.what;
        const auto later = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop", "--minimized"}, "/"});
        EXPECT_FALSE(later.guard) << c.what;
        EXPECT_TRUE(later.forwarded) << c.what << ": " << later.error;
        auto message = got.get_future();
        ASSERT_EQ(message.wait_for(30s), std::future_status::ready) << c.what;
        EXPECT_EQ(message.get().args, (std::vector<std::string>{"halvo-desktop", "--minimized"})) << c.what;
    }
}

}  // namespace
}  // namespace halvo::shell
