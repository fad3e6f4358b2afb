// A later start against a running instance that is another process, in each state it can be in:
// serving, quitting, stopped (a debugger, a frozen cgroup), stuck after it took the connection,
// killed. Whatever it does, the start ends within its deadlines with a word, or becomes the
// instance once the other one is gone; it never adds more than one connection to a queue that
// nobody empties.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shell/report.hpp"
#include "shell/single_instance.hpp"
#include "tests/kit/temp_dir.hpp"

extern char** environ;

namespace halvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRoleVariable = "HALVO_TEST_INSTANCE_ROLE";
constexpr const char* kDirVariable = "HALVO_TEST_INSTANCE_DIR";
constexpr const char* kIdentifier = "app.test";

void say(std::string line) {
    line += '\n';
    [[maybe_unused]] const auto n = ::write(1, line.data(), line.size());
}

// Blocks until the test closes this process's standard input.
void until_told() {
    char byte = 0;
    for (;;) {
        const auto n = ::read(0, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

// This test program started again as the running instance, in the role the test names; it says on
// its standard output when it is the instance and what it is handed.
[[maybe_unused]] const bool kRunAsInstance = [] {
    const char* role_text = std::getenv(kRoleVariable);
    const char* dir_text = std::getenv(kDirVariable);
    if (!role_text || !dir_text) return false;
    const std::string role = role_text;
    const fs::path dir = dir_text;
    if (role == "mute" || role == "frozen") {
        // Holds the lock and the socket as the program does; "mute" takes every connection and
        // never answers (a program whose listener is stuck after its accept), "frozen" takes none
        // (its queue fills and nothing empties it).
        const int lock = ::open((dir / (std::string(kIdentifier) + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) std::_Exit(2);
        const std::string pid = fmt::format("{}\n", ::getpid());
        if (::write(lock, pid.data(), pid.size()) != ssize_t(pid.size())) std::_Exit(2);
        const fs::path socket_path = dir / (std::string(kIdentifier) + ".sock");
        ::unlink(socket_path.c_str());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) std::_Exit(2);
        say("ready");
        if (role == "frozen") {
            until_told();
            std::_Exit(0);
        }
        std::vector<int> held;
        for (;;) {
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) held.push_back(client);
        }
    }
    auto claim = claim_instance(dir, kIdentifier, {{"instance"}, "/"});
    if (!claim.guard) {
        say("error " + claim.error);
        std::_Exit(1);
    }
    // "starting" is still starting until the test says it is ready (a byte on its standard input);
    // it may be told to end before.
    if (role == "starting") {
        say("starting");
        char byte = 0;
        if (::read(0, &byte, 1) != 1) std::_Exit(0);
    }
    claim.guard->listen([](InstanceMessage m) { say("message " + (m.args.empty() ? "" : m.args.front())); });
    if (role == "quitting") claim.guard->decline_later_starts();
    say("ready");
    until_told();
    std::_Exit(0);
}();

// The running instance, another process of this program in a role.
class Peer {
public:
    Peer(const fs::path& dir, const std::string& role) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(fmt::format("{}={}", kRoleVariable, role));
        env.push_back(fmt::format("{}={}", kDirVariable, dir.string()));
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        if (stdin_ >= 0) ::close(stdin_);
        if (stdout_ >= 0) ::close(stdout_);
    }
    pid_t pid() const { return pid_; }

    // The next line it says; empty once it has ended or after a minute.
    std::string line() {
        for (;;) {
            if (const auto at = buffer_.find('\n'); at != std::string::npos) {
                std::string l = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return l;
            }
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 60000) != 1) return "";
            char chunk[256];
            const auto n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, std::size_t(n));
        }
    }
    // Whatever it said until it ended.
    std::vector<std::string> rest() {
        std::vector<std::string> lines;
        for (std::string l = line(); !l.empty(); l = line()) lines.push_back(l);
        return lines;
    }
    void stop() {
        ::kill(pid_, SIGSTOP);
        int status = 0;
        ::waitpid(pid_, &status, WUNTRACED);
    }
    void resume() { ::kill(pid_, SIGCONT); }
    // Lets a starting instance become ready.
    void release() {
        const char byte = 'r';
        ASSERT_EQ(::write(stdin_, &byte, 1), 1);
    }
    // Ends as the test tells it to: its standard input closed.
    void tell_to_end() {
        ::close(stdin_);
        stdin_ = -1;
        reap();
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        reap();
    }

private:
    void reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

// A folder of its own with the running instance in it.
struct Running {
    explicit Running(const std::string& role) : peer(dir.path(), role) {}
    testkit::TempDir dir;
    fs::path socket = dir / (std::string(kIdentifier) + ".sock");
    Peer peer;
};

