/*
 * Answers requests for embedded pages and decides which local file, and which bytes of it, a
 * request may have. serve_page checks the host, looks the path up in the table, decompresses the
 * entry and returns a complete response. For local files, resolve_asset_file decodes the path,
 * follows links and asks the rules, but returns only a description or an error status; the caller
 * passes the size it found to parse_byte_range and reads the bytes itself. No state is kept
 * between calls.
 */
#include "serve/asset_server.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace halvo::serve {

namespace fs = std::filesystem;

namespace {

// The reason phrase doubles as the body. An empty policy adds no header.
PageResponse plain(int status, std::string reason, std::string_view security_policy) {
    PageResponse r;
    r.status = status;
    r.reason = std::move(reason);
    r.content_type = "text/plain";
    r.body = r.reason;
    r.headers = {{"Content-Type", r.content_type}};
    if (!security_policy.empty()) r.headers.emplace_back("Content-Security-Policy", std::string(security_policy));
    return r;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives nullopt for empty text, for characters left over after the number and for a value that
// does not fit in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

PageResponse serve_page(std::span<const PackedAsset> table, std::string_view host, std::string_view path,
                        std::string_view security_policy) {
    if (host != "localhost") return plain(404, "Not Found", security_policy);
    const PackedAsset* asset = find_asset(table, path);
    if (!asset) return plain(404, "Not Found", security_policy);
    // The path was found, so a failure here lies in the packed data: hence 500, not 404.
    auto content = decompress_asset(*asset);
    if (!content) return plain(500, "Internal Server Error", security_policy);
    PageResponse r;
    r.content_type = std::string(content_type_for(path));
    r.headers = {{"Content-Type", r.content_type}};
    if (!security_policy.empty()) r.headers.emplace_back("Content-Security-Policy", std::string(security_policy));
    r.body = std::move(*content);
    return r;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be there: "%4" at the end of the text is refused, while "%41" gives
            // 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so a raw NUL and "%00" are refused alike; C file calls would end
        // the path there.
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

RangeRequest parse_byte_range(std::string_view header, std::uint64_t size, std::uint64_t max_length) {
    constexpr RangeRequest whole_file{RangeRequest::Kind::whole_file, {}};
    constexpr RangeRequest unsatisfiable{RangeRequest::Kind::unsatisfiable, {}};
    // The unit is compared without regard to case.
    constexpr std::string_view prefix = "bytes=";
    auto same_letter = [](char p, char h) { return p == std::tolower(static_cast<unsigned char>(h)); };
    if (header.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), header.begin(), same_letter))
        return whole_file;
    const std::string_view spec = header.substr(prefix.size());
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return whole_file;
    const std::string_view a = spec.substr(0, dash);
    const std::string_view b = spec.substr(dash + 1);
    auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Anything else, several ranges among them, is not a range we serve.
    if (!(digits(a) && (b.empty() || digits(b))) && !(a.empty() && digits(b))) return whole_file;
    // A number too long to hold is still a number: it lies past the end of any file.
    const auto f = parse_number(a);
    const auto l = parse_number(b);
    // A start too long to hold counts as greater than an end that fits.
    if (!a.empty() && l && (!f || *l < *f)) return whole_file;  // "5-3" is not well formed either
    std::uint64_t first = 0;
    // Wraps round when size is 0, but both branches below return unsatisfiable before it is used.
    std::uint64_t last = size - 1;
    if (a.empty()) {
        if (l && *l == 0) return unsatisfiable;
        if (size == 0) return unsatisfiable;
        // "bytes=-300" of 1000 bytes starts at 700. A suffix as long as the file, longer, or too
        // long to hold takes the whole file as a part.
        first = !l || *l >= size ? 0 : size - *l;
    } else {
        if (!f || *f >= size) return unsatisfiable;
        first = *f;
        // "bytes=900-2000" of 1000 bytes ends at 999, which makes 100 bytes. An end too long to
        // hold leaves `last` on the final byte.
        if (!b.empty() && l) last = std::min(*l, size - 1);
    }
    ByteRange r{first, last - first + 1};
    // A max_length of 0 means no limit.
    if (max_length > 0 && r.length > max_length) r.length = max_length;
    return {RangeRequest::Kind::part, r};
}

AssetFile resolve_asset_file(std::string_view host, std::string_view encoded_path, std::span<const AssetRule> rules) {
    AssetFile out;
    auto refuse = [&out](int status, std::string error) {
        out.status = status;
        out.error = std::move(error);
        return out;
    };
    if (host != "localhost") return refuse(404, "Not Found");
    std::string_view rest = encoded_path;
    // Only the slash that separates host and path goes: "/%2Fhome%2Fa.png" becomes "/home/a.png",
    // which must then be absolute.
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const auto decoded = percent_decode(rest);
    if (!decoded || decoded->empty()) return refuse(400, "Bad Request");
    const fs::path requested(*decoded);
    if (!requested.is_absolute()) return refuse(400, "Bad Request");
    const fs::path normal = requested.lexically_normal();
    std::error_code ec;
    // Fails when the file does not exist, so a missing path gives 404 before the rules are asked.
    const fs::path real = fs::canonical(normal, ec);
    if (ec) return refuse(404, "Not Found");
    // Gathered separately: one rule may admit the normalised path and another the real one. With
    // no rules both stay false and the answer is 403.
    bool admitted_normal = false;
    bool admitted_real = false;
    for (const auto& rule : rules) {
        if (!rule) continue;
        admitted_normal = admitted_normal || rule(normal);
        admitted_real = admitted_real || rule(real);
    }
    if (!admitted_normal || !admitted_real) return refuse(403, "Forbidden");
    if (!fs::is_regular_file(real, ec)) return refuse(404, "Not Found");
    out.size = fs::file_size(real, ec);
    if (ec) return refuse(404, "Not Found");
    out.file = real;
    // The type follows the name of the link's target, not the name requested.
    out.content_type = std::string(content_type_for(real.filename().string()));
    return out;
}

}  // namespace halvo::serve
