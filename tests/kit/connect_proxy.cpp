/*
 * Runs a tunnelling proxy on a loopback port that the system picks. One acceptor thread takes
 * clients and starts a thread for each, which reads the request head, records it, then either
 * refuses or connects upstream and relays until a side ends. One mutex guards the recorded
 * requests, the thread list and the list of relayed sockets. The destructor relies on order: raise
 * the flag, wake and join the acceptor, cut the tunnels, then join the connection threads.
 */
#include "tests/kit/connect_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace halvo::testkit {

namespace {

// Bounds the request head: a client that never sends the blank line stops being read after this
// many bytes.
constexpr std::size_t kMaxHead = 16 * 1024;

int listen_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) return -1;
    // The bind asked for port 0, which lets the system choose a free one; getsockname reads back
    // which it was.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // With MSG_NOSIGNAL a peer that has gone gives an error here, where SIGPIPE would end the
        // whole test program. A send may take only part of the data, hence the loop.
        const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies bytes both ways until either side closes.
void relay(int a, int b) {
    char buffer[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
        // Thirty seconds without a byte from either side also ends the tunnel.
        if (::poll(fds, 2, 30000) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error is read too: recv then reports it as 0 or -1, which ends the
            // relay.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const auto n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !send_all(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
        }
    }
}

}  // namespace

struct ConnectProxy::Impl {
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::thread acceptor;
    std::vector<std::thread> connections;
    // Holds the sockets as plain numbers without owning them; serve closes them.
    std::vector<int> open;  // every relayed socket, cut when the proxy goes

    void serve(int client) {
        std::string head;
        char c = 0;
        // Reads one byte at a time so that nothing after the blank line is taken: those bytes
        // belong to the tunnel, and relay has to find them still in the socket.
        while (head.size() < kMaxHead && head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1)
            head.push_back(c);
        const auto line = head.substr(0, head.find("\r\n"));
        std::string target;
        // For "CONNECT localhost:8443 HTTP/1.1" the second space is at 22, so 14 characters from 8
        // give "localhost:8443".
        if (line.rfind("CONNECT ", 0) == 0) target = line.substr(8, line.find(' ', 8) - 8);
        {
            std::lock_guard lock(mutex);
            requests.push_back(target.empty() ? line : target);
        }
        int upstream = -1;
        for (const std::string host : {"127.0.0.1:", "localhost:"}) {
            if (target.rfind(host, 0) != 0) continue;
            // A port that is not a number makes stoi throw; upstream stays -1 and the client gets
            // the 403, as it does when the connection fails.
            try {
                upstream = connect_loopback(std::stoi(target.substr(host.size())));
            } catch (...) {
            }
        }
        if (upstream < 0) {
            const std::string refused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send_all(client, refused.data(), refused.size());
        } else {
            {
                std::lock_guard lock(mutex);
                // The flag is read under the mutex that the destructor takes to cut tunnels.
                // Either the sockets are listed in time to be cut, or the flag is already seen
                // here and no relay starts.
                if (!stopping) open.insert(open.end(), {client, upstream});
            }
            const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
            if (!stopping && send_all(client, ok.data(), ok.size())) relay(client, upstream);
            {
                std::lock_guard lock(mutex);
                // Taken off the list before they are closed, so the destructor cannot shut down a
                // descriptor number that has since been given to something else.
                std::erase(open, client);
                std::erase(open, upstream);
            }
            ::close(upstream);
        }
        ::close(client);
    }
};

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {
    impl_->listener = listen_loopback(impl_->port);
    impl_->acceptor = std::thread([impl = impl_.get()] {
        for (;;) {
            const int client = ::accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 || impl->stopping) {
                if (client >= 0) ::close(client);
                return;
            }
            std::lock_guard lock(impl->mutex);
            // Finished threads stay in the list too, and are joined when the proxy goes.
            impl->connections.emplace_back([impl, client] { impl->serve(client); });
        }
    });
}

ConnectProxy::~ConnectProxy() {
    impl_->stopping = true;
    // Wakes the acceptor.
    ::shutdown(impl_->listener, SHUT_RDWR);
    impl_->acceptor.join();
    ::close(impl_->listener);
    // Joined outside the lock, because a connection thread needs the mutex to take its sockets off
    // the list before it can end.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl_->mutex);
        connections.swap(impl_->connections);
        // A client may keep its tunnel open for reuse: cut it.
        for (const int fd : impl_->open) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : connections) t.join();
}

int ConnectProxy::port() const { return impl_->port; }

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<std::string> ConnectProxy::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

}  // namespace halvo::testkit
