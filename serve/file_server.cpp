#include "serve/file_server.hpp"
#include "common/signal_stack.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace halvo::serve {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kSecretBytes = 32;
// Every socket the server holds, waiting or served: well under the process's usual 1,024 open
// files, so that recordings, clip cutting, the log, the League link and the sidecar's pipes always
// find descriptors however many connections other local programs open.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kWorkers = 8;
constexpr std::size_t kMaxHead = 16 * 1024;
// The web engine sends a request head in one piece; a connection that has not sent a whole one in
// this time is not the engine's.
constexpr auto kHeadDeadline = std::chrono::seconds(5);
// A reader of a served file that takes nothing for this long is dropped.
constexpr auto kWriteStall = std::chrono::seconds(30);
// Accepting pauses this long when the process has no descriptor left to accept with.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr std::size_t kReadChunk = 64 * 1024;

std::string random_secret() {
    std::array<unsigned char, kSecretBytes> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string hex(kSecretBytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

bool same_secret(std::string_view given, const std::string& secret) {
    return given.size() == secret.size() && sodium_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

const char* reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 505: return "HTTP Version Not Supported";
        default: return "Internal Server Error";
    }
}

// A request line: "GET /<secret>/<encoded path> HTTP/1.1".
struct RequestLine {
    std::string method;
    std::string target;
    bool http10 = false;
};

// The status that ends the request at its first line, or 0 when it goes on. The secret is checked
// here, before any header is waited for, and only once the whole line is there: a check on part of
// it would tell a guesser how much of the secret was right.
int check_request_line(std::string_view line, const std::string& secret, RequestLine& out) {
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
    out.method = std::string(line.substr(0, sp1));
    out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    const std::string_view version = line.substr(sp2 + 1);
    std::string_view target = out.target;
    if (const auto q = target.find_first_of("?#"); q != std::string_view::npos) target = target.substr(0, q);
    if (target.empty() || target.front() != '/') return 404;
    target.remove_prefix(1);
    const auto slash = target.find('/');
    if (slash == std::string_view::npos || !same_secret(target.substr(0, slash), secret)) return 404;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return version.starts_with("HTTP/") ? 505 : 400;
    out.http10 = version == "HTTP/1.0";
    if (out.method != "GET" && out.method != "HEAD") return 405;
    return 0;
}

struct Request {
    RequestLine line;
    std::optional<std::string> range;
    bool keep_alive = true;
};

// The headers after the request line; 0 or the status that refuses them.
int read_headers(std::string_view block, Request& out) {
    out.keep_alive = !out.line.http10;
    while (!block.empty()) {
        const auto end = block.find("\r\n");
        const std::string_view line = block.substr(0, end);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return 400;
        const std::string name = lower(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name == "range") {
            if (out.range) return 416;
            out.range = std::string(value);
        } else if (name == "connection") {
            const std::string v = lower(value);
            if (v.find("close") != std::string::npos) out.keep_alive = false;
            if (v.find("keep-alive") != std::string::npos && out.line.http10) out.keep_alive = true;
        } else if (name == "transfer-encoding" || (name == "content-length" && value != "0")) {
            return 400;  // a GET carries no body here
        }
    }
    return 0;
}

// Writes everything, waiting for room at most kWriteStall each time, and gives up at once when the
// server stops.
bool send_all(int fd, int stop_fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(std::chrono::milliseconds(kWriteStall).count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[1].revents & POLLIN) || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

std::string head_of(int status, const std::vector<std::pair<std::string, std::string>>& headers, bool keep_alive) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\n", status, reason_of(status));
    for (const auto& [name, value] : headers) out += fmt::format("{}: {}\r\n", name, value);
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out;
}

// A short text answer; without its body for a HEAD request.
std::string plain_answer(int status, bool keep_alive, bool with_body = true,
                         std::vector<std::pair<std::string, std::string>> headers = {}) {
    const std::string body = reason_of(status);
    headers.emplace_back("Content-Type", "text/plain");
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    return head_of(status, headers, keep_alive) + (with_body ? body : std::string());
}

}  // namespace

