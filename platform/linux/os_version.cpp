#include "platform/os_version.hpp"

#include <sys/utsname.h>

#include <fstream>

namespace halvo::platform {

namespace {

// PRETTY_NAME of /etc/os-release, unquoted; empty when missing.
std::string pretty_name() {
    std::ifstream in("/etc/os-release");
    std::string line;
    std::string name;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string v = line.substr(12);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        name = v;
    }
    return name;
}

}  // namespace

// The slots of the Windows text "{product} {display version} (build {build})": the distribution's
// pretty name already carries its version, and the kernel release stands for the build.
std::string os_version_text() {
    std::string name = pretty_name();
    if (name.empty()) name = "Linux";
    utsname u{};
    const std::string build = uname(&u) == 0 ? u.release : "0";
    return name + " (build " + build + ")";
}

}  // namespace halvo::platform
