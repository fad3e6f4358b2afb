#pragma once
// One running instance per user: the first start holds a lock and listens on a Unix socket in the
// user's runtime folder; a later start hands its arguments and working folder to it and ends.
// A restart into another program hands the lock over instead of letting it go: the successor is
// started holding the same lock (its descriptor named by kInheritedLockVariable), so that no
// other start can become a second instance in between, and a successor that cannot be started
// leaves the lock where it was. The successor is also handed a pipe's write end (named by
// kReadinessVariable) and writes one byte once it is the running instance, so that the
// predecessor ends only when a program that runs has taken its place. With them goes a process
// descriptor of the predecessor (named by kPredecessorVariable): the predecessor still finishes
// its work after the successor runs, and the successor can tell when it has ended. The
// predecessor's version (named by kPredecessorVersionVariable) lets the successor say in its log
// which version it took over from.
// The instance answers later starts from the moment it holds the lock: while it starts (until it
// listens), a later start is told so, says once that it waits, and its message is acted upon once
// the instance is ready. A lock newly taken while an instance still listens at the socket (its
// lock file was removed or replaced) makes no second instance: the start hands it its message.
// The instance keeps its names: a lock file or a socket removed or replaced under it (something
// cleaned the folder, or removed it and made it again) is put back, so that a later start finds it.
// The lock is a plain file of the user's own, in a folder of the user's own closed to others;
// whatever else stands at a name is refused with a word that names it.
// An instance that is quitting (finishing a recording may take minutes) declines later starts:
// they wait until it has ended, or a successor took its place, instead of handing it arguments
// it would drop, and say once that they wait. Every step of a later start has a deadline: an
// instance that takes no connection or gives no answer (stopped, frozen) is named by its process
// and the start ends, having left at most one connection in its queue; one that ends meanwhile
// leaves the lock to the waiting start, which becomes the instance.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace halvo::shell {

// The environment variable naming the descriptor of the lock a successor was started with.
inline constexpr const char* kInheritedLockVariable = "HALVO_INSTANCE_LOCK_FD";
// The environment variable naming the descriptor a successor says it runs on.
inline constexpr const char* kReadinessVariable = "HALVO_READY_FD";
// The environment variable naming a process descriptor (pidfd) of the program that started a
// successor; it becomes readable once that program has ended.
inline constexpr const char* kPredecessorVariable = "HALVO_PREDECESSOR_FD";
// The environment variable naming the version of the program that started a successor.
inline constexpr const char* kPredecessorVersionVariable = "HALVO_PREDECESSOR_VERSION";

// How long a later start waits for a quitting instance: past the longest quit, which may finish a
// recording and cut its clips.
inline constexpr std::chrono::milliseconds kQuittingInstanceWait{std::chrono::minutes(6)};
// How long a later start waits for an instance that is starting to be ready: past the slowest
// start on a machine busy with a game.
inline constexpr std::chrono::milliseconds kStartingInstanceWait{std::chrono::minutes(2)};
// How long a later start waits for each step with the running instance (its socket taking the
// connection, the message, the answer) before it takes it for not responding: past the instance's
// own reading of a message on a busy machine.
inline constexpr std::chrono::milliseconds kInstanceAnswerWait{std::chrono::seconds(5)};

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

    // Says this instance is ready: on_message runs on the listener's thread, once per later start,
    // first for those that waited while it started. Until then later starts are told it starts.
    void listen(std::function<void(InstanceMessage)> on_message);
    // From now on later starts are not taken: they wait for this process to end.
    void decline_later_starts();

    // The lock's descriptor, for a successor to be started with.
    int lock_fd() const { return lock_fd_.load(); }
    // Once the successor runs (and holds the lock with this process): stops listening and lets go
    // of this process's hold, leaving the socket's name to the successor.
    void release_to_successor();
    // A successor that died before it ran may have taken the socket's name: the name is bound
    // again here, and later starts reach this process again.
    void listen_again();
    // Tells the predecessor that handed this process the lock that it is now the running
    // instance (listening for later starts); nothing when it was not started as a successor.
    void signal_ready();
    // The process descriptor of the program that handed this process the lock, readable once that
    // program has ended; the caller owns and closes it. -1 when this process was not started as a
    // successor, or at any later call.
    int take_predecessor();
    // The version of the program that handed this process the lock; empty when it was not started
    // as a successor or did not say.
    const std::string& predecessor_version() const { return predecessor_version_; }

private:
    friend std::unique_ptr<InstanceGuard> hold_instance(int lock_fd, int listen_fd,
                                                        const std::filesystem::path& socket_path, int ready_fd,
                                                        int predecessor_fd, std::string predecessor_version);
    InstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path, int ready_fd, int predecessor_fd,
                  std::string predecessor_version);
    void start_serving();
    void stop_serving();
    void wake(char why);
    void serve();
    void settle(int client, InstanceMessage message);
    void keep_names();
    void stop(bool remove_socket);
    std::atomic<int> lock_fd_;
    int listen_fd_;
    int ready_fd_;
    std::atomic<int> predecessor_fd_;
    std::atomic<bool> declining_{false};
    std::atomic<bool> ready_{false};
    std::string predecessor_version_;
    int wake_fd_[2] = {-1, -1};
    std::filesystem::path socket_path_;
    std::filesystem::path lock_path_;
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

// Becomes the running instance, or hands `message` to the running one. A process started as a
// successor (kInheritedLockVariable set) takes the lock it inherited. While the running instance
// starts, this says so once and waits up to `starting_wait` for it to take the message. While it
// declines later starts (it is quitting; said once through shell::report), or closes the
// connection without an answer (it is ending), this waits up to `quitting_wait` for it to end and
// then becomes the running instance, or hands the message to the successor that took its place.
// One that takes no connection or gives no answer within `answer_wait` is not responding: the
// error names its process.
InstanceClaim claim_instance(const std::filesystem::path& folder, const std::string& identifier,
                             const InstanceMessage& message,
                             std::chrono::milliseconds quitting_wait = kQuittingInstanceWait,
                             std::chrono::milliseconds answer_wait = kInstanceAnswerWait,
                             std::chrono::milliseconds starting_wait = kStartingInstanceWait);

// The wire form (one JSON object), exposed for tests.
std::string encode_instance_message(const InstanceMessage& message);
std::optional<InstanceMessage> decode_instance_message(const std::string& text);

}  // namespace halvo::shell
