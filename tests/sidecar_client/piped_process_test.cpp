#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <set>
#include <thread>

#include "platform/piped_process.hpp"
#include "tests/kit/process_state.hpp"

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

TEST(PipedChild, TerminateKillsItWithWhatItStartedAndWaits) {
    // A child that started a process of its own and tells its pid, as the sidecar's muxer.
    auto child = start("/bin/sh");
    auto in = child.take_stdin();
    auto out = child.take_stdout();
    ASSERT_EQ(write_all(in.get(), "sleep 3600 & echo $!\n"), std::nullopt);
    std::string line;
    char c = 0;
    while (::read(out.get(), &c, 1) == 1 && c != '\n') line += c;
    const pid_t grandchild = std::stoi(line);
    EXPECT_TRUE(std::holds_alternative<StillRunning>(child.poll()));
    child.terminate();
    EXPECT_EQ(child.exit_code(), 128 + SIGKILL);
    EXPECT_EQ(std::get<Exited>(child.poll()).code, 128 + SIGKILL);
    // Killed with it: nothing of the child's group may go on holding a file open. Left alone it
    // would live an hour; a killed process ends as soon as the system gets to it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!testkit::process_gone(grandchild) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(testkit::process_gone(grandchild)) << "the process it started outlived it";
    if (!testkit::process_gone(grandchild)) ::kill(grandchild, SIGKILL);
}

TEST(PipedChild, MissingProgram) {
    auto started = PipedChild::start("/nulle-part/halvo-obs");
    ASSERT_TRUE(std::holds_alternative<int>(started));
    EXPECT_EQ(std::get<int>(started), ENOENT);
}

}  // namespace
}  // namespace halvo::platform
