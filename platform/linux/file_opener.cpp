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
    // The file manager's D-Bus interface selects the file; without one, open its folder. The
    // answer may take many seconds (a file manager being started): it is awaited in the
    // background, never by the caller, which may be the windows' own thread.
    const auto folder = file.parent_path();
    const int rc = launch_program_then(
        {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1", "--type=method_call",
         "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(file),
         "string:"},
        [folder](int status) {
            if (status != 0) open_folder(folder);
        });
    if (rc == 0) return std::nullopt;
    return open_folder(folder);
}

}  // namespace halvo::platform
