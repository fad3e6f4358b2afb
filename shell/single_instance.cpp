#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "common/json.hpp"
#include "shell/report.hpp"

namespace halvo::shell {

namespace fs = std::filesystem;

namespace {

// A message never needs more; a larger one is cut off and dropped.
constexpr std::size_t kMaxMessage = 256 * 1024;
constexpr int kReadTimeoutMs = 2000;
// The running instance's one-byte answer: the message taken, unreadable, or declined while it is
// quitting.
constexpr char kTaken = 'k';
constexpr char kUnreadable = 'x';
constexpr char kDeclined = 'q';
// How often a declined start looks again whether the quitting instance has ended (at once when it
// ends), and how often a start that finds no listener, or a full queue, tries again.
constexpr auto kDeclinedRetry = std::chrono::milliseconds(250);
constexpr auto kConnectRetry = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;

int millis_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : int(left);
}

// Waits for `events` on `fd` until the deadline: false when it passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, millis_left(deadline));
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

std::string errno_text(int e) { return fmt::format("{} (os error {})", std::strerror(e), e); }

bool fill_address(const fs::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

enum class Sent { Whole, Closed, TimedOut };

// Writes the whole of `data` on a non-blocking socket, within the deadline.
Sent write_all(int fd, const std::string& data, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, deadline)) return Sent::TimedOut;
            continue;
        }
        if (n <= 0) return Sent::Closed;
        done += static_cast<std::size_t>(n);
    }
    return Sent::Whole;
}

// Reads until the peer closes its side, within the deadline.
std::optional<std::string> read_message(int fd) {
    std::string data;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return data;
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > kMaxMessage) return std::nullopt;
    }
}

// The descriptor number the variable names, -1 when it names none. The variable goes either way,
// so that nothing this process starts takes it for its own.
int named_descriptor(const char* variable) {
    const char* text = std::getenv(variable);
    if (!text) return -1;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    const bool readable = *text >= '0' && *text <= '9' && *end == '\0' && fd > 2 && fd < (1 << 20);
    ::unsetenv(variable);
    return readable ? int(fd) : -1;
}

// A descriptor taken over: closed on this process's own starts of other programs.
int kept(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// The lock a predecessor started this process with, when the variable names a descriptor open on
// that very lock file; -1 otherwise.
int inherited_lock(const fs::path& lock_path) {
    const int fd = named_descriptor(kInheritedLockVariable);
    if (fd < 0) return -1;
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::lstat(lock_path.c_str(), &named) != 0 || !S_ISREG(held.st_mode) ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        return -1;
    }
    return kept(fd);
}

// The pipe a predecessor waits on for this process to run, when the variable names a descriptor
// open for writing on a pipe; -1 otherwise.
int inherited_readiness() {
    const int fd = named_descriptor(kReadinessVariable);
    if (fd < 0) return -1;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || flags < 0 || (flags & O_ACCMODE) != O_WRONLY) return -1;
    return kept(fd);
}

// The predecessor's process descriptor, when the variable names one; -1 otherwise. Anything else
// (a pipe, a file) would read as ended at once.
int inherited_predecessor() {
    const int fd = named_descriptor(kPredecessorVariable);
    if (fd < 0) return -1;
    // Signal 0 checks the descriptor only: one of a process already ended answers ESRCH.
    if (::syscall(SYS_pidfd_send_signal, fd, 0, nullptr, 0) != 0 && errno != ESRCH && errno != EPERM) return -1;
    return kept(fd);
}

// The predecessor's version, when the variable names one as versions are written; empty otherwise.
// The variable goes either way.
std::string inherited_predecessor_version() {
    const char* text = std::getenv(kPredecessorVersionVariable);
    std::string version = text ? text : "";
    ::unsetenv(kPredecessorVersionVariable);
    const bool readable = !version.empty() && version.size() <= 64 &&
                          version.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.+-") ==
                              std::string::npos;
    return readable ? version : std::string();
}

std::optional<int> bind_listener(const sockaddr_un& addr, std::string* error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        if (error) *error = errno_text(errno);
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    return fd;
}

// The running instance writes its process number into the lock file, for a later start to name it
// when it does not answer.
void note_holder(int lock_fd) {
    const std::string pid = fmt::format("{}\n", ::getpid());
    if (::ftruncate(lock_fd, 0) != 0) return;
    [[maybe_unused]] const auto n = ::pwrite(lock_fd, pid.data(), pid.size(), 0);
}