// The connections at the instance's socket, as the system lists them: queued and not yet taken,
// or taken and still open (the listener itself left out).
int connections_at(const fs::path& socket_path) {
    std::ifstream table("/proc/net/unix");
    std::string row;
    int count = 0;
    const std::string end = " " + socket_path.string();
    while (std::getline(table, row)) {
        if (row.size() >= end.size() && row.compare(row.size() - end.size(), end.size(), end) == 0) ++count;
    }
    return count - 1;
}

void wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

// What the start says through the framework's report while it runs.
struct Said {
    Said() {
        set_report_sink([this](std::string_view, std::string_view text) {
            std::lock_guard lock(mutex);
            lines.emplace_back(text);
        });
    }
    ~Said() { set_report_sink(nullptr); }
    std::vector<std::string> copy() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

std::string waiting_notice(pid_t pid) {
    return fmt::format("instance unique : le HALVO en cours termine son enregistrement et se ferme ; ce démarrage "
                       "attend sa fin (processus {})",
                       pid);
}

std::string starting_notice(pid_t pid) {
    return fmt::format("instance unique : le HALVO en cours démarre ; ce démarrage lui passe la main dès qu'il est "
                       "prêt (processus {})",
                       pid);
}

std::string not_responding(pid_t pid) { return fmt::format("l'instance en cours ne répond pas (processus {})", pid); }

int count_of(const std::vector<std::string>& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
}

// An instance that does not take the start's message, whatever the reason, is named and the
// start ends within its deadline, leaving no more than its one connection in the instance's queue.
TEST(LaterStart, EndsNamingAnInstanceThatDoesNotAnswer) {
    struct Case {
        const char* what;
        const char* role;
        std::function<void(Peer&, const fs::path& socket, std::vector<int>& held)> before;
        int connections_added;
    };
    const Case cases[] = {
        {"stopped", "serving", [](Peer& peer, const fs::path&, std::vector<int>&) { peer.stop(); }, 1},
        {"takes the connection and never answers", "mute", nullptr, 1},
        {"its queue full, nothing taken", "frozen",
         [](Peer&, const fs::path& socket, std::vector<int>& held) {
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
             for (;;) {
                 const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                 if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                     ::close(fd);
                     break;
                 }
                 held.push_back(fd);
             }
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Running r(c.role);
        auto& [dir, socket, peer] = r;
        ASSERT_EQ(peer.line(), "ready");
        std::vector<int> held;
        if (c.before) c.before(peer, socket, held);
        const int connections = connections_at(socket);
        Said said;

        const auto claim = claim_instance(dir.path(), kIdentifier, {{"later"}, "/"}, 60s, 1s);
        EXPECT_FALSE(claim.guard);
        EXPECT_FALSE(claim.forwarded);
        EXPECT_EQ(claim.error, not_responding(peer.pid()));
        EXPECT_EQ(connections_at(socket), connections + c.connections_added);
        EXPECT_EQ(said.copy(), std::vector<std::string>{});  // it says nothing of a quit
        for (const int fd : held) ::close(fd);
    }
}

// Resumed, the instance does not act on the start that gave up on it (that start said it ended):
// only a later one reaches it.
TEST(LaterStart, AStartThatGaveUpIsNotTakenByTheInstanceOnceResumed) {
    Running r("serving");
    auto& [dir, socket, peer] = r;
    ASSERT_EQ(peer.line(), "ready");
    peer.stop();
    const auto given_up = claim_instance(dir.path(), kIdentifier, {{"abandonné"}, "/"}, 60s, 1s);
    ASSERT_EQ(given_up.error, not_responding(peer.pid()));
    peer.resume();
    const auto next = claim_instance(dir.path(), kIdentifier, {{"suivant"}, "/"});
    EXPECT_TRUE(next.forwarded) << next.error;
    EXPECT_EQ(peer.line(), "message suivant");
}

// Whenever the instance a start waits for is gone (it ended after its quit, it was killed while
// stopped, it was killed before and left its socket and lock), the start becomes the instance; a
// quit is said once, and nothing is handed to the instance that ends.
TEST(LaterStart, BecomesTheInstanceOnceTheOneItWaitsForIsGone) {
    struct Case {
        const char* what;
        const char* role;
        std::function<void(Peer&)> before;
        // Whether the start is waiting for it (then `end` comes), and how it ends.
        std::function<bool(Peer&, const fs::path& socket, Said&)> waiting;
        std::function<void(Peer&)> end;
        std::function<std::string(pid_t)> notice;  // what the start says once, when it says anything
    };
    const Case cases[] = {
        {"says it quits, then ends", "quitting", nullptr,
         [](Peer& peer, const fs::path&, Said& said) {
             const auto lines = said.copy();
             return !lines.empty() && lines.back() == waiting_notice(peer.pid());
         },
         [](Peer& peer) { peer.tell_to_end(); }, waiting_notice},
        {"ends while it starts", "starting", nullptr,
         [](Peer& peer, const fs::path&, Said& said) {
             const auto lines = said.copy();
             return !lines.empty() && lines.back() == starting_notice(peer.pid());
         },
         [](Peer& peer) { peer.tell_to_end(); }, starting_notice},
        {"stopped, then killed", "serving", [](Peer& peer) { peer.stop(); },
         [](Peer&, const fs::path& socket, Said&) { return connections_at(socket) == 1; },
         [](Peer& peer) { peer.kill(); }, nullptr},
        {"killed before, its socket and lock left", "serving", [](Peer& peer) { peer.kill(); }, nullptr, nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Running r(c.role);
        auto& [dir, socket, peer] = r;
        ASSERT_EQ(peer.line(), std::string(c.role) == "starting" ? "starting" : "ready");
        const pid_t instance = peer.pid();
        if (c.before) c.before(peer);
        if (!c.end) {
            ASSERT_TRUE(fs::exists(socket));  // left by the killed one
        }
        Said said;

        auto later = std::async(std::launch::async, [&dir] {
            return claim_instance(dir.path(), kIdentifier, {{"later"}, "/"}, 60s, 60s);
        });
        if (c.end) {
            wait_until([&] { return c.waiting(peer, socket, said); });
            ASSERT_TRUE(c.waiting(peer, socket, said));
            EXPECT_EQ(later.wait_for(0s), std::future_status::timeout);  // still waiting
            c.end(peer);
        }
        const auto claim = later.get();
        EXPECT_TRUE(claim.guard) << claim.error;
        EXPECT_EQ(said.copy(), c.notice ? std::vector<std::string>{c.notice(instance)} : std::vector<std::string>{});
        for (const auto& l : peer.rest()) EXPECT_EQ(l.rfind("message", 0), std::string::npos) << l;
    }
}

// Starts made while the instance starts (a double click on the launcher, a click while the
// instance started at log-in comes up) are answered at once that it starts, each says so once and
// waits for it past the answer's deadline, and each message is acted upon once it is ready; never
// "not responding". One that waits past its bound ends saying the instance still starts, and its
// message is not acted upon.
TEST(LaterStart, StartsDuringTheInstancesStartAreHandedOverOnceItIsReady) {
    Running r("starting");
    auto& [dir, socket, peer] = r;
    ASSERT_EQ(peer.line(), "starting");
    Said said;
    const auto given_up = claim_instance(dir.path(), kIdentifier, {{"abandonné"}, "/"}, 60s, 60s, 1s);
    EXPECT_FALSE(given_up.forwarded);
    EXPECT_EQ(given_up.error, fmt::format("l'instance en cours démarre encore (processus {})", peer.pid()));

    constexpr int kStarts = 12;
    std::vector<std::future<InstanceClaim>> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(std::async(std::launch::async, [&dir] {
            return claim_instance(dir.path(), kIdentifier, {{"later"}, "/"}, 60s, 1s);
        }));
    }
    wait_until([&] { return count_of(said.copy(), starting_notice(peer.pid())) == kStarts + 1; });
    peer.release();
    for (auto& s : starts) {
        const auto claim = s.get();
        EXPECT_FALSE(claim.guard);
        EXPECT_TRUE(claim.forwarded) << claim.error;
    }
    EXPECT_EQ(said.copy(), std::vector<std::string>(kStarts + 1, starting_notice(peer.pid())));
    EXPECT_EQ(peer.line(), "ready");
    for (int i = 0; i < kStarts; ++i) EXPECT_EQ(peer.line(), "message later");
    peer.tell_to_end();
    EXPECT_EQ(peer.rest(), std::vector<std::string>{});
}

// Starts made at once with no instance, or waiting on one that goes (killed while stopped, ended
// after a long quit): one becomes the instance, and the others, which reach it while it still
// starts, hand it their message once it is ready; never two instances, never "not responding".
TEST(LaterStart, SeveralStartsMakeOneInstanceThatTakesTheOthersOnceReady) {
    struct Case {
        const char* what;
        const char* role;  // the instance already running, none when empty
        int starts;
        std::function<void(Peer&)> before;
        std::function<bool(Peer&, const fs::path& socket, Said&)> waiting;
        std::function<void(Peer&)> end;
    };
    const Case cases[] = {
        {"none running", "", 50, nullptr, nullptr, nullptr},
        {"stopped, then killed", "serving", 10, [](Peer& peer) { peer.stop(); },
         // Its queue takes eight; the others try again until it is gone.
         [](Peer&, const fs::path& socket, Said&) { return connections_at(socket) >= 8; },
         [](Peer& peer) { peer.kill(); }},
        {"quitting, then ends", "quitting", 10, nullptr,
         [](Peer& peer, const fs::path&, Said& said) { return count_of(said.copy(), waiting_notice(peer.pid())) == 10; },
         [](Peer& peer) { peer.tell_to_end(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const fs::path socket = dir / (std::string(kIdentifier) + ".sock");
        std::optional<Peer> peer;
        if (*c.role) {
            peer.emplace(dir.path(), c.role);
            ASSERT_EQ(peer->line(), "ready");
            if (c.before) c.before(*peer);
        }
        Said said;
        std::promise<InstanceGuard*> instance;
        std::vector<std::future<InstanceClaim>> starts;
        for (int i = 0; i < c.starts; ++i) {
            starts.push_back(std::async(std::launch::async, [&dir, &instance] {
                auto claim = claim_instance(dir.path(), kIdentifier, {{"later"}, "/"}, 60s, 60s);
                if (claim.guard) instance.set_value(claim.guard.get());
                return claim;
            }));
        }
        if (peer) {
            wait_until([&] { return c.waiting(*peer, socket, said); });
            ASSERT_TRUE(c.waiting(*peer, socket, said));
            c.end(*peer);
        }
        // The new instance is ready only once every other start was told it starts.
        auto became = instance.get_future();
        ASSERT_EQ(became.wait_for(60s), std::future_status::ready);
        wait_until([&] { return count_of(said.copy(), starting_notice(::getpid())) == c.starts - 1; });
        EXPECT_EQ(count_of(said.copy(), starting_notice(::getpid())), c.starts - 1);
        std::atomic<int> handed{0};
        became.get()->listen([&handed](InstanceMessage) { ++handed; });

        int instances = 0, forwarded = 0;
        std::vector<InstanceClaim> claims;
        for (auto& s : starts) claims.push_back(s.get());
        for (const auto& claim : claims) {
            instances += claim.guard != nullptr;
            forwarded += claim.forwarded;
            if (!claim.guard && !claim.forwarded) ADD_FAILURE() << claim.error;
        }
        EXPECT_EQ(instances, 1);
        EXPECT_EQ(forwarded, c.starts - 1);
        wait_until([&] { return handed == c.starts - 1; });
        EXPECT_EQ(handed, c.starts - 1);
    }
}

// Whatever cleans the runtime folder may remove the lock file under a running instance, or put
// another file in its place, or take the socket too, or the whole folder (a session that ends while
// the instance still finishes its recording, and the next log-in makes the folder again): a later
// start hands its message to the running instance, never becomes a second one. It takes a lock of
// its own and finds the instance still listening at the socket, or finds the names the instance
// put back.
TEST(LaterStart, ALockFileRemovedOrReplacedUnderTheInstanceMakesNoSecondOne) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir, const fs::path& lock, const fs::path& socket)> change;
        bool names_put_back;  // the start comes once the instance has put its names back
    };
    const Case cases[] = {
        {"the lock removed", [](const fs::path&, const fs::path& lock, const fs::path&) { fs::remove(lock); }, false},
        {"the lock replaced",
         [](const fs::path&, const fs::path& lock, const fs::path&) {
             fs::remove(lock);
             testkit::write_file(lock, "");
         },
         false},
        {"the lock and the socket removed",
         [](const fs::path&, const fs::path& lock, const fs::path& socket) {
             fs::remove(lock);
             fs::remove(socket);
         },
         true},
        {"the folder removed and made again",
         [](const fs::path& dir, const fs::path&, const fs::path&) {
             fs::remove_all(dir);
             fs::create_directory(dir);
             fs::permissions(dir, fs::perms::owner_all);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Running r("serving");
        auto& [dir, socket, peer] = r;
        ASSERT_EQ(peer.line(), "ready");
        const fs::path lock = dir / (std::string(kIdentifier) + ".lock");
        c.change(dir.path(), lock, socket);
        if (c.names_put_back) {
            wait_until([&] { return fs::exists(lock) && fs::exists(socket); });
            ASSERT_TRUE(fs::exists(lock) && fs::exists(socket));
        }
        for (const char* start : {"premier", "second"}) {
            const auto claim = claim_instance(dir.path(), kIdentifier, {{start}, "/"});
            EXPECT_FALSE(claim.guard) << "a second instance";
            EXPECT_TRUE(claim.forwarded) << claim.error;
            EXPECT_EQ(peer.line(), std::string("message ") + start);
        }
    }
}

}  // namespace
}  // namespace halvo::shell