struct LoopbackFileServer::State {
    int listen_fd = -1;
    int epoll_fd = -1;
    int wake_fd = -1;  // a served connection is handed back to the loop
    int stop_fd = -1;  // stays readable once the server stops
    std::string secret;
    std::string base;
    RulesSource rules;
    std::thread loop_thread;
    std::vector<std::thread> workers;

    // Every connection socket open, wherever it is (loop, queue, worker).
    std::atomic<std::size_t> open{0};

    // The loop's own: connections still sending a request head.
    struct Head {
        std::string data;
        Clock::time_point deadline;
        std::uint64_t age = 0;
        bool line_checked = false;
    };
    std::unordered_map<int, Head> heads;
    std::map<std::uint64_t, int> unchecked;  // heads whose request line is not in yet, oldest first
    std::uint64_t next_age = 0;
    std::optional<Clock::time_point> accept_paused_until;

    struct Job {
        int fd;
        Request request;
        std::string rest;  // bytes after the head: the next request of a kept-alive connection
    };
    std::mutex mutex;  // guards the three below
    std::condition_variable job_ready;
    std::deque<Job> jobs;
    std::vector<std::pair<int, std::string>> handed_back;
    bool stopping = false;

    ~State() {
        for (auto& [fd, head] : heads) ::close(fd);
        for (auto& job : jobs) ::close(job.fd);
        for (auto& [fd, rest] : handed_back) ::close(fd);
        for (int fd : {listen_fd, epoll_fd, wake_fd, stop_fd}) {
            if (fd >= 0) ::close(fd);
        }
    }

    void close_connection(int fd) {
        ::close(fd);
        open.fetch_sub(1);
    }

    void drop_head(int fd) {
        const auto it = heads.find(fd);
        if (it == heads.end()) return;
        unchecked.erase(it->second.age);
        heads.erase(it);
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    }

    void refuse_head(int fd, int status) {
        drop_head(fd);
        // Best effort: the answer fits in the socket's buffer, and a peer that reads nothing loses it.
        const std::string answer = plain_answer(status, false);
        [[maybe_unused]] const auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close_connection(fd);
    }

    // Room for one more: the connection that has waited longest without a request line goes. Its
    // request may be waiting unread in the socket (a flood accepted in one go is not read until it
    // is all in): it is read first, and a request with the secret goes on instead.
    bool make_room() {
        while (!unchecked.empty()) {
            const int fd = unchecked.begin()->second;
            const std::size_t before = open.load();
            read_head(fd);
            if (open.load() < before) return true;  // refused or gone: its place is free
            if (!unchecked.empty() && unchecked.begin()->second == fd) {
                drop_head(fd);
                close_connection(fd);
                return true;
            }
        }
        return false;
    }

