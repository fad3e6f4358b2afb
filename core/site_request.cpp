/*
 * Fetches JSON from the product's site on behalf of the pages. The command handler turns its
 * arguments into a path, query pairs and a language; halvo_get checks the path, joins it to the
 * origin, checks that the result is an absolute URL, appends the encoded query and sends it
 * through the shared site client. Nothing is sent until both checks have passed. A failure comes
 * back as a text with a SiteFailure kind, and the handler builds the command's error from the two.
 */
#include "core/site_request.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>

#include "core/log.hpp"

namespace halvo::core {

using common::json;

namespace {

// Decodes the UTF-8 character at text[i] and moves i past it; nullopt for a byte sequence that is
// not valid UTF-8 (truncated, overlong, surrogate or beyond U+10FFFF).
std::optional<char32_t> next_char(std::string_view text, std::size_t& i) {
    // char may be signed: without the cast a byte such as 0xC3 could be negative and pass the
    // ASCII test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // Continuation bytes, payload bits of the lead byte, smallest code point of that length.
    int extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    // i + extra is the index of the character's last byte; it must lie inside the text before the
    // loop reads that far.
    if (i + extra >= text.size()) return std::nullopt;
    // Bytes C3 A9: the lead left 0xC3 & 0x1F = 3, and this loop makes (3 << 6) | 0x29 = 0xE9, "é".
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The overlong pair C0 80 decodes to 0, under its least of 0x80, and is refused here. i has
    // not moved yet, so a failure leaves it on the lead byte.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += extra + 1;
    return cp;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Unicode White_Space.
bool is_white_space(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!next_char(text, i)) return false;
    }
    return true;
}

}  // namespace

std::string site_origin() {
    std::string origin(kBuiltInSiteOrigin);
    // An empty variable is kept and gives an empty origin; halvo_get then builds a URL without
    // scheme or host, which ends as Unreachable.
    if (const char* env = std::getenv("HALVO_API_URL"); env && is_valid_utf8(env)) origin = env;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}

bool site_path_allowed(std::string_view path) {
    if (path.size() < kSitePathPrefix.size() || path.substr(0, kSitePathPrefix.size()) != kSitePathPrefix) return false;
    // Matches two dots anywhere, so "a..b" is refused as well as a parent step.
    if (path.find("..") != std::string_view::npos) return false;
    if (path.find_first_of("?%\\#") != std::string_view::npos) return false;
    std::size_t i = 0;
    while (i < path.size()) {
        const auto c = next_char(path, i);
        if (!c || is_control(*c) || is_white_space(*c)) return false;
    }
    return true;
}

std::string form_query(const QueryPairs& query) {
    std::string out;
    for (const auto& [key, value] : query) {
        // The "=" written for every pair makes out non-empty after the first one, even if its key
        // and value are both empty.
        if (!out.empty()) out.push_back('&');
        out += common::form_encode(key);
        out.push_back('=');
        out += common::form_encode(value);
    }
    return out;
}

bool is_absolute_url(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return false;
    // With no flags curl does not guess a scheme, so "example/x" fails here.
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    if (ok) {
        char* host = nullptr;
        // curl allocates the host text for the caller, hence curl_free; that call accepts the null
        // left by a failed get.
        ok = curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
        curl_free(host);
    }
    curl_url_cleanup(u);
    return ok;
}

SiteAnswer halvo_get(const Shared& shared, std::string_view path, const QueryPairs& query, std::string_view lang) {
    SiteAnswer answer;
    if (!site_path_allowed(path)) {
        answer.error = kPathRefused;
        answer.failure = SiteFailure::PathRefused;
        return answer;
    }
    const auto unreachable = [&] {
        write_log("WARN", fmt::format("site injoignable ({})", path));
        answer.error = kSiteUnreachable;
        answer.failure = SiteFailure::Unreachable;
        return answer;
    };
    std::string url = site_origin() + std::string(path);
    if (!is_absolute_url(url)) return unreachable();
    if (!query.empty()) url += "?" + form_query(query);

    common::HttpRequest request;
    request.url = url;
    // Any language but "fr" becomes "en", so the caller's text never enters the header.
    request.headers.emplace_back("Cookie", fmt::format("halvo-lang={}", lang == "fr" ? "fr" : "en"));
    const auto result = shared.site_client->send(request);
    if (!result.ok()) return unreachable();

    const auto& response = *result.response;
    // The status is only logged: the body of a 5xx answer is parsed like any other and counts as a
    // success if it is JSON.
    if (response.status >= 500 && response.status <= 599) {
        write_log("WARN", fmt::format("site : statut {} ({})", response.status, path));
    }
    answer.value = common::parse_json(response.body);
    if (!answer.value) {
        write_log("WARN", fmt::format("réponse illisible ({})", path));
        answer.error = kSiteUnreadable;
        answer.failure = SiteFailure::Unreadable;
    }
    return answer;
}

void register_site_commands(Dispatcher& d) {
    d.set_handler("halvo_get", [](shell::App& app, const CommandArgs& a) {
        QueryPairs query;
        // Expects an array of [key, value] string pairs; at and get throw on other shapes, before
        // any request is sent.
        for (const auto& pair : a.value("query")) query.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
        const auto answer = halvo_get(app.states().expect<Shared>(), a.text("path"), query, a.text("lang"));
        if (!answer.ok()) {
            const bool away = answer.failure == SiteFailure::Unreachable;
            return CommandOutcome::error(answer.error, away ? std::string(kSiteUnreachableCode) : std::string());
        }
        return CommandOutcome::json(*answer.value);
    });
}

}  // namespace halvo::core
