#pragma once
// What the two custom schemes answer, kept apart from the web view so it can be tested without a
// display: the embedded pages (halvo://localhost/<path>) and local files admitted by the asset
// rules (halvo-asset://localhost/<url-encoded absolute path>).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/asset_table.hpp"

namespace halvo::serve {

struct PageResponse {
    int status = 200;
    std::string reason = "OK";
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
    std::string body;
};

// Answers a request for one page path ("/index.html") from the table; every answer carries the
// security policy so that no document is ever shown without it.
PageResponse serve_page(std::span<const PackedAsset> table, std::string_view host, std::string_view path,
                        std::string_view security_policy);

// Percent-decodes a URL component; nullopt when an escape is malformed or decodes to NUL.
std::optional<std::string> percent_decode(std::string_view text);

using AssetRule = std::function<bool(const std::filesystem::path&)>;

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

// The longest answer to one range: a media element asks for "bytes=0-", and answering in slices
// keeps memory bounded per request.
inline constexpr std::uint64_t kMaxRangeBytes = 4 * 1024 * 1024;

// What a Range header asks of a file of `size` bytes. As HTTP has it, a header in another unit,
// asking for several ranges, or not well formed is ignored (the whole file); a single "bytes=a-b",
// "bytes=a-" or "bytes=-n" range is a part of the file or, when none of it lies in the file,
// unsatisfiable. Long parts are cut at `max_length` (media players ask for "bytes=0-" and read on
// from where the answer stopped).
struct RangeRequest {
    enum class Kind { whole_file, part, unsatisfiable };
    Kind kind = Kind::whole_file;
    ByteRange part;  // when kind is part
};
RangeRequest parse_byte_range(std::string_view header, std::uint64_t size, std::uint64_t max_length);

struct AssetFile {
    int status = 200;  // 200, or 400/403/404 with `error` set
    std::string error;
    std::filesystem::path file;  // the resolved file (symbolic links followed)
    std::uint64_t size = 0;
    std::string content_type;
};

// Resolves the path part of a local-file address. A file is served only when it is a regular file
// and some rule admits both its normalised path and the path with links followed, so that a link
// cannot lead a page out of an admitted folder.
AssetFile resolve_asset_file(std::string_view host, std::string_view encoded_path, std::span<const AssetRule> rules);

}  // namespace halvo::serve
