// A fatal signal after start-up leaves its "plantage : …" line in the log and ends the process,
// whichever thread faults and whatever it holds: the handler runs in a child process that faults
// on the main thread, on a worker of the command pool, inside an allocation, and on a thread of
// its own whose stack overflows; and every thread the program starts gets the stack the handler
// needs then.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "app/setup_app.hpp"
#include "common/signal_stack.hpp"
#include "shell/thread_pool.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace std::chrono_literals;

// Allocation goes through one lock, like the allocator's own, and can be told to fault while it
// holds it: a handler that allocates then waits on that lock for ever.
namespace {
std::mutex g_heap;
std::atomic<bool> g_fault_in_allocation{false};
volatile std::uintptr_t g_unmapped = 16;

void fault() { *reinterpret_cast<volatile int*>(g_unmapped) = 1; }

int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_unmapped == 0) return frame[0];
    return overflow(depth + 1) + frame[0];
}
}  // namespace

void* operator new(std::size_t size) {
    std::lock_guard lock(g_heap);
    if (g_fault_in_allocation.exchange(false)) fault();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::lock_guard lock(g_heap);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

enum class Where { main_thread, worker, inside_allocation, worker_stack_overflow, thread_stack_overflow };

struct Case {
    const char* name;
    Where where;
};

[[noreturn]] void crash_child(const std::filesystem::path& logs, Where where) {
    core::init_log(logs);
    app::install_panic_hook();
    if (where == Where::main_thread) fault();
    if (where == Where::thread_stack_overflow) {
        common::start_thread([] { overflow(0); }).detach();
        for (;;) ::pause();
    }
    static shell::ThreadPool pool(1, 1);
    pool.post([where] {
        if (where == Where::inside_allocation) {
            g_fault_in_allocation = true;
            delete new int(1);
        } else if (where == Where::worker_stack_overflow) {
            overflow(0);
        } else {
            fault();
        }
    });
    for (;;) ::pause();
}

// Waits for the child to end; false when it is still running after the deadline (then killed).
bool wait_end(pid_t pid, int& status, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

TEST(CrashLog, AFaultOnAnyThreadIsLoggedAndEndsTheProcess) {
    const Case cases[] = {
        {"main thread", Where::main_thread},
        {"worker thread", Where::worker},
        {"inside an allocation", Where::inside_allocation},
        {"stack overflow on a worker", Where::worker_stack_overflow},
        {"stack overflow on a thread of its own", Where::thread_stack_overflow},
    };
    core::set_log_clock_for_tests(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir logs;
        const std::string before = core::log_timestamp();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) crash_child(logs.path(), c.where);
        int status = 0;
        ASSERT_TRUE(wait_end(pid, status, 60s)) << "the process froze instead of ending";
        const std::string after = core::log_timestamp();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);

        std::istringstream text(testkit::read_file(logs / "halvo.log"));
        std::string last;
        for (std::string line; std::getline(text, line);) last = line;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(last, m, std::regex(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) (.*))"))) << last;
        EXPECT_EQ(m[2].str(), "[ERREUR] plantage : signal 11 (SIGSEGV)");
        EXPECT_LE(before, m[1].str());
        EXPECT_LE(m[1].str(), after);
    }
}

// A thread started any other way would run the handler on the stack it has just overflowed, and
// end with no line in the log.
TEST(CrashLog, EveryThreadTheProgramsStartGetsTheHandlersStack) {
    const std::regex plain_start(R"(std::j?thread\s*(\w+\s*)?[({]|\bpthread_create\s*\()");
    // The context is read on a thread with a larger stack before any handler exists.
    const std::filesystem::path allowed[] = {"app/launch_app.cpp", "common/signal_stack.hpp"};
    std::vector<std::string> found;
    for (const char* folder : {"app", "common", "core", "league", "overlay", "platform", "record", "serve", "shell",
                               "sidecar", "update"}) {
        const std::filesystem::path root = std::filesystem::path(HALVO_SOURCE_DIR) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const auto relative = entry.path().lexically_relative(HALVO_SOURCE_DIR);
            if (std::find(std::begin(allowed), std::end(allowed), relative) != std::end(allowed)) continue;
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".hpp") continue;
            std::ifstream in(entry.path());
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                if (std::regex_search(line, plain_start)) found.push_back(fmt::format("{}:{}: {}", relative.string(), number, line));
            }
        }
    }
    EXPECT_TRUE(found.empty()) << fmt::format("{}", fmt::join(found, "\n"));
}

}  // namespace