// The process number the lock file names; 0 when it names none.
pid_t noted_holder(const fs::path& lock_path) {
    const int fd = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[24] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return text[0] >= '0' && text[0] <= '9' && (*end == '\n' || *end == '\0') && pid > 0 && pid < (1L << 30) ? pid_t(pid)
                                                                                                        : 0;
}

// The process listening at the other end of a connection; 0 when the system does not say.
pid_t peer_process(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.pid <= 0) return 0;
    return cred.pid;
}

// Waits until the process has ended, or the time given: a declined start looks again at once when
// the quitting instance is gone, and otherwise at this pace.
void wait_for_process_end(pid_t pid, std::chrono::milliseconds most) {
    const int fd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd < 0) {
        // Ended already, or a system without process descriptors: the pace alone.
        if (errno != ESRCH) std::this_thread::sleep_for(most);
        return;
    }
    wait_for(fd, POLLIN, Clock::now() + most);
    ::close(fd);
}

}  // namespace

std::string encode_instance_message(const InstanceMessage& message) {
    common::json j;
    j["args"] = message.args;
    j["cwd"] = message.cwd;
    return common::dump_json(j);
}

std::optional<InstanceMessage> decode_instance_message(const std::string& text) {
    const auto j = common::parse_json(text);
    if (!j || !j->is_object()) return std::nullopt;
    InstanceMessage m;
    if (j->contains("args") && (*j)["args"].is_array()) {
        for (const auto& a : (*j)["args"]) {
            if (!a.is_string()) return std::nullopt;
            m.args.push_back(a.get<std::string>());
        }
    } else {
        return std::nullopt;
    }
    if (j->contains("cwd") && (*j)["cwd"].is_string()) m.cwd = (*j)["cwd"].get<std::string>();
    return m;
}

std::optional<fs::path> instance_folder(std::string* error) {
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x && fs::path(x).is_absolute()) return fs::path(x);
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / fmt::format("halvo-{}", ::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = errno_text(errno);
        return std::nullopt;
    }
    // Someone else's folder (or a link to one) must not become our rendezvous.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        if (error) *error = fmt::format("dossier d'exécution non sûr : {}", dir.string());
        return std::nullopt;
    }
    return dir;
}

InstanceGuard::InstanceGuard(int lock_fd, int listen_fd, fs::path socket_path, int ready_fd, int predecessor_fd,
                             std::string predecessor_version)
    : lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      ready_fd_(ready_fd),
      predecessor_fd_(predecessor_fd),
      predecessor_version_(std::move(predecessor_version)),
      socket_path_(std::move(socket_path)) {}

InstanceGuard::~InstanceGuard() {
    stop(true);
    if (ready_fd_ >= 0) ::close(ready_fd_);
    if (const int fd = take_predecessor(); fd >= 0) ::close(fd);
}

int InstanceGuard::take_predecessor() { return predecessor_fd_.exchange(-1); }

void InstanceGuard::signal_ready() {
    if (ready_fd_ < 0) return;
    const char ready = 'r';
    while (::write(ready_fd_, &ready, 1) < 0 && errno == EINTR) {
    }
    ::close(ready_fd_);
    ready_fd_ = -1;
}

void InstanceGuard::listen_again() {
    if (listen_fd_ < 0) return;
    sockaddr_un addr{};
    if (!fill_address(socket_path_, addr)) return;
    auto on_message = on_message_;
    const bool listening = thread_.joinable();
    if (listening) {
        const char stop = 1;
        [[maybe_unused]] auto n = ::write(wake_fd_[1], &stop, 1);
        thread_.join();
        for (int& fd : wake_fd_) {
            ::close(fd);
            fd = -1;
        }
    }
    // The lock is still ours: whatever holds the name now is stale.
    ::unlink(socket_path_.c_str());
    if (const auto fd = bind_listener(addr, nullptr)) {
        ::close(listen_fd_);
        listen_fd_ = *fd;
    }
    if (listening) listen(std::move(on_message));
}

// Whoever holds the lock owns the socket's name: a successor may have bound it already.
void InstanceGuard::release_to_successor() { stop(false); }

