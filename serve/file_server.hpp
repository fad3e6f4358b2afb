#pragma once
// The admitted local files over plain HTTP on the loopback interface: the web engine's media
// player reads only http(s) and blob addresses, so videos cannot come through the custom scheme.
// Every address carries a secret made at start, so that no other local program or web page can
// read the user's files through this port.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serve/asset_server.hpp"

namespace halvo::serve {

class LoopbackFileServer {
public:
    // Called on every request: the asset rules in force at that moment.
    using RulesSource = std::function<std::vector<AssetRule>()>;

    // Listens on 127.0.0.1 on a free port; nullptr with `error` set when it cannot.
    static std::unique_ptr<LoopbackFileServer> start(RulesSource rules, std::string* error);
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    // "http://127.0.0.1:<port>/<secret>/": an absolute path, percent-encoded, follows it.
    const std::string& base_address() const;

    struct State;

private:
    explicit LoopbackFileServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace halvo::serve
