#include "shell/capabilities.hpp"

namespace halvo::shell {

Capabilities Capabilities::from_json(const common::json& list) {
    Capabilities caps;
    if (!list.is_array()) return caps;
    for (const auto& cap : list) {
        if (!cap.is_object()) continue;
        if (cap.contains("local") && !(cap["local"].is_boolean() && cap["local"].get<bool>())) continue;
        if (!cap.contains("windows") || !cap["windows"].is_array()) continue;
        if (!cap.contains("permissions") || !cap["permissions"].is_array()) continue;
        for (const auto& label : cap["windows"]) {
            if (!label.is_string()) continue;
            for (const auto& p : cap["permissions"]) {
                // A permission is a name, or an object naming it with its scope; the scopes the
                // framework knows (the opener's schemes) are enforced by the service itself.
                if (p.is_string()) {
                    caps.allow(label.get<std::string>(), p.get<std::string>());
                } else if (p.is_object() && p.contains("identifier") && p["identifier"].is_string()) {
                    caps.allow(label.get<std::string>(), p["identifier"].get<std::string>());
                }
            }
        }
    }
    return caps;
}

void Capabilities::allow(std::string_view label, std::string_view permission) {
    by_label_[std::string(label)].insert(std::string(permission));
}

bool Capabilities::allows(std::string_view label, std::string_view permission) const {
    const auto it = by_label_.find(label);
    return it != by_label_.end() && it->second.count(permission) > 0;
}

}  // namespace halvo::shell
