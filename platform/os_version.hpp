#pragma once
#include <string>

namespace halvo::platform {

// The system's name and version as one text: /etc/os-release PRETTY_NAME and the kernel release.
std::string os_version_text();

}  // namespace halvo::platform