    void add_head(int fd, std::string data) {
        Head head{std::move(data), Clock::now() + kHeadDeadline, next_age++};
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = fd;
        if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
            close_connection(fd);
            return;
        }
        unchecked.emplace(head.age, fd);
        heads.emplace(fd, std::move(head));
        read_head(fd);
    }

    void accept_all() {
        for (;;) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // The process is out of descriptors: free one of ours, else wait a little.
                    if (make_room()) continue;
                    pause_accepting();
                }
                return;
            }
            if (open.load() >= kMaxConnections && !make_room()) {
                ::close(fd);
                continue;
            }
            open.fetch_add(1);
            add_head(fd, {});
        }
    }

    void pause_accepting() {
        epoll_event ev{};
        ev.data.fd = listen_fd;
        ::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listen_fd, &ev);
        accept_paused_until = Clock::now() + kAcceptPause;
    }

    void resume_accepting() {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listen_fd;
        ::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listen_fd, &ev);
        accept_paused_until.reset();
    }

    void read_head(int fd) {
        auto it = heads.find(fd);
        if (it == heads.end()) return;
        char buffer[4096];
        for (;;) {
            const std::size_t room = kMaxHead + 1 - std::min(kMaxHead + 1, it->second.data.size());
            if (room == 0) break;
            const ssize_t n = ::recv(fd, buffer, std::min(room, sizeof buffer), 0);
            if (n > 0) {
                it->second.data.append(buffer, std::size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // The peer is done sending (or the socket failed): a whole request it sent before is
            // still answered.
            advance(fd);
            if (heads.count(fd)) {
                drop_head(fd);
                close_connection(fd);
            }
            return;
        }
        advance(fd);
    }

    // Looks at what a connection sent so far: refuses it, waits for more, or hands the request on.
    void advance(int fd) {
        auto it = heads.find(fd);
        if (it == heads.end()) return;
        Head& head = it->second;
        Request request;
        const auto eol = head.data.find("\r\n");
        if (eol == std::string::npos) {
            if (head.data.size() > kMaxHead) refuse_head(fd, 431);
            return;
        }
        if (const int status = check_request_line(std::string_view(head.data).substr(0, eol), secret, request.line)) {
            return refuse_head(fd, status);
        }
        if (!head.line_checked) {
            // From here on the connection is someone's who knows the secret: not one to make room with.
            head.line_checked = true;
            unchecked.erase(head.age);
        }
        const auto end = head.data.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (head.data.size() > kMaxHead) refuse_head(fd, 431);
            return;
        }
        if (const int status = read_headers(std::string_view(head.data).substr(eol + 2, end - eol), request)) {
            return refuse_head(fd, status);
        }
        std::string rest = head.data.substr(end + 4);
        drop_head(fd);
        {
            std::lock_guard lock(mutex);
            jobs.push_back({fd, std::move(request), std::move(rest)});
        }
        job_ready.notify_one();
    }

    void expire_heads() {
        const auto now = Clock::now();
        std::vector<int> late;
        for (const auto& [fd, head] : heads) {
            if (head.deadline <= now) late.push_back(fd);
        }
        for (const int fd : late) {
            drop_head(fd);
            close_connection(fd);
        }
    }

    int wait_ms() const {
        std::optional<Clock::time_point> next = accept_paused_until;
        for (const auto& [fd, head] : heads) {
            if (!next || head.deadline < *next) next = head.deadline;
        }
        if (!next) return -1;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return ms < 0 ? 0 : int(ms);
    }

    void loop() {
        std::array<epoll_event, 64> events{};
        for (;;) {
            const int n = ::epoll_wait(epoll_fd, events.data(), int(events.size()), wait_ms());
            if (n < 0 && errno != EINTR) return;
            for (int i = 0; i < n; ++i) {
                const int fd = events[std::size_t(i)].data.fd;
                if (fd == stop_fd) return;
                if (fd == wake_fd) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] const auto r = ::read(wake_fd, &count, sizeof count);
                    std::vector<std::pair<int, std::string>> back;
                    {
                        std::lock_guard lock(mutex);
                        back.swap(handed_back);
                    }
                    for (auto& [conn, rest] : back) add_head(conn, std::move(rest));
                } else if (fd == listen_fd) {
                    accept_all();
                } else {
                    read_head(fd);
                }
            }
            expire_heads();
            if (accept_paused_until && Clock::now() >= *accept_paused_until) resume_accepting();
        }
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                job_ready.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            if (serve(job.fd, job.request) && job.request.keep_alive) {
                {
                    std::lock_guard lock(mutex);
                    if (!stopping) {
                        handed_back.emplace_back(job.fd, std::move(job.rest));
                        job.fd = -1;
                    }
                }
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto w = ::write(wake_fd, &one, sizeof one);
            }
            if (job.fd >= 0) close_connection(job.fd);
        }
    }

    // Answers one request; false when the connection cannot carry another.
    bool serve(int fd, const Request& request) {
        const bool keep = request.keep_alive;
        const bool head_only = request.line.method == "HEAD";
        std::string_view target = request.line.target;
        if (const auto q = target.find_first_of("?#"); q != std::string_view::npos) target = target.substr(0, q);
        const std::string_view path = target.substr(1 + secret.size());
        const std::vector<AssetRule> now = rules ? rules() : std::vector<AssetRule>{};
        const AssetFile file = resolve_asset_file("localhost", path, now);
        if (file.status != 200) return send_all(fd, stop_fd, plain_answer(file.status, keep, !head_only));

        std::vector<std::pair<std::string, std::string>> headers{{"Accept-Ranges", "bytes"}, {"Cache-Control", "no-store"}};
        std::uint64_t first = 0;
        std::uint64_t length = file.size;
        int status = 200;
        const RangeRequest range =
            request.range ? parse_byte_range(*request.range, file.size, kMaxRangeBytes) : RangeRequest{};
        if (range.kind == RangeRequest::Kind::unsatisfiable) {
            headers.emplace_back("Content-Range", fmt::format("bytes */{}", file.size));
            return send_all(fd, stop_fd, plain_answer(416, keep, !head_only, headers));
        }
        if (range.kind == RangeRequest::Kind::part) {
            status = 206;
            first = range.part.first;
            length = range.part.length;
            headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", first, first + length - 1, file.size));
        }
        const int in = ::open(file.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return send_all(fd, stop_fd, plain_answer(404, keep, !head_only));
        headers.emplace_back("Content-Type", file.content_type);
        headers.emplace_back("Content-Length", std::to_string(length));
        bool ok = send_all(fd, stop_fd, head_of(status, headers, keep));
        std::string buffer(kReadChunk, '\0');
        for (std::uint64_t done = 0; ok && !head_only && done < length;) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(buffer.size(), length - done));
            const ssize_t got = ::pread(in, buffer.data(), want, off_t(first + done));
            if (got < 0 && errno == EINTR) continue;
            // The file shrank: the connection is cut, not padded.
            if (got <= 0) ok = false;
            if (ok) ok = send_all(fd, stop_fd, std::string_view(buffer.data(), std::size_t(got)));
            done += got > 0 ? std::uint64_t(got) : 0;
        }
        ::close(in);
        return ok;
    }
};

