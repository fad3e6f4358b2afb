/*
 * Enters background mode on a short-lived thread, which reads its own CPU and disk priorities, and
 * then checks that the calling thread's nice value has not moved.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/thread_priority.hpp"

namespace halvo::platform {
namespace {

TEST(BackgroundMode, LowestPriorityForTheCallingThreadOnly) {
    const auto own_tid = static_cast<id_t>(::syscall(SYS_gettid));
    const int own_nice = ::getpriority(PRIO_PROCESS, own_tid);
    int nice = 0;
    long io_class = -1;
    std::thread([&] {
        enter_background_mode();
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        nice = ::getpriority(PRIO_PROCESS, tid);
        const long ioprio = ::syscall(SYS_ioprio_get, 1, static_cast<int>(tid));
        // The class sits above 13 bits of data: 24576 >> 13 = 3. A negative result is kept as it
        // is.
        io_class = ioprio < 0 ? ioprio : ioprio >> 13;
    }).join();
    EXPECT_EQ(nice, 19);
    EXPECT_EQ(io_class, 3);  // idle
    EXPECT_EQ(::getpriority(PRIO_PROCESS, own_tid), own_nice);
}

}  // namespace
}  // namespace halvo::platform
