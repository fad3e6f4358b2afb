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
#include <string_view>
#include <utility>
#include <vector>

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
// quitting; or, while it starts, first that it is starting (the message waits there), then one of
// the others once it is ready.
constexpr char kTaken = 'k';
constexpr char kUnreadable = 'x';
constexpr char kDeclined = 'q';
constexpr char kStarting = 's';
// What wakes the instance's listener: to end, or to look again at the starts waiting for it.
constexpr char kStopListening = 1;
constexpr char kLookAgain = 2;
// The most starts that wait at once for an instance that is starting; one more is closed without
// an answer and tries again.
constexpr std::size_t kMostWaiting = 64;
// How often the instance looks whether its lock file and its socket are still at their names.
constexpr auto kNamesCheck = std::chrono::seconds(3);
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
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) return std::nullopt;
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

// What stands at a name where this program keeps a file of its own, for a refusal that says what
// to remove.
std::string what_stands(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "un lien symbolique";
    if (S_ISDIR(st.st_mode)) return "un dossier";
    if (S_ISFIFO(st.st_mode)) return "un tube nommé";
    if (S_ISSOCK(st.st_mode)) return "une socket";
    if (S_ISREG(st.st_mode)) return "un fichier";
    return "un fichier spécial";
}

// The refusal of a name that is not the file this program expects there: what stands at it, and
// that it is to be removed.
std::string foreign_at(const fs::path& path, const struct stat& st) {
    const std::string what = st.st_uid != ::getuid() && !S_ISLNK(st.st_mode)
                                 ? fmt::format("{} d'un autre utilisateur (uid {})", what_stands(st), st.st_uid)
                                 : what_stands(st);
    return fmt::format("{} est {}, pas un fichier de HALVO : supprime-le puis relance HALVO", path.string(), what);
}

// The listener bound at the address; the error names the file to remove when something else
// stands at its name.
std::optional<int> bind_listener(const sockaddr_un& addr, std::string* error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        const int e = errno;
        struct stat st {};
        if (error) {
            *error = e == EADDRINUSE && ::lstat(addr.sun_path, &st) == 0
                         ? foreign_at(addr.sun_path, st)
                         : fmt::format("{} : {}", addr.sun_path, errno_text(e));
        }
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    return fd;
}