std::unique_ptr<LoopbackFileServer> LoopbackFileServer::start(RulesSource rules, std::string* error) {
    auto fail = [error](const char* text) {
        if (error) *error = text;
        return nullptr;
    };
    if (sodium_init() < 0) return fail("libsodium indisponible");
    auto state = std::make_unique<State>();
    State* s = state.get();
    s->secret = random_secret();
    s->rules = std::move(rules);
    s->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s->listen_fd < 0 || ::bind(s->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s->listen_fd, SOMAXCONN) != 0 ||
        ::getsockname(s->listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return fail("aucun port local libre pour les fichiers");
    }
    s->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    s->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s->stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s->epoll_fd < 0 || s->wake_fd < 0 || s->stop_fd < 0) return fail("serveur local des fichiers indisponible");
    for (const int fd : {s->listen_fd, s->wake_fd, s->stop_fd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(s->epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) return fail("serveur local des fichiers indisponible");
    }
    s->base = fmt::format("http://127.0.0.1:{}/{}/", ntohs(address.sin_port), s->secret);
    s->loop_thread = common::start_thread([s] { s->loop(); });
    for (std::size_t i = 0; i < kWorkers; ++i) s->workers.push_back(common::start_thread([s] { s->work(); }));
    return std::unique_ptr<LoopbackFileServer>(new LoopbackFileServer(std::move(state)));
}

LoopbackFileServer::LoopbackFileServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

LoopbackFileServer::~LoopbackFileServer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto w = ::write(state_->stop_fd, &one, sizeof one);
    state_->job_ready.notify_all();
    if (state_->loop_thread.joinable()) state_->loop_thread.join();
    for (auto& worker : state_->workers) worker.join();
}

const std::string& LoopbackFileServer::base_address() const { return state_->base; }

}  // namespace halvo::serve
