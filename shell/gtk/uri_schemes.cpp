// The two custom schemes of the GTK backend's web context: the program's pages, served from
// memory, and the local files a page may show (pictures, videos), with byte ranges.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "serve/asset_server.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace halvo::shell {

namespace {

void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& reason,
                       const std::string& content_type, const std::vector<std::pair<std::string, std::string>>& headers,
                       std::string body) {
    const gsize size = body.size();
    auto* held = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason.c_str());
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

struct UriParts {
    std::string host;
    std::string path;
};

UriParts split_uri(const char* uri) {
    UriParts parts;
    GUri* parsed = g_uri_parse(uri, GUriFlags(G_URI_FLAGS_ENCODED), nullptr);
    if (!parsed) return parts;
    if (const char* host = g_uri_get_host(parsed)) parts.host = host;
    if (const char* path = g_uri_get_path(parsed)) parts.path = path;
    g_uri_unref(parsed);
    return parts;
}

}  // namespace

WebKitWebContext* GtkDesktopApp::web_context() {
    if (context_) return context_;
    WebKitWebsiteDataManager* data = nullptr;
    if (data_dir_) {
        const std::string base = (*data_dir_ / "webview").string();
        const std::string cache = (*data_dir_ / "webview-cache").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(
        context_, std::string(serve::kPageScheme).c_str(),
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<GtkDesktopApp*>(self)->serve_page(r); }, this,
        nullptr);
    webkit_web_context_register_uri_scheme(
        context_, std::string(serve::kAssetScheme).c_str(),
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<GtkDesktopApp*>(self)->serve_asset(r); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    for (std::string_view scheme : {serve::kPageScheme, serve::kAssetScheme}) {
        const std::string s(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
    }
    return context_;
}

void GtkDesktopApp::serve_page(WebKitURISchemeRequest* request) {
    const UriParts uri = split_uri(webkit_uri_scheme_request_get_uri(request));
    const auto path = serve::percent_decode(uri.path);
    serve::PageResponse r = path ? serve::serve_page(pages_, uri.host, *path, config_.security_policy)
                          : serve::serve_page({}, "", "", config_.security_policy);
    finish_with_bytes(request, r.status, r.reason, r.content_type, r.headers, std::move(r.body));
}

void GtkDesktopApp::serve_asset(WebKitURISchemeRequest* request) {
    const UriParts uri = split_uri(webkit_uri_scheme_request_get_uri(request));
    std::vector<serve::AssetRule> rules;
    {
        std::lock_guard lock(mutex_);
        rules = asset_rules_;
    }
    const serve::AssetFile file = serve::resolve_asset_file(uri.host, uri.path, rules);
    if (file.status != 200) {
        finish_with_bytes(request, file.status, file.error, "text/plain", {{"Content-Type", "text/plain"}}, file.error);
        return;
    }
    std::optional<serve::ByteRange> range;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
        if (const char* value = soup_message_headers_get_one(h, "Range")) {
            const serve::RangeRequest asked = serve::parse_byte_range(value, file.size, serve::kMaxRangeBytes);
            if (asked.kind == serve::RangeRequest::Kind::unsatisfiable) {
                finish_with_bytes(request, 416, "Range Not Satisfiable", "text/plain",
                                  {{"Content-Type", "text/plain"}, {"Content-Range", fmt::format("bytes */{}", file.size)}},
                                  "");
                return;
            }
            if (asked.kind == serve::RangeRequest::Kind::part) range = asked.part;
        }
    }
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", file.content_type},
                                                             {"Accept-Ranges", "bytes"}};
    if (range) {
        std::string body(range->length, '\0');
        std::ifstream in(file.file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(range->first));
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
        if (!in) {
            finish_with_bytes(request, 404, "Not Found", "text/plain", {{"Content-Type", "text/plain"}}, "Not Found");
            return;
        }
        headers.emplace_back("Content-Range",
                             fmt::format("bytes {}-{}/{}", range->first, range->first + range->length - 1, file.size));
        headers.emplace_back("Content-Length", std::to_string(range->length));
        finish_with_bytes(request, 206, "Partial Content", file.content_type, headers, std::move(body));
        return;
    }
    GFile* f = g_file_new_for_path(file.file.c_str());
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(f, nullptr, &error);
    g_object_unref(f);
    if (!stream) {
        if (error) g_error_free(error);
        finish_with_bytes(request, 404, "Not Found", "text/plain", {{"Content-Type", "text/plain"}}, "Not Found");
        return;
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), static_cast<gint64>(file.size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace halvo::shell
