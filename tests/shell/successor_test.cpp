// The restart into an installed version hands the single-instance lock over: the new program holds
// it from its first instant (no other start can become a second instance in between), and a
// program that cannot be started, or ends before it says it runs, leaves the lock, and the running
// instance, as they were.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "shell/single_instance.hpp"
#include "shell/successor.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::read_file;
using testkit::write_file;

constexpr const char* kSuccessorVariable = "HALVO_TEST_SUCCESSOR_DIR";
constexpr const char* kDiesVariable = "HALVO_TEST_SUCCESSOR_DIES";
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
    // Which process the predecessor's descriptor follows, as the system tells it.
    if (claim.guard) {
        const int predecessor = claim.guard->take_predecessor();
        std::string pid = "none";
        if (predecessor >= 0) {
            const std::string info = read_file(fs::path("/proc/self/fdinfo") / std::to_string(predecessor));
            const auto at = info.find("Pid:");
            pid = at == std::string::npos ? "unknown" : info.substr(at + 4, info.find('\n', at) - at - 4);
            pid.erase(0, pid.find_first_not_of(" \t"));
        }
        publish(fs::path(dir) / "predecessor", pid);
        publish(fs::path(dir) / "predecessor-version", claim.guard->predecessor_version());
    }
    // A new version that dies in its own start-up, after it took the instance's socket.
    if (std::getenv(kDiesVariable)) std::_Exit(1);
    if (claim.guard) {
        std::promise<InstanceMessage> got;
        claim.guard->listen([&got](InstanceMessage m) { got.set_value(std::move(m)); });
        claim.guard->signal_ready();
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

// This process is still the instance: a later start hands its message here.
void expect_later_start_reaches_this_one(const fs::path& dir, std::promise<InstanceMessage>& got, const char* what) {
    const auto later = claim_instance(dir, kIdentifier, {{"halvo-desktop", "--minimized"}, "/"});
    EXPECT_FALSE(later.guard) << what;
    EXPECT_TRUE(later.forwarded) << what << ": " << later.error;
    auto message = got.get_future();
    ASSERT_EQ(message.wait_for(30s), std::future_status::ready) << what;
    EXPECT_EQ(message.get().args, (std::vector<std::string>{"halvo-desktop", "--minimized"})) << what;
}

fs::path this_program() { return fs::read_symlink("/proc/self/exe"); }

TEST(UpdateRestart, TheNewProgramHoldsTheInstanceLockFromItsStart) {
    testkit::TempDir dir;
    auto first = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop"}, "/"});
    ASSERT_TRUE(first.guard) << first.error;
    first.guard->listen([](InstanceMessage) {});

    ::setenv(kSuccessorVariable, dir.path().c_str(), 1);
    const auto error = start_successor(this_program(), {"/ancien/halvo-desktop"}, first.guard->lock_fd(),
                                       kSuccessorReadyLimit, "0.19.3");
    ::unsetenv(kSuccessorVariable);
    ASSERT_EQ(error, std::nullopt);
    // It became the instance while this one still held the lock: the lock went with it, and it
    // can tell when this one has ended and which version this one is.
    EXPECT_EQ(wait_for_file(dir / "claim"), "instance");
    EXPECT_EQ(wait_for_file(dir / "predecessor"), std::to_string(::getpid()));
    EXPECT_EQ(wait_for_file(dir / "predecessor-version"), "0.19.3");

    first.guard->release_to_successor();
    const auto later = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop", "--minimized"}, "/"});
    EXPECT_FALSE(later.guard);
    EXPECT_TRUE(later.forwarded) << later.error;
    EXPECT_EQ(wait_for_file(dir / "message"), "halvo-desktop\n--minimized\n");
}

// The new program's standard error is this one's, where the first start's went: after an update
// its failures are still read where they were (its other streams are closed to it).
TEST(UpdateRestart, TheNewProgramKeepsThisOnesStandardError) {
    testkit::TempDir dir;
    const fs::path program = dir / "HALVO/halvo-desktop";
    write_file(program, "#!/bin/sh\necho 'sortie ignorée'\necho 'erreur de la nouvelle version' >&2\n"
                        "printf r >&\"$HALVO_READY_FD\"\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    auto first = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop"}, "/"});
    ASSERT_TRUE(first.guard) << first.error;

    const fs::path errors = dir / "erreurs.txt";
    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int kept = ::dup(2);
    ::dup2(file, 2);
    const auto error = start_successor(program, {"halvo-desktop"}, first.guard->lock_fd());
    ::dup2(kept, 2);
    ::close(kept);
    ::close(file);
    ASSERT_EQ(error, std::nullopt);
    // It wrote before it said it runs.
    EXPECT_EQ(read_file(errors), "erreur de la nouvelle version\n");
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

        EXPECT_EQ(start_successor(program, {"halvo-desktop"}, first.guard->lock_fd()), c.error) << c.what;
        expect_later_start_reaches_this_one(dir.path(), got, c.what);
    }
}

