#pragma once
// A small HTTP proxy for tests on 127.0.0.1: it answers CONNECT to a port of 127.0.0.1 or
// localhost, records the target and relays the bytes both ways (the TLS session runs through it untouched). Anything
// else, or another host, gets 403.
#include <memory>
#include <string>
#include <vector>

namespace halvo::testkit {

class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const;
    std::string url() const;  // "http://127.0.0.1:<port>"
    // The target of every CONNECT so far ("localhost:8443"), and the first line of any other request.
    std::vector<std::string> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::testkit
