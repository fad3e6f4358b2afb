#pragma once
// One running instance per user: the first start holds a lock and listens on a Unix socket in the
// user's runtime folder; a later start hands its arguments and working folder to it and ends.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace halvo::shell {

struct InstanceMessage {
    std::vector<std::string> args;
    std::string cwd;
};

// $XDG_RUNTIME_DIR, else a private folder under the temporary folder.
std::optional<std::filesystem::path> instance_folder(std::string* error);

class InstanceGuard {
public:
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Starts the listener; on_message runs on the listener's thread, once per later start.
    void listen(std::function<void(InstanceMessage)> on_message);

private:
    friend struct InstanceClaim claim_instance(const std::filesystem::path&, const std::string&,
                                               const InstanceMessage&);
    InstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path);
    void serve();
    int lock_fd_;
    int listen_fd_;
    int wake_fd_[2] = {-1, -1};
    std::filesystem::path socket_path_;
    std::function<void(InstanceMessage)> on_message_;
    std::thread thread_;
};

struct InstanceClaim {
    // The first instance gets the guard; a later one gets nullptr and `forwarded` tells whether the
    // running instance took the message.
    std::unique_ptr<InstanceGuard> guard;
    bool forwarded = false;
    std::string error;
};

// Becomes the running instance, or hands `message` to the running one.
InstanceClaim claim_instance(const std::filesystem::path& folder, const std::string& identifier,
                             const InstanceMessage& message);

// The wire form (one JSON object), exposed for tests.
std::string encode_instance_message(const InstanceMessage& message);
std::optional<InstanceMessage> decode_instance_message(const std::string& text);

}  // namespace halvo::shell
