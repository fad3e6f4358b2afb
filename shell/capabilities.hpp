#pragma once
// Which of the framework's own services ("plugin:…" commands) a window may call. The program's own
// commands are not listed here: every window may call them.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace halvo::shell {

class Capabilities {
public:
    // Reads the configuration's capability list; only capabilities for local pages count.
    static Capabilities from_json(const common::json& list);
    void allow(std::string_view label, std::string_view permission);
    bool allows(std::string_view label, std::string_view permission) const;

private:
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> by_label_;
};

}  // namespace halvo::shell
