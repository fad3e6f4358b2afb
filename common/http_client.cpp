/*
 * Sends HTTP requests through libcurl, one easy handle per call, while connections, TLS sessions
 * and DNS answers are kept in a share owned by the client. create checks the trust anchor and
 * builds the client; send then puts the client's and the request's settings on a fresh handle and
 * runs it to the end on the calling thread. Meanwhile libcurl calls watch_head for head lines and
 * collect for body pieces, and both write to objects on send's stack. Either one can stop the
 * transfer by returning 0, which send reports as an incomplete answer because the status is known
 * by then.
 */
#include "common/http_client.hpp"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

namespace halvo::common {

namespace {

// libcurl's global setup must come before its other calls; clients created at once on several
// threads wait here for a single initialisation.
std::once_flag curl_init_once;

// Tells collect where body bytes go: to the sink when there is one, otherwise to the string.
struct BodyTarget {
    std::string* body = nullptr;
    const std::function<bool(std::string_view)>* sink = nullptr;
};

// libcurl takes any return value other than the byte count as a failed write and aborts, so a sink
// answering false ends the transfer. Pieces given to a sink are not kept in the string as well.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* target = static_cast<BodyTarget*>(user);
    if (target->sink) return (*target->sink)(std::string_view(data, size * count)) ? size * count : 0;
    target->body->append(data, size * count);
    return size * count;
}

// Follows the answer's head lines: notes when the final head (not an interim 1xx one) has come
// whole, and stops the transfer there when only the head is wanted.
struct HeadWatch {
    bool head_only = false;
    // When set, a 3xx head is a step on the way: it is neither timed nor shown to on_head.
    bool following = false;
    const std::function<bool(long, std::optional<std::uint64_t>)>* on_head = nullptr;
    long status = 0;
    std::optional<std::uint64_t> length;
    std::optional<std::chrono::steady_clock::time_point> head_at;
};

// The prefix must be given in lower case, since only the line is folded.
bool starts_with_nocase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
    }
    return true;
}

std::optional<std::uint64_t> content_length(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits; a longer value
    // counts as no announced length.
    if (value.empty() || value.size() > 18) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + std::uint64_t(c - '0');
    }
    return v;
}

// Called once per head line, including the blank line that ends a head, and again for the heads of
// interim answers and redirects. In "HTTP/1.1 200 OK" the space is at index 8, so digits are read
// from index 9 and give 200. Status and length are then held until the blank line, where on_head
// gets both.
size_t watch_head(char* data, size_t size, size_t count, void* user) {
    auto* watch = static_cast<HeadWatch*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        const auto space = line.find(' ');
        long status = 0;
        // Without a space the loop starts at the end of the line and the status stays 0.
        for (size_t i = space == std::string_view::npos ? line.size() : space + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            status = status * 10 + (line[i] - '0');
        }
        watch->status = status;
        // A length announced by an earlier head, such as a redirect's, must not be taken for this
        // one's.
        watch->length.reset();
    } else if (starts_with_nocase(line, "content-length:")) {
        watch->length = content_length(line.substr(15));
    } else if ((line == "\r\n" || line == "\n") && !(watch->status >= 100 && watch->status <= 199)) {
        if (watch->following && watch->status >= 300 && watch->status <= 399) return n;
        watch->head_at = std::chrono::steady_clock::now();
        if (watch->head_only) return 0;  // ends the transfer before any byte of the body
        if (watch->on_head && !(*watch->on_head)(watch->status, watch->length)) return 0;
    }
    return n;
}

// Parses the first certificate in the text and looks no further. The BIO reads pem's memory in
// place, so pem must last until BIO_free; X509_free accepts the null left by a failed parse.
bool holds_certificate(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return false;
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    const bool ok = cert != nullptr;
    X509_free(cert);
    BIO_free(bio);
    return ok;
}

// Uses libcurl's own URL parser, so a user name placed before an @ is not mistaken for the host.
// The host is compared as text: localhost is refused, and so is an address without a scheme, which
// does not parse with flags 0.
bool is_loopback_https(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = false;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        // Both start as null so that freeing them is harmless when a read fails or is never
        // reached.
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            ok = std::string(scheme) == "https" && std::string(host) == "127.0.0.1";
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return ok;
}

// send asks for a kind only when no status was received, so a time limit that strikes after the
// head gives an incomplete answer and not Timeout.
HttpErrorKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::Timeout;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpErrorKind::Connect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return HttpErrorKind::Tls;
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpErrorKind::NotAllowed;
        default: return HttpErrorKind::Other;
    }
}

}  // namespace

