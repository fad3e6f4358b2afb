#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/piped_process.hpp"

namespace halvo::platform {
namespace {

using namespace std::chrono_literals;

PipedChild start(const char* program) {
    auto started = PipedChild::start(program);
    if (auto* error = std::get_if<int>(&started)) throw std::runtime_error(std::to_string(*error));
    return std::move(std::get<PipedChild>(started));
}

ChildState poll_until_exit(PipedChild& child) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        auto state = child.poll();
        if (!std::holds_alternative<StillRunning>(state) || std::chrono::steady_clock::now() > deadline) return state;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(PipedChild, ThreePipesAndNothingElse) {
    // A descriptor of ours without close-on-exec must not reach the child.
    const int leaky = ::open("/dev/null", O_RDONLY);
    auto child = start("/bin/cat");
    ::close(leaky);
    auto in = child.take_stdin();
    auto out = child.take_stdout();
    ASSERT_EQ(write_all(in.get(), "bonjour\n"), std::nullopt);
    char buffer[16] = {};
    EXPECT_EQ(::read(out.get(), buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer), "bonjour\n");

    // Looked at once cat answered: while the loader runs, the child holds its libraries open.
    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid()) + "/fd"))
        fds.insert(entry.path().filename().string());
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
    // Its own process group: a signal to ours does not reach it.
    EXPECT_EQ(::getpgid(child.pid()), child.pid());
    EXPECT_NE(::getpgid(child.pid()), ::getpgrp());

    in.reset();  // cat ends at the end of its input
    EXPECT_TRUE(std::holds_alternative<Exited>(poll_until_exit(child)));
}

TEST(PipedChild, CollectedExitIsRemembered) {
    auto child = start("/bin/sh");
    auto in = child.take_stdin();
    ASSERT_EQ(write_all(in.get(), "exit 3\n"), std::nullopt);
    auto state = poll_until_exit(child);
    ASSERT_TRUE(std::holds_alternative<Exited>(state));
    EXPECT_EQ(std::get<Exited>(state).code, 3);
    // Asked again, and after a terminate that must not signal the old pid: still the same answer.
    child.terminate();
    EXPECT_EQ(std::get<Exited>(child.poll()).code, 3);
    EXPECT_EQ(child.exit_code(), 3);
}

TEST(PipedChild, TerminateKillsAndWaits) {
    auto child = start("/bin/cat");
    EXPECT_TRUE(std::holds_alternative<StillRunning>(child.poll()));
    child.terminate();
    EXPECT_EQ(child.exit_code(), 128 + SIGKILL);
    EXPECT_EQ(std::get<Exited>(child.poll()).code, 128 + SIGKILL);
}

TEST(PipedChild, MissingProgram) {
    auto started = PipedChild::start("/nulle-part/halvo-obs");
    ASSERT_TRUE(std::holds_alternative<int>(started));
    EXPECT_EQ(std::get<int>(started), ENOENT);
}

}  // namespace
}  // namespace halvo::platform
