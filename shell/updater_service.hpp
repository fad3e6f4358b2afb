#pragma once
// The pages' updater commands over the command bridge: "plugin:updater|check" {timeout} answers
// the offer ({version, notes, pub_date}) or null; "plugin:updater|download_and_install" {version}
// reports its progress on the event "plugin:updater|progress" and answers null once the new
// version is in place, after which the program restarts into it.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "shell/responder.hpp"
#include "shell/updater.hpp"

namespace halvo::shell {

inline constexpr std::string_view kUpdaterProgressEvent = "plugin:updater|progress";

struct UpdaterHost {
    std::function<void(std::function<void()>)> spawn;                // off the window's thread
    std::function<void(const std::string& payload)> progress;        // to the calling window
    std::function<void(const std::filesystem::path& program)> restart;  // after the answer went out
};

// False when the command is not one of the updater's.
bool serve_updater_command(Updater& updater, std::string_view command, const common::ordered_json& args,
                           Responder responder, const UpdaterHost& host);

}  // namespace halvo::shell
