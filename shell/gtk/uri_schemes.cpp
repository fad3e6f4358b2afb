// The two custom schemes of the GTK backend's web context: each request goes to the program's
// answerer, and its answer back to the web engine.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>

#include "shell/custom_schemes.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace halvo::shell {

namespace {

// Used both when the program set no answerer and when an answer's file can't be opened. It names
// no file, so it goes out through finish_with_body.
SchemeAnswer not_found() {
    return SchemeAnswer{404, "Not Found", "text/plain", {{"Content-Type", "text/plain"}}, "Not Found"};
}

// Sends the answer's status and headers with `body` as what follows them.
void finish(WebKitURISchemeRequest* request, const SchemeAnswer& answer, GInputStream* body, std::uint64_t size) {
    // The response takes its own reference to the stream, so the callers drop theirs once this
    // returns. The size is what the engine is told to expect from it.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    // The response takes ownership of the headers here, which is why they are not released below.
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void finish_with_body(WebKitURISchemeRequest* request, SchemeAnswer answer) {
    // Read before the move on the next line, which leaves the answer's body unspecified.
    const std::uint64_t size = answer.body.size();
    // The engine reads the stream after this function has returned, so the body moves to the heap.
    // The bytes only point into that string, and it is deleted when their last reference goes, the
    // stream's own included.
    auto* held = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    finish(request, answer, stream, size);
    g_object_unref(stream);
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

// Made at the first call and then reused, so each scheme is registered once. Without a data
// directory, the pages' storage lives in memory and ends with the context.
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
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    for (std::string_view scheme : {kPageScheme, kAssetScheme}) {
        // A string_view need not end in a null character, which the C calls below rely on.
        const std::string s(scheme);
        // The context keeps the bare `this`, so the app must outlive the requests it serves.
        webkit_web_context_register_uri_scheme(
            context_, s.c_str(),
            [](WebKitURISchemeRequest* r, gpointer self) { static_cast<GtkDesktopApp*>(self)->answer_scheme(r); }, this,
            nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
    }
    return context_;
}

// Each path through here finishes the request exactly once, with a body, a file or a 404.
void GtkDesktopApp::answer_scheme(WebKitURISchemeRequest* request) {
    SchemeRequest asked;
    if (const char* scheme = webkit_uri_scheme_request_get_scheme(request)) asked.scheme = scheme;
    UriParts uri = split_uri(webkit_uri_scheme_request_get_uri(request));
    asked.host = std::move(uri.host);
    asked.path = std::move(uri.path);
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
        if (const char* value = soup_message_headers_get_one(h, "Range")) asked.range = value;
    }
    SchemeAnswer answer = config_.answer_scheme ? config_.answer_scheme(*this, asked) : not_found();
    if (!answer.file) {
        finish_with_body(request, std::move(answer));
        return;
    }
    GFile* f = g_file_new_for_path(answer.file->c_str());
    GError* error = nullptr;
    // Opened before anything is sent, so a failure can still replace the whole answer with a 404.
    // The stream starts at the file's first byte, whatever range was asked, and its content is
    // never loaded whole here.
    GFileInputStream* stream = g_file_read(f, nullptr, &error);
    g_object_unref(f);
    if (!stream) {
        if (error) g_error_free(error);
        finish_with_body(request, not_found());
        return;
    }
    finish(request, answer, G_INPUT_STREAM(stream), answer.file_size);
    g_object_unref(stream);
}

}  // namespace halvo::shell
