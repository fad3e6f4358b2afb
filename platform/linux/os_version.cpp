#include "platform/os_version.hpp"

#include <sys/utsname.h>

#include <fstream>

namespace halvo::platform {

std::string os_version_text() {
    std::string name = "Linux";
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string v = line.substr(12);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        if (!v.empty()) name = v;
    }
    utsname u{};
    if (uname(&u) == 0) return name + " (noyau " + u.release + ")";
    return name;
}

}  // namespace halvo::platform
