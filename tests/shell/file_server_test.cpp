#include "serve/file_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

#include "app/local_files.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::serve {
namespace {

namespace fs = std::filesystem;

struct Answer {
    int status = 0;
    std::string body;
    std::string content_range;
};

class LoopbackFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "clips");
        admitted = fs::canonical(dir.path() / "clips") / "partie é.mp4";
        outside = fs::canonical(dir.path()) / "secret.mp4";
        // Larger than one answer's slice, so that "bytes=0-" is cut.
        std::string bytes(5 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
        content = bytes;
        for (const auto& f : {admitted, outside}) std::ofstream(f, std::ios::binary) << bytes;
        std::string error;
        const fs::path clips = admitted.parent_path();
        server = LoopbackFileServer::start(
            [clips] { return std::vector<AssetRule>{[clips](const fs::path& p) { return p.parent_path() == clips; }}; },
            &error);
        ASSERT_TRUE(server) << error;
    }

    Answer get(const std::string& address, const std::string& range = "") {
        const std::string prefix = "http://127.0.0.1:";
        const auto slash = address.find('/', prefix.size());
        httplib::Client client(address.substr(0, slash));
        httplib::Headers headers;
        if (!range.empty()) headers.emplace("Range", range);
        const auto res = client.Get(address.substr(slash), headers);
        if (!res) return {};
        return {res->status, res->body, res->get_header_value("Content-Range")};
    }

    // As the pages' encodeURIComponent does.
    static std::string encoded(const fs::path& p) {
        std::string out;
        for (const unsigned char c : p.string()) {
            if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
                out += static_cast<char>(c);
            } else {
                out += fmt::format("%{:02X}", c);
            }
        }
        return out;
    }

    halvo::testkit::TempDir dir;
    fs::path admitted, outside;
    std::string content;
    std::unique_ptr<LoopbackFileServer> server;
};

// As the program wires it: started once, with the first window, and serving what the
// application's asset rules admit at the moment of each request.
TEST_F(LoopbackFiles, TheProgramStartsItWithItsFirstWindowUnderItsAssetRules) {
    shell::AppHooks hooks;
    hooks.local_files_address = [](shell::App& a) { return app::start_local_files(a); };
    shell::HeadlessApp program(shell::HeadlessOptions{}, std::move(hooks));
    EXPECT_EQ(program.files_address(), "");
    std::string error;
    for (const char* label : {"main", "overlay"}) {
        ASSERT_TRUE(program.create_window(shell::WindowSpec{.label = label, .visible = false}, &error)) << error;
    }
    const std::string base = program.files_address();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    EXPECT_EQ(program.states().get<LoopbackFileServer>()->base_address(), base) << "one server for every window";

    EXPECT_EQ(get(base + encoded(admitted)).status, 403);
    const fs::path clips = admitted.parent_path();
    program.allow_assets([clips](const fs::path& p) { return p.parent_path() == clips; });
    const Answer whole = get(base + encoded(admitted));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == content);
    EXPECT_EQ(get(base + encoded(outside)).status, 403);
}

// The file server is one of the application's managed states, and its threads read the
// application's asset rules until it has stopped: a request during the application's end must
// still find them. A state that reads them as it stops stands for those threads.
TEST_F(LoopbackFiles, TheApplicationsManagedStatesStopWhileItsAssetRulesStillAnswer) {
    auto log = std::make_shared<std::vector<std::string>>();
    struct ReadsRulesAsItStops {
        ReadsRulesAsItStops(shell::App& a, fs::path f, std::shared_ptr<std::vector<std::string>> l)
            : app(a), file(std::move(f)), log(std::move(l)) {}
        shell::App& app;
        fs::path file;
        std::shared_ptr<std::vector<std::string>> log;
        ~ReadsRulesAsItStops() {
            // Once the rules are gone, asking the application would read freed memory.
            if (std::find(log->begin(), log->end(), "rules gone") != log->end()) {
                log->push_back("stopped after the rules");
            } else {
                log->push_back(app.asset_allowed(file) ? "stopped, file admitted" : "stopped, file refused");
            }
        }
    };
    {
        auto program = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{});
        std::shared_ptr<void> rules_gone(nullptr, [log](void*) { log->push_back("rules gone"); });
        const fs::path clips = admitted.parent_path();
        program->allow_assets([rules_gone, clips](const fs::path& p) { return p.parent_path() == clips; });
        rules_gone.reset();
        program->states().manage(std::make_shared<ReadsRulesAsItStops>(*program, admitted, log));
    }
    EXPECT_EQ(*log, (std::vector<std::string>{"stopped, file admitted", "rules gone"}));
}

