#pragma once
// HTTP client with per-client settings: total time per request, user agent, trust anchor, and
// an optional restriction to 127.0.0.1. One connection pool per client, shared by its copies.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvo::common {

struct HttpClientConfig {
    std::chrono::milliseconds total_timeout{4000};
    std::string user_agent;  // empty: no User-Agent header
    // PEM file of the only anchor to trust; nullopt: the system's public roots.
    std::optional<std::filesystem::path> ca_file;
    // The local interfaces' certificates do not name 127.0.0.1: chain checked, host name not.
    bool verify_host = true;
    // Refuse every URL whose host is not 127.0.0.1, and every scheme but https.
    bool loopback_https_only = false;
    // Go through the proxy the environment names (https_proxy, http_proxy, all_proxy, no_proxy,
    // read as curl reads them); otherwise never through any proxy.
    bool proxy_from_environment = false;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::optional<std::pair<std::string, std::string>> basic_auth;  // user, password
    std::optional<std::chrono::milliseconds> timeout;                // overrides the client's
    // Stop as soon as the answer's head has come: the body is not read (the answer then has an
    // empty body and `complete` false).
    bool head_only = false;
    // Redirects are followed (to https addresses only) instead of answered.
    bool follow_https_redirects = false;
    // Streams the body instead of keeping it. on_head sees the final status and the announced
    // length (nullopt when none) and may refuse the body; sink takes each piece and may stop the
    // transfer. A stopped transfer is an incomplete answer.
    std::function<bool(long status, std::optional<std::uint64_t> length)> on_head;
    std::function<bool(std::string_view piece)> sink;
    // Gives up when not a byte came for this long (long downloads, where a total limit cannot tell
    // a slow line from a dead one).
    std::optional<std::chrono::seconds> stall_timeout;
};

struct HttpResponse {
    long status = 0;
    // Empty when the body could not be read whole (cut short, time limit): a reader then sees no
    // JSON at all rather than half of it.
    std::string body;
    bool complete = true;
    // When the final head (not an interim 1xx one) had come whole.
    std::optional<std::chrono::steady_clock::time_point> head_at;
};

enum class HttpErrorKind { Timeout, Connect, Tls, NotAllowed, Other };

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Other;
    std::string message;  // never holds credentials
};

struct HttpResult {
    std::optional<HttpResponse> response;
    HttpError error;
    bool ok() const { return response.has_value(); }
};

class HttpClient {
public:
    // Fails (nullptr, error set) when the anchor file is missing or holds no certificate.
    static std::shared_ptr<HttpClient> create(const HttpClientConfig& config, std::string* error);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResult send(const HttpRequest& request) const;
    const HttpClientConfig& config() const { return config_; }

private:
    struct Pool;
    HttpClient(HttpClientConfig config, std::string ca_pem);
    HttpClientConfig config_;
    std::string ca_pem_;
    std::unique_ptr<Pool> pool_;
};

// Form-encodes one value (application/x-www-form-urlencoded: space as "+").
std::string form_encode(std::string_view text);

}  // namespace halvo::common
