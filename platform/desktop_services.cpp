/*
 * Keeps the installed clipboard and folder picker behind one mutex. The getters return a copy of
 * the shared_ptr, null until one is installed, so a service in use outlives its replacement and is
 * called without the lock.
 */
#include "platform/desktop_services.hpp"

#include <mutex>

namespace halvo::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<Clipboard> g_clipboard;
std::shared_ptr<FolderPicker> g_folder_picker;
}  // namespace

void install_clipboard(std::shared_ptr<Clipboard> c) {
    std::lock_guard lock(g_mutex);
    g_clipboard = std::move(c);
}

std::shared_ptr<Clipboard> clipboard() {
    std::lock_guard lock(g_mutex);
    return g_clipboard;
}

void install_folder_picker(std::shared_ptr<FolderPicker> picker) {
    std::lock_guard lock(g_mutex);
    g_folder_picker = std::move(picker);
}

std::shared_ptr<FolderPicker> folder_picker() {
    std::lock_guard lock(g_mutex);
    return g_folder_picker;
}

}  // namespace halvo::platform
