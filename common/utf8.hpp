#pragma once
// Text from outside (a child program's output, libobs's messages) as valid UTF-8.
#include <string>
#include <string_view>

namespace halvo::common {

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace halvo::common
