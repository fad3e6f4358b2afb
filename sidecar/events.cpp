#include "sidecar/events.hpp"

#include <mutex>

#include "common/sidecar_protocol.hpp"
#include "sidecar/stream_guard.hpp"

namespace halvo::sidecar {

namespace {
std::mutex& event_lock() {
    static auto* m = new std::mutex;  // never destroyed: libobs threads may still write late
    return *m;
}
}  // namespace

void emit_event(const common::json& event) {
    std::string line = common::write_event(event);
    line += '\n';
    std::lock_guard lock(event_lock());
    write_stdout(line);
}

void emit_error(std::string_view message) { emit_event(common::error_event(message)); }

}  // namespace halvo::sidecar