// Lets separate easy handles reuse one another's connections. libcurl calls lock and unlock around
// its access to shared data, with one mutex per kind of data. It keeps the address of this object,
// so a Pool must not move; the client holds it through a unique_ptr.
struct HttpClient::Pool {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    Pool() {
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // libcurl refuses to clean up a share that a handle still uses; send frees its handle before
    // returning.
    ~Pool() { curl_share_cleanup(share); }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Pool*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Pool*>(user)->locks[data].unlock(); }
};

HttpClient::HttpClient(HttpClientConfig config, std::string ca_pem)
    : config_(std::move(config)), ca_pem_(std::move(ca_pem)), pool_(std::make_unique<Pool>()) {}

// Defined here because unique_ptr needs the complete Pool type to delete it.
HttpClient::~HttpClient() = default;

// The anchor file is read once, so later changes to it do not reach an existing client. Without
// ca_file the PEM text stays empty and send leaves libcurl's default roots in place. error may be
// null.
std::shared_ptr<HttpClient> HttpClient::create(const HttpClientConfig& config, std::string* error) {
    std::call_once(curl_init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::string pem;
    if (config.ca_file) {
        std::ifstream in(*config.ca_file, std::ios::binary);
        if (!in) {
            if (error) *error = "certificat racine illisible : " + config.ca_file->string();
            return nullptr;
        }
        std::ostringstream s;
        s << in.rdbuf();
        pem = s.str();
        if (!holds_certificate(pem)) {
            if (error) *error = "certificat racine invalide : " + config.ca_file->string();
            return nullptr;
        }
    }
    // The constructor is private, which puts it out of make_shared's reach.
    return std::shared_ptr<HttpClient>(new HttpClient(config, std::move(pem)));
}

// Any received status makes a response, be it 404 or a body cut short; error is filled only when
// none came. The handle holds pointers into request, the client and this stack frame, so what they
// point to must last until the transfer is over.
HttpResult HttpClient::send(const HttpRequest& request) const {
    HttpResult result;
    if (config_.loopback_https_only && !is_loopback_https(request.url)) {
        result.error = {HttpErrorKind::NotAllowed, "adresse non locale refusée"};
        return result;
    }
    CURL* h = curl_easy_init();
    if (!h) {
        result.error = {HttpErrorKind::Other, "client HTTP indisponible"};
        return result;
    }
    std::string body;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    const auto timeout = request.timeout.value_or(config_.total_timeout);

    curl_easy_setopt(h, CURLOPT_SHARE, pool_->share);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which do not mix with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_https_redirects ? 1L : 0L);
    if (request.follow_https_redirects) {
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    }
    if (request.stall_timeout) {
        // Less than 1 byte per second over the given time ends the transfer, so a slow trickle
        // goes on while a dead line is dropped.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout->count()));
    }
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, config_.loopback_https_only ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    // An unset std::function has to become a null pointer, because the callbacks test the pointer
    // and not the function.
    BodyTarget target{&body, request.sink ? &request.sink : nullptr};
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);
    HeadWatch head_watch;
    head_watch.head_only = request.head_only;
    head_watch.following = request.follow_https_redirects;
    head_watch.on_head = request.on_head ? &request.on_head : nullptr;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &watch_head);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &head_watch);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate name the host, 0 skips that; the chain is verified in both
    // cases.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, config_.verify_host ? 2L : 0L);
    // No proxy option at all lets libcurl read the environment; an empty one forbids every proxy.
    curl_easy_setopt(h, CURLOPT_PROXY, config_.proxy_from_environment ? nullptr : "");
    if (!config_.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, config_.user_agent.c_str());
    if (!ca_pem_.empty()) {
        // NOCOPY makes libcurl read ca_pem_ in place, so that string must stay unchanged during
        // the call.
        curl_blob blob{const_cast<char*>(ca_pem_.data()), ca_pem_.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        // A default certificate directory could otherwise add roots beside the given anchor.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    if (request.basic_auth) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h, CURLOPT_USERNAME, request.basic_auth->first.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.basic_auth->second.c_str());
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        // The bytes are not copied. Giving the size explicitly lets the body contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        result.response = HttpResponse{status, std::move(body), true, head_watch.head_at};
    } else {
        long status = 0;
        // Stays 0 when no answer came at all. A head_only stop, a refusal by on_head or sink and a
        // late time limit come through here with a status above 0.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status > 0) {
            // The answer's head came, its body did not: an answer, but an unreadable one.
            result.response = HttpResponse{status, std::string(), false, head_watch.head_at};
        } else {
            result.error.kind = kind_of(code);
            // The buffer holds the more precise text, but libcurl may leave it empty.
            result.error.message = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return result;
}

// Works on bytes, not characters: é in UTF-8 is C3 A9 and becomes %C3%A9, while "a b&c" becomes
// a+b%26c.
std::string form_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // A signed char would make c >> 4 negative for bytes from 0x80 up and index before the table.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '*') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace halvo::common
