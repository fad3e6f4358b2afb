#include "shell/opener.hpp"

#include <cctype>

#include <fmt/format.h>

#include "platform/program_launch.hpp"

namespace halvo::shell {

bool opener_accepts(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    const std::string_view rest = url.substr(colon + 1);
    if (rest.empty()) return false;
    // Control characters have no place in an address and could confuse the handler.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    if (scheme == "http" || scheme == "https") return rest.substr(0, 2) == "//" && rest.size() > 2;
    return scheme == "mailto" || scheme == "tel";
}

std::optional<std::string> open_url(std::string_view url) {
    if (!opener_accepts(url)) return fmt::format("adresse refusée : {}", url);
    // "--" is not understood by xdg-open; an address never starts with "-" once its scheme passed.
    const int rc = platform::launch_program({"xdg-open", std::string(url)}, false);
    if (rc < 0) return platform::os_error_text(-rc);
    return std::nullopt;
}

}  // namespace halvo::shell
