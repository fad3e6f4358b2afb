#include "platform/file_opener.hpp"

#include <cctype>

#include "platform/program_launch.hpp"

namespace halvo::platform {

namespace {

std::string file_uri(const std::filesystem::path& p) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> open_folder(const std::filesystem::path& folder) {
    const int rc = launch_program({"xdg-open", folder.string()}, false);
    if (rc < 0) return os_error_text(-rc);
    return std::nullopt;
}

std::optional<std::string> reveal_file(const std::filesystem::path& file) {
    // The file manager's D-Bus interface selects the file; without one, open its folder.
    const int rc = launch_program({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                   "--type=method_call", "/org/freedesktop/FileManager1",
                                   "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(file), "string:"},
                                  true);
    if (rc == 0) return std::nullopt;
    return open_folder(file.parent_path());
}

}  // namespace halvo::platform