void InstanceGuard::stop(bool remove_socket) {
    if (thread_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] auto n = ::write(wake_fd_[1], &stop, 1);
        thread_.join();
    }
    for (int& fd : wake_fd_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (listen_fd_ < 0) return;
    ::close(listen_fd_);
    listen_fd_ = -1;
    if (remove_socket) {
        std::error_code ec;
        fs::remove(socket_path_, ec);
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
}

void InstanceGuard::listen(std::function<void(InstanceMessage)> on_message) {
    if (thread_.joinable()) return;
    on_message_ = std::move(on_message);
    if (::pipe2(wake_fd_, O_CLOEXEC) != 0) return;
    thread_ = common::start_thread([this] { serve(); });
}

void InstanceGuard::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const auto text = read_message(client);
        std::optional<InstanceMessage> message;
        if (text) message = decode_instance_message(*text);
        // The answer tells the later start that its message arrived, or that it is declined and the
        // later start should wait for this process to end.
        // A start that gave up waiting (this process was stopped, or too slow) has closed its end
        // and ended saying so: its message, found in the queue later, is not acted upon.
        const char ack = !message ? kUnreadable : declining_ ? kDeclined : kTaken;
        const bool heard = ::send(client, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
        ::close(client);
        if (heard && ack == kTaken && on_message_) on_message_(std::move(*message));
    }
}

namespace {

// What one attempt found of the running instance, beyond a claim it settles.
enum class Found {
    Settled,        // the lock taken, the message handed over, or an error
    Quitting,       // the running instance declined the message: it is quitting
    Gone,           // it closed the connection without an answer: it is ending
    NotResponding,  // it took no connection, or gave no answer, within the deadline
};

// What a start says while it waits for a quitting instance, and when the running one does not
// answer; with its process number.
constexpr const char* kWaitingForTheEnd =
    "instance unique : le HALVO en cours termine son enregistrement et se ferme ; ce démarrage attend sa fin "
    "(processus {})";
constexpr const char* kNotResponding = "l'instance en cours ne répond pas (processus {})";

}  // namespace

struct InstanceAttempt {
    Found found = Found::Settled;
    pid_t holder = 0;  // the running instance's process, when it is known
};

