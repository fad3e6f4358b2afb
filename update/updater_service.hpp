#pragma once
// The pages' updater commands over the command bridge: "plugin:updater|check" {timeout} answers
// the offer ({version, notes, pub_date}) or null; "plugin:updater|download_and_install" {version}
// reports its progress on the event "plugin:updater|progress", puts the new version in place and
// starts it, then answers null, after which this program ends. When the new version cannot be
// started or ends before it runs, the replaced version goes back in place and it answers
// {"restarted": false, "running": <this version>, "error": <why>}; this program goes on as the
// running instance.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "shell/responder.hpp"
#include "update/updater.hpp"

namespace halvo::update {

inline constexpr std::string_view kUpdaterProgressEvent = "plugin:updater|progress";

struct UpdaterHost {
    std::function<void(std::function<void()>)> spawn;                // off the window's thread
    std::function<void(const std::string& payload)> progress;        // to the calling window
    // Starts the installed program as the next instance; on success this program ends once the
    // answer went out. Returns the error text when it could not be started.
    std::function<std::optional<std::string>(const std::filesystem::path& program)> restart;
};

// False when the command is not one of the updater's.
bool serve_updater_command(Updater& updater, std::string_view command, const common::ordered_json& args,
                           shell::Responder responder, const UpdaterHost& host);

}  // namespace halvo::update
