#include "tests/kit/process_state.hpp"

#include <fstream>
#include <string>

namespace halvo::testkit {

bool process_gone(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return true;
    // The state follows the name, which is in parentheses and may hold anything.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace halvo::testkit
