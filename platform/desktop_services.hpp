#pragma once
// Desktop services that need the windowing system (clipboard, folder picker). The GTK backend
// installs them at start-up; without it each answers as unavailable.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Returns an error text on failure.
    virtual std::optional<std::string> set_text(std::string_view text) = 0;
};

void install_clipboard(std::shared_ptr<Clipboard> clipboard);
std::shared_ptr<Clipboard> clipboard();

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Shows the system's folder chooser, opened at `start` when given, and blocks the calling
    // thread (never the window thread) until it closes; the chosen folder, or nullopt on cancel
    // or failure.
    virtual std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>& start) = 0;
};

void install_folder_picker(std::shared_ptr<FolderPicker> picker);
std::shared_ptr<FolderPicker> folder_picker();

}  // namespace halvo::platform