// The lock file, a plain file of this user's: whatever else stands at its name (a link, a folder,
// a named pipe, another user's file) is refused and never read, and the error names it.
int open_lock(const fs::path& lock_path, std::string* error) {
    // Not blocking: a named pipe at the name would otherwise wait for a writer.
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd < 0) {
        const int e = errno;
        *error = ::lstat(lock_path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::getuid())
                     ? foreign_at(lock_path, st)
                     : fmt::format("{} : {}", lock_path.string(), errno_text(e));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        *error = foreign_at(lock_path, st);
        ::close(fd);
        return -1;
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
pid_t noted_holder(int lock_fd) {
    char text[24] = {};
    const ssize_t n = ::pread(lock_fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return text[0] >= '0' && text[0] <= '9' && (*end == '\n' || *end == '\0') && pid > 0 && pid < (1L << 30) ? pid_t(pid)
                                                                                                        : 0;
}

// The name of a process's program, " (deleted)" left out (a program replaced by an update keeps
// its name); empty when the system does not say.
std::string program_name(const std::string& proc) {
    std::error_code ec;
    std::string name = fs::read_symlink(proc + "/exe", ec).filename().string();
    if (ec) return "";
    constexpr std::string_view deleted = " (deleted)";
    if (name.ends_with(deleted)) name.erase(name.size() - deleted.size());
    return name;
}

// The process when it runs this program (a number noted in a file may since name another one);
// 0 otherwise.
pid_t this_program(pid_t pid) {
    if (pid <= 0) return 0;
    const std::string name = program_name(fmt::format("/proc/{}", pid));
    return !name.empty() && name == program_name("/proc/self") ? pid : 0;
}

// The process listening at the other end of a connection; 0 when the system does not say.
pid_t peer_process(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.pid <= 0) return 0;
    return cred.pid;
}

// A text that names a process, when it is known.
std::string naming(std::string text, pid_t pid) {
    if (pid > 0) text += fmt::format(" (processus {})", pid);
    return text;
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

namespace {

// Why the folder may not hold the rendezvous: it must be this user's own folder, closed to others,
// or another user could reach the instance or stand in for it. The text says what to do.
std::optional<std::string> unsafe_folder(const fs::path& dir, std::string_view remedy) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fmt::format("{} : {}", dir.string(), errno_text(errno));
    std::string why;
    if (!S_ISDIR(st.st_mode)) {
        why = fmt::format("est {}", what_stands(st));
    } else if (st.st_uid != ::getuid()) {
        why = fmt::format("appartient à un autre utilisateur (uid {})", st.st_uid);
    } else if ((st.st_mode & 077) != 0) {
        why = fmt::format("est ouvert aux autres utilisateurs (droits {:o})", st.st_mode & 07777);
    } else {
        return std::nullopt;
    }
    return fmt::format("dossier d'exécution non sûr : {} {} ; {}", dir.string(), why, remedy);
}

}  // namespace

std::optional<fs::path> instance_folder(std::string* error) {
    const auto refuse = [error](std::string text) -> std::optional<fs::path> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x && fs::path(x).is_absolute()) {
        const fs::path dir = x;
        if (auto unsafe = unsafe_folder(
                dir, "donne à XDG_RUNTIME_DIR un dossier à toi fermé aux autres (chmod 700), ou lance HALVO sans"))
            return refuse(std::move(*unsafe));
        return dir;
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / fmt::format("halvo-{}", ::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return refuse(fmt::format("{} : {}", dir.string(), errno_text(errno)));
    // Someone else's folder (or a link to one) must not become our rendezvous.
    if (auto unsafe = unsafe_folder(dir, "supprime-le puis relance HALVO")) return refuse(std::move(*unsafe));
    return dir;
}

InstanceGuard::InstanceGuard(int lock_fd, int listen_fd, fs::path socket_path, int ready_fd, int predecessor_fd,
                             std::string predecessor_version)
    : lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      ready_fd_(ready_fd),
      predecessor_fd_(predecessor_fd),
      predecessor_version_(std::move(predecessor_version)),
      socket_path_(std::move(socket_path)),
      lock_path_(fs::path(socket_path_).replace_extension(".lock")) {
    start_serving();
}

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

void InstanceGuard::wake(char why) {
    if (wake_fd_[1] >= 0) [[maybe_unused]] auto n = ::write(wake_fd_[1], &why, 1);
}

void InstanceGuard::start_serving() {
    if (listen_fd_ < 0 || thread_.joinable() || ::pipe2(wake_fd_, O_CLOEXEC) != 0) return;
    thread_ = common::start_thread([this] { serve(); });
}

void InstanceGuard::stop_serving() {
    if (thread_.joinable()) {
        wake(kStopListening);
        thread_.join();
    }
    for (int& fd : wake_fd_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void InstanceGuard::listen(std::function<void(InstanceMessage)> on_message) {
    if (ready_.load()) return;
    on_message_ = std::move(on_message);
    ready_.store(true);
    wake(kLookAgain);
}

void InstanceGuard::decline_later_starts() {
    declining_.store(true);
    wake(kLookAgain);
}

void InstanceGuard::listen_again() {
    if (listen_fd_ < 0) return;
    sockaddr_un addr{};
    if (!fill_address(socket_path_, addr)) return;
    stop_serving();
    // The lock is still ours: whatever holds the name now is stale.
    ::unlink(socket_path_.c_str());
    if (const auto fd = bind_listener(addr, nullptr)) {
        ::close(listen_fd_);
        listen_fd_ = *fd;
    }
    start_serving();
}

// Whoever holds the lock owns the socket's name: a successor may have bound it already.
void InstanceGuard::release_to_successor() { stop(false); }

void InstanceGuard::stop(bool remove_socket) {
    stop_serving();
    if (listen_fd_ < 0) return;
    ::close(listen_fd_);
    listen_fd_ = -1;
    if (remove_socket) {
        std::error_code ec;
        fs::remove(socket_path_, ec);
    }
    ::close(lock_fd_.exchange(-1));
}

// Answers a start that is owed its final word: its message taken (and acted upon), or declined.
// A start that gave up waiting (this process was stopped, or too slow) has closed its end and
// ended saying so: its message is not acted upon.
void InstanceGuard::settle(int client, InstanceMessage message) {
    const char ack = declining_.load() ? kDeclined : kTaken;
    const bool heard = ::send(client, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
    ::close(client);
    if (heard && ack == kTaken && on_message_) on_message_(std::move(message));
}

// Puts back the lock file and the socket when their names no longer lead to this instance's: a
// later start would otherwise take a lock of its own and find no one to hand its message to. A
// lock newly made at the name by such a start is its own (this instance takes it when it is free
// again); whatever else stands at a name is left where it is.
void InstanceGuard::keep_names() {
    struct stat held {}, named {};
    const int lock = lock_fd_.load();
    if (lock >= 0 && ::fstat(lock, &held) == 0 &&
        (::lstat(lock_path_.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)) {
        std::string error;
        if (const int fd = open_lock(lock_path_, &error); fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                note_holder(fd);
                ::close(lock_fd_.exchange(fd));
            } else {
                ::close(fd);
            }
        }
    }
    sockaddr_un addr{};
    if (::lstat(socket_path_.c_str(), &named) != 0 && errno == ENOENT && fill_address(socket_path_, addr)) {
        if (const auto fd = bind_listener(addr, nullptr)) {
            ::close(listen_fd_);
            listen_fd_ = *fd;
        }
    }
}

// From the lock on, every later start is answered at once: while this process starts (until
// listen), it is told so and its connection kept with its message, both settled once this
// process is ready or quits; an instance that ends first closes them, and those starts look again.
void InstanceGuard::serve() {
    std::vector<std::pair<int, InstanceMessage>> waiting;
    for (;;) {
        if (!waiting.empty() && (ready_.load() || declining_.load())) {
            for (auto& [client, message] : waiting) settle(client, std::move(message));
            waiting.clear();
        }
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, int(std::chrono::milliseconds(kNamesCheck).count()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) {
            keep_names();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char why = 0;
            if (::read(wake_fd_[0], &why, 1) != 1 || why == kStopListening) break;
            continue;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const auto text = read_message(client);
        std::optional<InstanceMessage> message;
        if (text) message = decode_instance_message(*text);
        if (!message) {
            const char ack = kUnreadable;
            [[maybe_unused]] const auto n = ::send(client, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(client);
        } else if (ready_.load() || declining_.load()) {
            settle(client, std::move(*message));
        } else {
            const char ack = kStarting;
            if (waiting.size() < kMostWaiting && ::send(client, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                waiting.emplace_back(client, std::move(*message));
            } else {
                ::close(client);
            }
        }
    }
    for (auto& entry : waiting) ::close(entry.first);
}

std::unique_ptr<InstanceGuard> hold_instance(int lock_fd, int listen_fd, const fs::path& socket_path, int ready_fd,
                                             int predecessor_fd, std::string predecessor_version) {
    return std::unique_ptr<InstanceGuard>(
        new InstanceGuard(lock_fd, listen_fd, socket_path, ready_fd, predecessor_fd, std::move(predecessor_version)));
}

namespace {

// What one attempt found of the running instance, beyond a claim it settles.
enum class Found {
    Settled,        // the lock taken, the message handed over, or an error
    Starting,       // the running instance holds the message until it is ready: it is starting
    Quitting,       // the running instance declined the message: it is quitting
    Gone,           // it closed the connection without an answer: it is ending
    NotResponding,  // it took no connection, or gave no answer, within the deadline
};

// What a start says while it waits for an instance that starts or quits, and when the running one
// does not answer; each with its process number when it is known.
constexpr const char* kWaitingForTheEnd =
    "instance unique : le HALVO en cours termine son enregistrement et se ferme ; ce démarrage attend sa fin";
constexpr const char* kWaitingForTheStart =
    "instance unique : le HALVO en cours démarre ; ce démarrage lui passe la main dès qu'il est prêt";
constexpr const char* kNotResponding = "l'instance en cours ne répond pas";
constexpr const char* kStillStarting = "l'instance en cours démarre encore";
constexpr const char* kStillQuitting = "l'instance en cours se ferme encore";

struct Attempt {
    InstanceClaim claim;
    Found found = Found::Settled;
    pid_t holder = 0;     // the running instance's process, when it is known
    int connection = -1;  // while the instance starts, where its final answer comes
};

// Reads the instance's answer within the deadline into the attempt.
void read_answer(int fd, Clock::time_point deadline, Attempt& attempt) {
    char ack = 0;
    ssize_t n = -1;
    const bool timed_out = !wait_for(fd, POLLIN, deadline);
    if (!timed_out) {
        while ((n = ::read(fd, &ack, 1)) < 0 && errno == EINTR) {
        }
    }
    attempt.found = Found::Settled;
    if (n == 1 && ack == kTaken) {
        attempt.claim.forwarded = true;
    } else if (n == 1 && ack == kDeclined) {
        attempt.found = Found::Quitting;
    } else if (n == 1 && ack == kStarting && attempt.connection < 0) {
        attempt.found = Found::Starting;
    } else if (n == 1) {
        attempt.claim.error = "l'instance en cours n'a pas accusé réception";
    } else {
        attempt.found = timed_out ? Found::NotResponding : Found::Gone;
    }
}

// Hands the message over on a connection to the running instance, each step within the wait. One
// connection, handed over once: a try again would leave one more in the queue of an instance that
// does not take them. While the instance starts, the connection stays open for its final answer.
void hand_over(int fd, const std::string& payload, std::chrono::milliseconds answer_wait, Attempt& attempt) {
    attempt.holder = this_program(peer_process(fd));
    const auto deadline = Clock::now() + answer_wait;
    const Sent sent = write_all(fd, payload, deadline);
    if (sent == Sent::Whole && ::shutdown(fd, SHUT_WR) == 0) {
        read_answer(fd, deadline, attempt);
    } else {
        attempt.found = sent == Sent::TimedOut ? Found::NotResponding : Found::Gone;
    }
    if (attempt.found == Found::Starting) {
        attempt.connection = fd;
    } else {
        ::close(fd);
    }
}

// A connection to the listener at the socket's name, never through a link nor to what is not a
// socket of this user's (errno ENOTSOCK then); -1 with errno set when there is none.
int connect_listener(const sockaddr_un& addr) {
    struct stat st {};
    if (::lstat(addr.sun_path, &st) != 0) return -1;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
        errno = ENOTSOCK;
        return -1;
    }
    // Never blocking: a connection to an instance whose queue is full would wait in the kernel
    // with no end.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// One attempt: the lock, else the running instance's socket, each step within `answer_wait`.
Attempt claim_once(const fs::path& folder, const std::string& identifier, const InstanceMessage& message,
                   std::chrono::milliseconds answer_wait) {
    Attempt attempt;
    InstanceClaim& claim = attempt.claim;
    const fs::path lock_path = folder / (identifier + ".lock");
    const fs::path socket_path = folder / (identifier + ".sock");
    // All four are taken out of the environment, whatever the lock: the web processes and the
    // sidecar this process starts must not take them for their own.
    int lock_fd = inherited_lock(lock_path);
    const bool inherited = lock_fd >= 0;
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
    if (!inherited) {
        close_inherited();
        predecessor_version.clear();
        lock_fd = open_lock(lock_path, &claim.error);
        if (lock_fd < 0) return attempt;
    }
    sockaddr_un addr{};
    if (!fill_address(socket_path, addr)) {
        ::close(lock_fd);
        close_inherited();
        claim.error = fmt::format("chemin trop long : {}", socket_path.string());
        return attempt;
    }

    // The lock is asked for again at each try: an instance that ends (or is killed) while this
    // start looks for its socket leaves it free, and this start then becomes the instance.
    const std::string payload = encode_instance_message(message);
    const auto deadline = Clock::now() + answer_wait;
    for (;;) {
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            // A lock newly taken while an instance still listens at the socket: its lock file was
            // removed or replaced under it (something cleaned the folder). It is still the instance,
            // and this start hands it the message. A predecessor listening there hands the socket
            // over with the lock; a socket left by a crashed run takes no connection.
            if (!inherited) {
                if (const int fd = connect_listener(addr); fd >= 0) {
                    ::close(lock_fd);
                    hand_over(fd, payload, answer_wait, attempt);
                    return attempt;
                }
            }
            // Twice: a predecessor that keeps its names may put its socket back between the two
            // steps; a name that is no socket stays, and the error names it.
            std::optional<int> fd;
            struct stat st {};
            for (int tries = 0; !fd && tries < 2; ++tries) {
                if (tries > 0 && (::lstat(socket_path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))) break;
                ::unlink(socket_path.c_str());
                fd = bind_listener(addr, &claim.error);
            }
            if (!fd) {
                ::close(lock_fd);
                close_inherited();
                return attempt;
            }
            claim.error.clear();
            note_holder(lock_fd);
            claim.guard = hold_instance(lock_fd, *fd, socket_path, ready_fd, predecessor_fd, std::move(predecessor_version));
            return attempt;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            claim.error = fmt::format("{} : {}", lock_path.string(), errno_text(errno));
            ::close(lock_fd);
            close_inherited();
            return attempt;
        }
        close_inherited();
        if (const int fd = connect_listener(addr); fd >= 0) {
            ::close(lock_fd);
            hand_over(fd, payload, answer_wait, attempt);
            return attempt;
        }
        const int error = errno;
        // No listener yet (the running instance is between its lock and its socket), none any more
        // (it is ending), its queue full, or something else at the socket's name that it is about
        // to clear: looked at again until the deadline.
        if (error != ECONNREFUSED && error != ENOENT && error != EAGAIN && error != EINTR && error != ENOTSOCK) {
            claim.error = fmt::format("instance en cours injoignable : {}", errno_text(error));
            ::close(lock_fd);
            return attempt;
        }
        if (Clock::now() >= deadline) {
            struct stat st {};
            if (error == ENOTSOCK && ::lstat(socket_path.c_str(), &st) == 0) {
                claim.error = foreign_at(socket_path, st);
            } else {
                attempt.holder = this_program(noted_holder(lock_fd));
                attempt.found = Found::NotResponding;
            }
            ::close(lock_fd);
            return attempt;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kConnectRetry, deadline - Clock::now()));
    }
}

}  // namespace

InstanceClaim claim_instance(const fs::path& folder, const std::string& identifier, const InstanceMessage& message,
                             std::chrono::milliseconds quitting_wait, std::chrono::milliseconds answer_wait,
                             std::chrono::milliseconds starting_wait) {
    const auto until = Clock::now() + quitting_wait;
    bool said_quitting = false;
    bool said_starting = false;
    for (;;) {
        Attempt attempt = claim_once(folder, identifier, message, answer_wait);
        InstanceClaim& claim = attempt.claim;
        const pid_t holder = attempt.holder;
        if (attempt.found == Found::Starting) {
            if (!said_starting) {
                said_starting = true;
                report("INFO", naming(kWaitingForTheStart, holder));
            }
            read_answer(attempt.connection, Clock::now() + starting_wait, attempt);
            ::close(attempt.connection);
            if (attempt.found == Found::NotResponding) {
                claim.error = naming(kStillStarting, holder);
                return std::move(claim);
            }
        }
        switch (attempt.found) {
            case Found::Settled: return std::move(claim);
            case Found::NotResponding:
                // A holder that is not this program (a number noted by a process since gone, and
                // reused) is not named: the lock is, for whoever looks for what holds it.
                claim.error = holder > 0 ? naming(kNotResponding, holder)
                                         : fmt::format("{} (verrou tenu : {})", kNotResponding,
                                                       (folder / (identifier + ".lock")).string());
                return std::move(claim);
            case Found::Quitting:
                if (!said_quitting) {
                    said_quitting = true;
                    report("INFO", naming(kWaitingForTheEnd, holder));
                }
                if (Clock::now() >= until) {
                    claim.error = kStillQuitting;
                    return std::move(claim);
                }
                wait_for_process_end(holder, std::min<std::chrono::milliseconds>(
                                                 kDeclinedRetry, std::chrono::milliseconds(millis_left(until))));
                break;
            case Found::Starting:
            case Found::Gone:
                // Its end is a matter of moments: the next attempt takes the lock once it is free,
                // or reaches the successor it handed the instance to.
                if (Clock::now() >= until) {
                    claim.error = kStillQuitting;
                    return std::move(claim);
                }
                std::this_thread::sleep_for(kConnectRetry);
                break;
        }
    }
}

}  // namespace halvo::shell
