#include "platform/desktop_services.hpp"

#include <mutex>

namespace halvo::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<Clipboard> g_clipboard;
}  // namespace

void install_clipboard(std::shared_ptr<Clipboard> c) {
    std::lock_guard lock(g_mutex);
    g_clipboard = std::move(c);
}

std::shared_ptr<Clipboard> clipboard() {
    std::lock_guard lock(g_mutex);
    return g_clipboard;
}

}  // namespace halvo::platform
