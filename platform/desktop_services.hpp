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

}  // namespace halvo::platform