// One attempt: the lock, else the running instance's socket, each step within `answer_wait`.
InstanceClaim claim_once(const fs::path& folder, const std::string& identifier, const InstanceMessage& message,
                         std::chrono::milliseconds answer_wait, InstanceAttempt* attempt) {
    InstanceClaim claim;
    Found* found = &attempt->found;
    pid_t* holder = &attempt->holder;
    const fs::path lock_path = folder / (identifier + ".lock");
    const fs::path socket_path = folder / (identifier + ".sock");
    // All four are taken out of the environment, whatever the lock: the web processes and the
    // sidecar this process starts must not take them for their own.
    int lock_fd = inherited_lock(lock_path);
    int ready_fd = inherited_readiness();
    int predecessor_fd = inherited_predecessor();
    std::string predecessor_version = inherited_predecessor_version();
    const auto close_inherited = [&] {
        if (ready_fd >= 0) ::close(ready_fd);
        if (predecessor_fd >= 0) ::close(predecessor_fd);
        ready_fd = predecessor_fd = -1;
    };
    // Without the lock this process is no successor: what came with the lock is not its to keep,
    // and the program that started it hears at once that it did not take over.
    if (lock_fd < 0) {
        close_inherited();
        predecessor_version.clear();
        lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (lock_fd < 0) {
        claim.error = fmt::format("{} : {}", lock_path.string(), errno_text(errno));
        return claim;
    }
    sockaddr_un addr{};
    if (!fill_address(socket_path, addr)) {
        ::close(lock_fd);
        close_inherited();
        claim.error = fmt::format("chemin trop long : {}", socket_path.string());
        return claim;
    }

    // The lock is asked for again at each try: an instance that ends (or is killed) while this
    // start looks for its socket leaves it free, and this start then becomes the instance.
    const std::string payload = encode_instance_message(message);
    const auto deadline = Clock::now() + answer_wait;
    for (;;) {
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            // First instance: a socket left by a crashed run is stale, since we hold the lock; one a
            // predecessor still listens on is handed over with it.
            ::unlink(socket_path.c_str());
            std::string error;
            const auto fd = bind_listener(addr, &error);
            if (!fd) {
                claim.error = fmt::format("{} : {}", socket_path.string(), error);
                ::close(lock_fd);
                close_inherited();
                return claim;
            }
            note_holder(lock_fd);
            claim.guard.reset(
                new InstanceGuard(lock_fd, *fd, socket_path, ready_fd, predecessor_fd, std::move(predecessor_version)));
            return claim;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            claim.error = fmt::format("{} : {}", lock_path.string(), errno_text(errno));
            ::close(lock_fd);
            close_inherited();
            return claim;
        }
        close_inherited();
        // Never blocking: a connection to an instance whose queue is full would wait in the kernel
        // with no end.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            claim.error = fmt::format("instance en cours injoignable : {}", errno_text(errno));
            ::close(lock_fd);
            return claim;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ::close(lock_fd);
            // One connection, handed over once: a try again would leave one more in the queue of
            // an instance that does not take them.
            *holder = peer_process(fd);
            const auto answer_deadline = Clock::now() + answer_wait;
            const Sent sent = write_all(fd, payload, answer_deadline);
            char ack = 0;
            ssize_t n = -1;
            bool timed_out = sent == Sent::TimedOut;
            if (sent == Sent::Whole && ::shutdown(fd, SHUT_WR) == 0) {
                timed_out = !wait_for(fd, POLLIN, answer_deadline);
                if (!timed_out) {
                    while ((n = ::read(fd, &ack, 1)) < 0 && errno == EINTR) {
                    }
                }
            }
            ::close(fd);
            if (n == 1 && ack == kTaken) {
                claim.forwarded = true;
            } else if (n == 1 && ack == kDeclined) {
                *found = Found::Quitting;
            } else if (n == 1) {
                claim.error = "l'instance en cours n'a pas accusé réception";
            } else {
                *found = timed_out ? Found::NotResponding : Found::Gone;
            }
            return claim;
        }
        const int error = errno;
        ::close(fd);
        // No listener yet (the running instance is between its lock and its socket), none any more
        // (it is ending), or its queue full: looked at again until the deadline.
        if (error != ECONNREFUSED && error != ENOENT && error != EAGAIN && error != EINTR) {
            claim.error = fmt::format("instance en cours injoignable : {}", errno_text(error));
            ::close(lock_fd);
            return claim;
        }
        if (Clock::now() >= deadline) {
            ::close(lock_fd);
            *holder = noted_holder(lock_path);
            *found = Found::NotResponding;
            return claim;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kConnectRetry, deadline - Clock::now()));
    }
}

InstanceClaim claim_instance(const fs::path& folder, const std::string& identifier, const InstanceMessage& message,
                             std::chrono::milliseconds quitting_wait, std::chrono::milliseconds answer_wait) {
    const auto until = Clock::now() + quitting_wait;
    bool said = false;
    for (;;) {
        InstanceAttempt attempt;
        InstanceClaim claim = claim_once(folder, identifier, message, answer_wait, &attempt);
        const pid_t holder = attempt.holder;
        switch (attempt.found) {
            case Found::Settled: return claim;
            case Found::NotResponding:
                claim.error = fmt::format(fmt::runtime(kNotResponding), holder);
                if (holder <= 0) claim.error.erase(claim.error.rfind(" ("));
                return claim;
            case Found::Quitting:
                if (!said) {
                    said = true;
                    std::string text = fmt::format(fmt::runtime(kWaitingForTheEnd), holder);
                    if (holder <= 0) text.erase(text.rfind(" ("));
                    report("INFO", text);
                }
                if (Clock::now() >= until) {
                    claim.error = "l'instance en cours se ferme encore";
                    return claim;
                }
                wait_for_process_end(holder, std::min<std::chrono::milliseconds>(
                                                 kDeclinedRetry, std::chrono::milliseconds(millis_left(until))));
                break;
            case Found::Gone:
                // Its end is a matter of moments: the next attempt takes the lock once it is free,
                // or reaches the successor it handed the instance to.
                if (Clock::now() >= until) {
                    claim.error = "l'instance en cours se ferme encore";
                    return claim;
                }
                std::this_thread::sleep_for(kConnectRetry);
                break;
        }
    }
}

}  // namespace halvo::shell