// The system runs it, but it ends before it is the running instance: a script that fails, a
// program whose shared library is missing (the loader ends it with 127), one that took the
// instance's socket and crashed, one that never says it runs (killed at the limit). Each is a
// failed restart; once this process listens again, a later start reaches it, not a second one.
TEST(UpdateRestart, AProgramThatEndsBeforeItRunsLeavesTheLockHere) {
    struct Case {
        const char* what;
        std::string content;  // empty: this test program, dying after its claim
        std::chrono::milliseconds limit;
        const char* error;
    };
    const Case cases[] = {
        {"exits 1", "#!/bin/sh\nexit 1\n", kSuccessorReadyLimit,
         "la nouvelle version s'est arrêtée à son démarrage (code 1)"},
        {"loader failure", "#!/bin/sh\nexit 127\n", kSuccessorReadyLimit,
         "la nouvelle version s'est arrêtée à son démarrage (code 127)"},
        {"dies after taking the socket", "", kSuccessorReadyLimit,
         "la nouvelle version s'est arrêtée à son démarrage (code 1)"},
        {"never says it runs", "#!/bin/sh\nexec sleep 600\n", 300ms,
         "la nouvelle version ne s'est pas signalée en 0 s ; arrêtée"},
    };
    for (const auto& c : cases) {
        testkit::TempDir dir;
        fs::path program = this_program();
        if (!c.content.empty()) {
            program = dir / "HALVO/halvo-desktop";
            write_file(program, c.content);
            ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        }
        auto first = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop"}, "/"});
        ASSERT_TRUE(first.guard) << first.error;
        std::promise<InstanceMessage> got;
        first.guard->listen([&got](InstanceMessage m) { got.set_value(std::move(m)); });

        ::setenv(kSuccessorVariable, dir.path().c_str(), 1);
        ::setenv(kDiesVariable, "1", 1);
        const auto error = start_successor(program, {"halvo-desktop"}, first.guard->lock_fd(), c.limit);
        ::unsetenv(kSuccessorVariable);
        ::unsetenv(kDiesVariable);
        EXPECT_EQ(error, c.error) << c.what;
        if (c.content.empty()) {
            EXPECT_EQ(read_file(dir / "claim"), "instance") << c.what;
        }
        first.guard->listen_again();

        expect_later_start_reaches_this_one(dir.path(), got, c.what);
    }
}


// What a program this one starts (a web process, the sidecar) finds of the hand-over: the
// variables of its environment that name it, and which of the given descriptors it holds open.
std::string handover_seen_by_a_child(const std::vector<int>& fds) {
    std::string script =
        fmt::format("env | grep -e '^{}=' -e '^{}=' -e '^{}=' -e '^{}=' | cut -d= -f1 | sort;", kInheritedLockVariable,
                    kReadinessVariable, kPredecessorVariable, kPredecessorVersionVariable);
    for (const int fd : fds) script += fmt::format(" [ -e /proc/self/fd/{0} ] && echo 'fd {0}';", fd);
    script += " true";
    FILE* child = ::popen(script.c_str(), "r");
    if (!child) return "popen failed";
    std::string out;
    char buffer[256];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, child)) out.append(buffer, n);
    ::pclose(child);
    return out;
}

// Started with the hand-over's variables, whether or not the lock they name holds: the variables
// leave the environment and the descriptors that came with them reach no program this one starts.
// Without the lock this process is no successor: the pipe is closed, so the program that started
// it hears at once that it did not take over.
TEST(UpdateRestart, TheHandOverReachesNoProgramThisOneStarts) {
    struct Case {
        const char* what;
        // The lock variable's value, from the lock's descriptor and another file's; null: unset.
        std::function<std::optional<std::string>(int lock, int other)> lock_variable;
        bool successor;
    };
    const Case cases[] = {
        {"the lock", [](int lock, int) { return std::to_string(lock); }, true},
        {"no lock variable", [](int, int) { return std::nullopt; }, false},
        {"not a number", [](int, int) { return std::string("trois"); }, false},
        {"a closed descriptor", [](int, int) { return std::string("999"); }, false},
        {"another file", [](int, int other) { return std::to_string(other); }, false},
    };
    for (const auto& c : cases) {
        testkit::TempDir dir;
        // As a predecessor hands them over: open across the start, not closed on exec.
        const int lock = ::open((dir / (std::string(kIdentifier) + ".lock")).c_str(), O_RDWR | O_CREAT, 0600);
        const int other = ::open((dir / "autre").c_str(), O_RDWR | O_CREAT, 0600);
        int ready[2] = {-1, -1};
        ASSERT_EQ(::pipe(ready), 0);
        const int predecessor = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
        ASSERT_GE(predecessor, 0);
        ASSERT_EQ(::fcntl(predecessor, F_SETFD, 0), 0);
        if (const auto value = c.lock_variable(lock, other)) ::setenv(kInheritedLockVariable, value->c_str(), 1);
        ::setenv(kReadinessVariable, std::to_string(ready[1]).c_str(), 1);
        ::setenv(kPredecessorVariable, std::to_string(predecessor).c_str(), 1);
        ::setenv(kPredecessorVersionVariable, "0.19.3", 1);

        auto claim = claim_instance(dir.path(), kIdentifier, {{"halvo-desktop"}, "/"});
        ASSERT_TRUE(claim.guard) << c.what << ": " << claim.error;
        EXPECT_EQ(handover_seen_by_a_child({ready[1], predecessor}), "") << c.what;
        EXPECT_EQ(::getenv(kInheritedLockVariable), nullptr) << c.what;

        // The starting program hears the end of the pipe only once this one no longer holds it.
        pollfd heard{ready[0], POLLIN, 0};
        EXPECT_EQ(::poll(&heard, 1, 0), c.successor ? 0 : 1) << c.what;
        const int taken = claim.guard->take_predecessor();
        EXPECT_EQ(taken >= 0, c.successor) << c.what;
        if (taken >= 0) ::close(taken);
        claim.guard.reset();
        EXPECT_EQ(::poll(&heard, 1, 0), 1) << c.what;
        ::close(ready[0]);
        if (!c.successor) ::close(lock);
        ::close(other);
    }
}

}  // namespace
}  // namespace halvo::shell