TEST_F(LoopbackFiles, ServeAdmittedFilesInSlicesOnlyUnderTheSecret) {
    const std::string base = server->base_address();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    const std::string secret = base.substr(base.find('/', 17) + 1, 64);
    const std::string root = base.substr(0, base.find('/', 17) + 1);
    std::string guessed = secret;
    guessed[0] = guessed[0] == '0' ? '1' : '0';

    const Answer whole = get(base + encoded(admitted));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == content);

    const Answer open = get(base + encoded(admitted), "bytes=0-");
    EXPECT_EQ(open.status, 206);
    EXPECT_EQ(open.content_range, "bytes 0-4194303/5242880");
    EXPECT_TRUE(open.body == content.substr(0, 4 * 1024 * 1024));

    const Answer tail = get(base + encoded(admitted), "bytes=5242000-");
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.content_range, "bytes 5242000-5242879/5242880");
    EXPECT_TRUE(tail.body == content.substr(5242000));

    EXPECT_EQ(get(base + encoded(outside)).status, 403);
    EXPECT_EQ(get(base + encoded(admitted.parent_path() / "absent.mp4")).status, 404);
    for (const std::string& address : {root + guessed + "/" + encoded(admitted), root + encoded(admitted),
                                       root + secret.substr(0, 63) + "/" + encoded(admitted)}) {
        EXPECT_EQ(get(address).status, 404) << address;
        EXPECT_EQ(get(address, "bytes=0-").status, 404) << address;
    }
}

// RFC 9110: an end past the file is cut to the file; a range that lies past it is answered 416 with
// the file's length; a header that is not one range of bytes is ignored: the whole file.
TEST_F(LoopbackFiles, RangesAreCutToTheFileOrAnswered416WithItsLengthOrIgnored) {
    const std::string address = server->base_address() + encoded(admitted);
    struct Case {
        const char* range;
        int status;
        const char* content_range;
    };
    const Case cases[] = {
        {"bytes=0-99", 206, "bytes 0-99/5242880"},
        {"bytes=5242870-9999999", 206, "bytes 5242870-5242879/5242880"},
        {"bytes=5242870-99999999999999999999999", 206, "bytes 5242870-5242879/5242880"},
        {"bytes=-10", 206, "bytes 5242870-5242879/5242880"},
        {"bytes=-99999999999999999999999", 206, "bytes 0-4194303/5242880"},
        {"bytes=6000000-", 416, "bytes */5242880"},
        {"bytes=5242880-5242890", 416, "bytes */5242880"},
        {"bytes=-0", 416, "bytes */5242880"},
        {"bytes=abc", 200, ""},
        {"bytes=5-3", 200, ""},
        {"bytes=", 200, ""},
        {"bytes=0-1,5-6", 200, ""},
        {"items=0-1", 200, ""},
    };
    for (const auto& c : cases) {
        const Answer a = get(address, c.range);
        EXPECT_EQ(a.status, c.status) << c.range;
        EXPECT_EQ(a.content_range, c.content_range) << c.range;
        if (c.status == 200) {
            EXPECT_TRUE(a.body == content) << c.range;
        } else if (c.status == 206) {
            const auto dash = a.content_range.find('-');
            const auto first = std::stoull(a.content_range.substr(6, dash - 6));
            EXPECT_TRUE(a.body == content.substr(first, a.body.size())) << c.range;
            EXPECT_EQ(a.body.size(), std::stoull(a.content_range.substr(dash + 1)) - first + 1) << c.range;
        }
    }
}

// A raw connection to the server, to send exactly what a test wants when it wants.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

int port_of(const std::string& base) { return std::stoi(base.substr(17, base.find('/', 17) - 17)); }

// What the server sends until it closes or `deadline` passes; the deadline only keeps a broken
// server from hanging the test.
std::string read_until_closed(int fd, std::chrono::seconds deadline) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return out + "<still open>";
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return out;
        out.append(buffer, std::size_t(n));
    }
}

