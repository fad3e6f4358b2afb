#pragma once
// The web views' two custom schemes: the program's pages (halvo://localhost/<path>) and the local
// files a page may show (halvo-asset://localhost/<url-encoded absolute path>). The framework only
// carries each request from the web engine to the answerer the program gives it, and the answer
// back; what is served, and under which headers, is the program's business.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::shell {

class App;

inline constexpr std::string_view kPageScheme = "halvo";
inline constexpr std::string_view kAssetScheme = "halvo-asset";
// The pages' origin: the bridge answers only pages under it and the windows never leave it.
inline constexpr std::string_view kPageOrigin = "halvo://localhost";

struct SchemeRequest {
    std::string scheme;  // kPageScheme or kAssetScheme
    std::string host;
    std::string path;                  // as the address has it: still percent-encoded
    std::optional<std::string> range;  // the Range header, when the request carries one
};

struct SchemeAnswer {
    int status = 200;
    std::string reason = "OK";
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
    std::string body;
    // A whole file sent as the body instead of `body`, read as the web engine asks for it.
    std::optional<std::filesystem::path> file;
    std::uint64_t file_size = 0;
};

// Called on the window thread for every request on either scheme; `app` holds the asset rules in
// force at that moment.
using SchemeAnswerer = std::function<SchemeAnswer(const App& app, const SchemeRequest& request)>;

}  // namespace halvo::shell
