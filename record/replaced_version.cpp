#include "record/replaced_version.hpp"

#include <poll.h>
#include <unistd.h>

#include <span>

#include <fmt/format.h>

#include "core/log.hpp"
#include "shell/single_instance.hpp"

namespace halvo::record {

using namespace state;

namespace {

// A process descriptor reads as ready once its process has ended; a broken one ends the wait too.
bool ended(int predecessor) {
    pollfd p{predecessor, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

}  // namespace

bool wait_for_replaced_version(shell::App& app, RecordControl& control, std::stop_token stop,
                               std::chrono::milliseconds limit) {
    auto* guard = app.instance();
    const int predecessor = guard ? guard->take_predecessor() : -1;
    if (predecessor < 0) return true;
    core::write_log("INFO", replaced_version_text::kWaiting);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool begin = true;
    for (;;) {
        if (stop.stop_requested() || control.quitting.load()) {
            begin = false;
            break;
        }
        if (ended(predecessor)) {
            core::write_log("INFO", replaced_version_text::kEnded);
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            core::write_log("INFO", fmt::format(fmt::runtime(replaced_version_text::kLimit),
                                                std::chrono::ceil<std::chrono::seconds>(limit).count()));
            break;
        }
        // A quit notifies the signal; a command from the pages wakes it too and waits again.
        control.wake.wait_for_readable(std::span(&predecessor, 1), left, stop);
    }
    ::close(predecessor);
    return begin;
}

}  // namespace halvo::record
