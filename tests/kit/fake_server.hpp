#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 with scripted answers, for tests: records every request,
// can hang, and can cut an answer's body short.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvo::testkit {

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path with the query, as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string& name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait before answering (a hang when long)
    bool cut_body = false;               // announce the whole body, send half, close
};

using Script = std::function<Reply(const RecordedRequest&)>;

class FakeServer {
public:
    // Plain HTTP.
    FakeServer();
    // HTTPS with the given certificate and key (from the test CA).
    FakeServer(const std::filesystem::path& cert, const std::filesystem::path& key);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Answers requests with this method and exact path (query ignored); later calls replace earlier.
    void on(const std::string& method, const std::string& path, Script script);
    void on(const std::string& method, const std::string& path, Reply reply);
    // Answers anything not scripted (default: 404).
    void otherwise(Script script);

    int port() const { return port_; }
    std::string origin() const;  // "http(s)://127.0.0.1:<port>"
    std::vector<RecordedRequest> requests() const;
    void clear_requests();

private:
    struct Impl;
    void start();
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    bool tls_ = false;
};

}  // namespace halvo::testkit
