/*
 * Answers each web-view request by its scheme: pages come from the packed table, local files from
 * disk once the app's own check admits them, and any other scheme gets a 404. The returned
 * answerer holds the page table as a span, so the table must outlive it, while the policy text is
 * its own. A whole file is handed on by path and size; only a requested range is read into memory
 * here.
 */
#include "app/scheme_answers.hpp"

#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "serve/asset_server.hpp"
#include "shell/app.hpp"

namespace halvo::app {

namespace {

shell::SchemeAnswer plain(int status, std::string reason, std::string body) {
    shell::SchemeAnswer a;
    a.status = status;
    a.reason = std::move(reason);
    a.content_type = "text/plain";
    a.headers = {{"Content-Type", "text/plain"}};
    a.body = std::move(body);
    return a;
}

shell::SchemeAnswer page(std::span<const serve::PackedAsset> pages, const std::string& policy,
                         const shell::SchemeRequest& request) {
    const auto path = serve::percent_decode(request.path);
    // A path that fails to decode is looked up in an empty table, so no page can match and
    // serve_page still shapes the reply.
    serve::PageResponse r = path ? serve::serve_page(pages, request.host, *path, policy) : serve::serve_page({}, "", "", policy);
    shell::SchemeAnswer a;
    a.status = r.status;
    a.reason = std::move(r.reason);
    a.content_type = std::move(r.content_type);
    a.headers = std::move(r.headers);
    a.body = std::move(r.body);
    return a;
}

shell::SchemeAnswer local_file(const shell::App& app, const shell::SchemeRequest& request) {
    const serve::AssetRule admitted = [&app](const std::filesystem::path& file) { return app.asset_allowed(file); };
    const serve::AssetFile file = serve::resolve_asset_file(request.host, request.path, {&admitted, 1});
    if (file.status != 200) return plain(file.status, file.error, file.error);
    std::optional<serve::ByteRange> range;
    if (request.range) {
        const serve::RangeRequest asked = serve::parse_byte_range(*request.range, file.size, serve::kMaxRangeBytes);
        if (asked.kind == serve::RangeRequest::Kind::unsatisfiable) {
            shell::SchemeAnswer a = plain(416, "Range Not Satisfiable", "");
            a.headers.emplace_back("Content-Range", fmt::format("bytes */{}", file.size));
            return a;
        }
        // Any other kind leaves range empty, and the request is answered with the whole file.
        if (asked.kind == serve::RangeRequest::Kind::part) range = asked.part;
    }
    // The whole-file answer keeps SchemeAnswer's default status and reason; only the range branch
    // sets its own.
    shell::SchemeAnswer a;
    a.content_type = file.content_type;
    a.headers = {{"Content-Type", file.content_type}, {"Accept-Ranges", "bytes"}};
    if (!range) {
        a.file = file.file;
        a.file_size = file.size;
        return a;
    }
    // A part is at most one slice long: read here, whole.
    a.body.assign(range->length, '\0');
    std::ifstream in(file.file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(range->first));
    in.read(a.body.data(), static_cast<std::streamsize>(a.body.size()));
    // Reading fewer bytes than asked sets the stream's fail state, so a file that shrank since its
    // size was taken gives a 404, not a part padded with zeros.
    if (!in) return plain(404, "Not Found", "Not Found");
    a.status = 206;
    a.reason = "Partial Content";
    // Both ends are inclusive, hence the -1: first 100 and length 50 in a 1000-byte file give
    // "bytes 100-149/1000".
    a.headers.emplace_back("Content-Range",
                           fmt::format("bytes {}-{}/{}", range->first, range->first + range->length - 1, file.size));
    a.headers.emplace_back("Content-Length", std::to_string(range->length));
    return a;
}

}  // namespace

shell::SchemeAnswerer scheme_answerer(std::span<const serve::PackedAsset> pages, std::string security_policy) {
    return [pages, policy = std::move(security_policy)](const shell::App& app, const shell::SchemeRequest& request) {
        if (request.scheme == shell::kPageScheme) return page(pages, policy, request);
        if (request.scheme == shell::kAssetScheme) return local_file(app, request);
        return plain(404, "Not Found", "Not Found");
    };
}

}  // namespace halvo::app
