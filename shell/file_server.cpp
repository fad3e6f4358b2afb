#include "shell/file_server.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <sodium.h>

#include <array>
#include <fstream>
#include <thread>

namespace halvo::shell {

namespace {

constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kReadChunk = 64 * 1024;

// 32 random bytes become 64 hex digits, which need no percent-encoding in an address.
// sodium_bin2hex also writes a closing NUL, hence the 65-character buffer and the pop_back.
std::string random_secret() {
    std::array<unsigned char, kSecretBytes> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string hex(kSecretBytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

// sodium_memcmp reads the same number of bytes from both sides, so the lengths must match first.
// It takes constant time, so the delay does not tell how many leading characters were right.
bool same_secret(std::string_view given, const std::string& secret) {
    return given.size() == secret.size() && sodium_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

// The library would cut a refusal to the request's ranges: they are dropped first.
void refuse(const httplib::Request& req, httplib::Response& res, int status, const std::string& text) {
    const_cast<httplib::Request&>(req).ranges.clear();
    res.status = status;
    res.set_content(text, "text/plain");
}

}  // namespace

struct LoopbackFileServer::State {
    httplib::Server server;
    std::thread thread;
    std::string secret;
    std::string base;
    RulesSource rules;

    void answer(const httplib::Request& req, httplib::Response& res) {
        // The raw target: the path must reach the rules still percent-encoded, as from the scheme.
        std::string_view target = req.target;
        // With secret abc, the target /abc/x%20y?v=1 is cut to /abc/x%20y; then abc is compared
        // and /x%20y, with its leading slash, goes to the resolver.
        if (const auto q = target.find_first_of("?#"); q != std::string_view::npos) target = target.substr(0, q);
        if (target.empty() || target.front() != '/') return refuse(req, res, 404, "Not Found");
        target.remove_prefix(1);
        const auto slash = target.find('/');
        if (slash == std::string_view::npos || !same_secret(target.substr(0, slash), secret)) {
            return refuse(req, res, 404, "Not Found");
        }
        // The source runs on a thread of the server, not on the one that called start, so it must
        // be fit for that. An unset source gives an empty rule list.
        const std::vector<AssetRule> now = rules ? rules() : std::vector<AssetRule>{};
        const AssetFile file = resolve_asset_file("localhost", target.substr(slash), now);
        if (file.status != 200) return refuse(req, res, file.status, file.error);
        res.set_header("Accept-Ranges", "bytes");
        res.set_header("Cache-Control", "no-store");
        if (req.has_header("Range")) {
            const auto range = parse_byte_range(req.get_header_value("Range"), file.size, kMaxRangeBytes);
            if (!range) {
                res.set_header("Content-Range", fmt::format("bytes */{}", file.size));
                return refuse(req, res, 416, "Range Not Satisfiable");
            }
            // The library cuts the answer to the request's ranges; they are replaced by the one
            // range served (the request object is the server's own, not a constant one).
            auto& ranges = const_cast<httplib::Request&>(req).ranges;
            // The library's ranges include their last byte, hence the minus one: first 100 with
            // length 50 becomes 100 to 149.
            ranges.assign(1, {static_cast<ssize_t>(range->first),
                              static_cast<ssize_t>(range->first + range->length - 1)});
        }
        // Shared because the provider is kept in a std::function, which must be copyable, and a
        // stream is not; the file closes when the last copy of the provider goes.
        auto in = std::make_shared<std::ifstream>(file.file, std::ios::binary);
        if (!*in) return refuse(req, res, 404, "Not Found");
        res.set_content_provider(
            static_cast<std::size_t>(file.size), file.content_type,
            [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // At most 64 KiB is read per call, whatever length is asked for; the library calls
                // again with a later offset until the range is sent.
                std::string buffer(std::min(length, kReadChunk), '\0');
                // A read that hit the end of the file leaves the fail bit set, and seekg would
                // then do nothing.
                in->clear();
                in->seekg(static_cast<std::streamoff>(offset));
                in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                const auto got = static_cast<std::size_t>(in->gcount());
                if (got == 0) return false;  // the file shrank: the connection is cut, not padded
                return sink.write(buffer.data(), got);
            });
    }
};

std::unique_ptr<LoopbackFileServer> LoopbackFileServer::start(RulesSource rules, std::string* error) {
    if (sodium_init() < 0) {
        if (error) *error = "libsodium indisponible";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->secret = random_secret();
    state->rules = std::move(rules);
    // Moving the unique_ptr into the server object later does not move State itself, so this
    // pointer stays good.
    State* s = state.get();
    s->server.Get(".*", [s](const httplib::Request& req, httplib::Response& res) { s->answer(req, res); });
    const int port = s->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        if (error) *error = "aucun port local libre pour les fichiers";
        return nullptr;
    }
    s->base = fmt::format("http://127.0.0.1:{}/{}/", port, s->secret);
    // The port is bound before the thread starts, so the address is already known and a failed
    // bind returns with no thread to join.
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
    return std::unique_ptr<LoopbackFileServer>(new LoopbackFileServer(std::move(state)));
}

LoopbackFileServer::LoopbackFileServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

LoopbackFileServer::~LoopbackFileServer() {
    // stop makes listen_after_bind return; joining first would wait forever.
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

const std::string& LoopbackFileServer::base_address() const { return state_->base; }

}  // namespace halvo::shell
