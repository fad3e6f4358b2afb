#include "sidecar/quit_signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "common/signal_stack.hpp"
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

// Never runs while the signals are blocked: the watcher takes them. A caught signal, unlike an
// ignored one, gets its default action back in a program we start.
void on_quit_signal(int) {}

void set_quit_signal_action(void (*action)(int)) {
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void block_quit_signals() {
    const pid_t parent = ::getppid();
    const sigset_t set = quit_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // libobs starts its muxer with an empty signal mask: caught here rather than ignored, the
    // signals keep their default action there, so a stop, the end of the session or our own
    // way out can still end a muxer that hangs. The file it writes is fragmented: a muxer ended
    // early leaves it playable up to its last fragment.
    set_quit_signal_action(on_quit_signal);
    // Sent to the process, so the watcher's sigwait takes it. A parent gone before the request
    // is seen by its pid changing; one gone even earlier closed our input, which ends us too.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::kill(::getpid(), SIGTERM);
}

void watch_quit_signals() {
    try {
        common::start_thread([] {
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
