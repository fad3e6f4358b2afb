// The signal that lets an idle thread sleep: every way of waking it wakes it, whichever comes
// first, and a notification is taken once. Each wait below would last a day if its wake were lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "common/wake_signal.hpp"

using halvo::common::WakeSignal;
using namespace std::chrono_literals;

namespace {

constexpr auto kForever = std::chrono::hours(24);

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds) ::close(fd);
    }
    void write_byte() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
};

TEST(WakeSignal, EachWakeEndsEachKindOfWait) {
    enum class Wake { notified_before, notified_from_another_thread, stop_requested, descriptor_readable };
    enum class Wait { timed, untimed, with_descriptor, with_descriptors };
    for (const auto wait : {Wait::timed, Wait::untimed, Wait::with_descriptor, Wait::with_descriptors}) {
        for (const auto wake : {Wake::notified_before, Wake::notified_from_another_thread, Wake::stop_requested,
                                Wake::descriptor_readable}) {
            if (wake == Wake::descriptor_readable && wait != Wait::with_descriptor && wait != Wait::with_descriptors)
                continue;
            WakeSignal signal;
            Pipe pipe, quiet;
            std::stop_source source;
            if (wake == Wake::notified_before) signal.notify();
            std::jthread waker([&] {
                if (wake == Wake::notified_from_another_thread) signal.notify();
                if (wake == Wake::stop_requested) source.request_stop();
                if (wake == Wake::descriptor_readable) pipe.write_byte();
            });
            bool notified = false;
            switch (wait) {
                case Wait::timed: notified = signal.wait_for(kForever, source.get_token()); break;
                case Wait::untimed: notified = signal.wait(source.get_token()); break;
                case Wait::with_descriptor: notified = signal.wait_for_readable(pipe.fds[0], source.get_token()); break;
                case Wait::with_descriptors: {
                    // The readable one last, a closed slot between.
                    const int fds[3] = {quiet.fds[0], -1, pipe.fds[0]};
                    notified = signal.wait_for_readable(fds, std::chrono::duration_cast<std::chrono::milliseconds>(kForever),
                                                        source.get_token());
                    break;
                }
            }
            const bool by_notify = wake == Wake::notified_before || wake == Wake::notified_from_another_thread;
            if (wake != Wake::stop_requested) {
                EXPECT_EQ(notified, by_notify) << int(wait) << " " << int(wake);
            }
        }
    }
}

TEST(WakeSignal, ANotificationIsTakenOnceHoweverManyCameBefore) {
    WakeSignal signal;
    Pipe pipe;
    signal.notify();
    signal.notify();
    EXPECT_TRUE(signal.wait_for(kForever));
    EXPECT_FALSE(signal.wait_for(1ms));
    // Taken by a plain wait, it does not wake a later wait beside a descriptor either.
    signal.notify();
    EXPECT_TRUE(signal.wait());
    pipe.write_byte();
    EXPECT_FALSE(signal.wait_for_readable(pipe.fds[0]));
    // With nothing to read, a limited wait ends at its limit.
    Pipe quiet;
    const int fds[1] = {quiet.fds[0]};
    EXPECT_FALSE(signal.wait_for_readable(fds, 1ms));
}

}  // namespace