// The secret is checked on the request line, before any header comes; a head that never ends is
// dropped; neither waits on the other connections.
TEST_F(LoopbackFiles, StrangersAreTurnedAwayFromTheRequestLineAndUnfinishedHeadsDropped) {
    const int port = port_of(server->base_address());
    struct Case {
        const char* what;
        std::string sent;
        const char* answer_starts;  // "" when the server closes without a word
        bool then_shut = false;     // the client's sending side closed after what it sent
    };
    const std::string secret_path = server->base_address().substr(server->base_address().find('/', 17));
    const Case cases[] = {
        {"a guessed secret, headers still to come", "GET /" + std::string(64, '0') + "/%2Fetc%2Fpasswd HTTP/1.1\r\n",
         "HTTP/1.1 404 Not Found\r\n"},
        {"no secret", "GET /%2Fetc%2Fpasswd HTTP/1.1\r\n", "HTTP/1.1 404 Not Found\r\n"},
        {"not HTTP", "\x16\x03\x01\x02\x05\x01\xfc\x03\x03\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"the secret, then silence", "GET " + secret_path + encoded(admitted) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n", ""},
        {"half a request line", "GET /" + std::string(30, 'a'), ""},
        {"nothing at all", "", ""},
        {"a line longer than any head", "GET /" + std::string(20000, 'a'), "HTTP/1.1 431 "},
        {"a whole request, then the sending side shut",
         "GET " + secret_path + encoded(admitted) + " HTTP/1.1\r\nRange: bytes=0-3\r\n\r\n", "HTTP/1.1 206 ", true},
        {"half a request, then the sending side shut", "GET " + secret_path, "", true},
    };
    // All at once: each is answered or dropped on its own.
    std::vector<int> fds;
    for (const auto& c : cases) {
        fds.push_back(connect_to(port));
        ASSERT_GE(fds.back(), 0) << c.what;
        ASSERT_EQ(::send(fds.back(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL), ssize_t(c.sent.size())) << c.what;
        if (c.then_shut) ::shutdown(fds.back(), SHUT_WR);
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const std::string answer = read_until_closed(fds[i], std::chrono::seconds(60));
        ::close(fds[i]);
        const std::string_view expected = cases[i].answer_starts;
        if (expected.empty()) {
            EXPECT_EQ(answer, "") << cases[i].what;
        } else {
            EXPECT_EQ(answer.substr(0, expected.size()), expected) << cases[i].what << ": " << answer;
        }
    }
}

// The web engine keeps its connection for the next request, and may send it before the answer.
TEST_F(LoopbackFiles, AKeptConnectionCarriesRequestsOneAfterAnother) {
    const std::string path = server->base_address().substr(server->base_address().find('/', 17)) + encoded(admitted);
    const int fd = connect_to(port_of(server->base_address()));
    ASSERT_GE(fd, 0);
    const std::string requests = "GET " + path + " HTTP/1.1\r\nRange: bytes=0-3\r\n\r\n" +  //
                                 "HEAD " + path + " HTTP/1.1\r\n\r\n" +                        //
                                 "GET " + path + " HTTP/1.1\r\nRange: bytes=4-7\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL), ssize_t(requests.size()));
    const std::string answers = read_until_closed(fd, std::chrono::seconds(60));
    ::close(fd);
    const auto first = answers.find("\r\n\r\n");
    const auto second = answers.find("HTTP/1.1 200 OK\r\n");
    const auto third = answers.find("HTTP/1.1 206 ", second);
    ASSERT_EQ(answers.rfind("HTTP/1.1 206 ", 0), 0u) << answers;
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(answers.substr(first + 4, 4) == content.substr(0, 4));
    ASSERT_EQ(second, first + 8) << answers;
    EXPECT_NE(answers.find("Content-Length: 5242880\r\n", second), std::string::npos);
    ASSERT_NE(third, std::string::npos) << answers;
    EXPECT_EQ(answers.find("\r\n\r\n", second) + 4, third) << "a HEAD answer carries no body";
    EXPECT_TRUE(answers.substr(answers.size() - 4) == content.substr(4, 4));
}

// Another local process holds 1,500 idle connections and 8 that send a byte now and then, never
// finishing a head, then keeps opening new ones. The server's process keeps nearly all of the usual
// limit of 1,024 open files for its own, and requests with the secret are still answered.
TEST_F(LoopbackFiles, AFloodOfConnectionsFromAnotherProcessNeitherBlocksVideosNorTakesTheFiles) {
    constexpr int kIdle = 1500;
    constexpr int kTrickling = 8;
    const int port = port_of(server->base_address());

    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    rlimit usual = old_limit;
    usual.rlim_cur = std::min<rlim_t>(old_limit.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Everything the other process touches is made before it starts: after fork it only makes
    // system calls.
    std::vector<pollfd> sockets(kIdle + kTrickling, pollfd{-1, POLLOUT, 0});
    std::vector<int> churn(1024, -1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const pid_t flood = ::fork();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        rlimit room{4096, 4096};
        rlimit have{};
        ::getrlimit(RLIMIT_NOFILE, &have);
        if (have.rlim_cur < room.rlim_cur) ::setrlimit(RLIMIT_NOFILE, &room);
        // The trickling ones first, so that they are the ones a server with few workers serves.
        // A server that stops accepting must not stop the flood: it goes on with what got through.
        for (auto& s : sockets) {
            s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        timespec start{}, now{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            ::poll(sockets.data(), sockets.size(), 200);
            int connected = 0;
            for (const auto& s : sockets) connected += (s.revents & POLLOUT) ? 1 : 0;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (connected == kIdle + kTrickling || now.tv_sec - start.tv_sec > 10) break;
        }
        for (int i = 0; i < kTrickling; ++i) ::send(sockets[std::size_t(i)].fd, "GET /", 5, MSG_NOSIGNAL | MSG_DONTWAIT);
        [[maybe_unused]] const auto w = ::write(ready[1], "R", 1);
        // Then new idle connections keep coming, so that the server is always full.
        for (std::size_t round = 0, next = 0;; ++round) {
            if (round % 200 == 0) {
                for (int i = 0; i < kTrickling; ++i) ::send(sockets[std::size_t(i)].fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            for (int i = 0; i < 32; ++i, next = (next + 1) % churn.size()) {
                if (churn[next] >= 0) ::close(churn[next]);
                churn[next] = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ::connect(churn[next], reinterpret_cast<sockaddr*>(&address), sizeof address);
            }
            ::usleep(1000);
        }
    }
    ::close(ready[1]);
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{flood};
    char r = 0;
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 120000), 1) << "the flood never got its connections";
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ::close(ready[0]);

    // The server holds a bounded number of sockets, however many are held against it.
    std::size_t sockets_held = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        sockets_held += fs::read_symlink(e.path(), ec).string().rfind("socket:", 0) == 0 ? 1 : 0;
    }
    std::printf("sockets held by the server's process: %zu\n", sockets_held);
    EXPECT_LT(sockets_held, 100u);

    // The program's own files: all but 200 of its limit opened at once, while the flood still holds
    // its connections.
    const std::size_t wanted = std::size_t(usual.rlim_cur) - 200;
    std::vector<std::FILE*> files;
    for (std::size_t i = 0; i < wanted; ++i) {
        std::FILE* f = std::fopen(admitted.c_str(), "rb");
        if (!f) break;
        files.push_back(f);
    }
    std::printf("files the process could open beside the server: %zu of %zu\n", files.size(), wanted);
    EXPECT_EQ(files.size(), wanted) << "the server's sockets took the process's files";
    for (auto* f : files) std::fclose(f);
    // Requests with the secret, one after another while new connections keep coming.
    const std::string request = "GET " + server->base_address().substr(server->base_address().find('/', 17)) +
                                encoded(admitted) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-99\r\n" +
                                "Connection: close\r\n\r\n";
    long long slowest = 0;
    for (int i = 0; i < 20; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        const int fd = connect_to(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        pollfd first{fd, POLLIN, 0};
        const bool answered = ::poll(&first, 1, 60000) == 1;
        slowest = std::max<long long>(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count());
        EXPECT_TRUE(answered) << "no answer under the flood";
        if (answered) {
            const std::string answer = read_until_closed(fd, std::chrono::seconds(60));
            EXPECT_EQ(answer.substr(0, 26), "HTTP/1.1 206 Partial Conte") << i;
            EXPECT_TRUE(answer.size() > 100 && answer.substr(answer.size() - 100) == content.substr(0, 100)) << i;
        }
        ::close(fd);
        if (!answered) break;
    }
    RecordProperty("slowest_first_byte_ms", std::to_string(slowest));
    std::printf("slowest first byte of 20 video requests under the flood: %lld ms\n", slowest);
    ::setrlimit(RLIMIT_NOFILE, &old_limit);
}

}  // namespace
}  // namespace halvo::serve
