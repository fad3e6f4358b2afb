#include "sidecar/quit_signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "sidecar/command_channel.hpp"

namespace halvo::sidecar {

namespace {

std::atomic<CommandChannel*> g_channel{nullptr};

sigset_t quit_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&set, sig);
    return set;
}

void set_quit_signal_action(void (*action)(int)) {
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void block_quit_signals() {
    const sigset_t set = quit_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // libobs writes the file through a muxer process of its own, in our process group, which a
    // signal to the group would end before the file's index is written. Children start with an
    // empty mask but keep ignored signals ignored, so the muxer outlives the signal and finishes
    // the file when the stop closes its input. Blocked, the signals still wait for sigwait here.
    set_quit_signal_action(SIG_IGN);
}

void watch_quit_signals() {
    try {
        std::thread([] {
            const sigset_t set = quit_signal_set();
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) != 0) continue;
                CommandChannel* channel = g_channel.load();
                if (!channel) std::_Exit(128 + sig);
                channel->interrupt();
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without the watcher the signals keep their default action.
        set_quit_signal_action(SIG_DFL);
        sigset_t set = quit_signal_set();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

void hand_quit_signals_to(CommandChannel& channel) { g_channel.store(&channel); }

}  // namespace halvo::sidecar
