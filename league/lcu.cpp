/*
 * Finds the credentials of the running League client and carries requests to it on the loopback
 * address. The lockfile functions turn the text on disk into a port and password, while
 * lcu_credentials hands out what the shared state currently holds. lcu_get and lcu_send both go
 * through send_request, which sorts out connection failures and statuses outside 2xx; they differ
 * in what they make of the body. A failure carries both a text and a kind.
 */
#include "league/lcu.hpp"

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "league/install_folder.hpp"
#include "league/text.hpp"

namespace halvo::league {

using common::json;

namespace {

// Decimal, one leading "+" allowed, nothing else; 0 is refused as no client listens there.
std::optional<std::uint16_t> parse_port(std::string_view field) {
    if (field.starts_with('+')) field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit, so value never exceeds 655359 and cannot overflow: "70000" is
        // refused at its fifth digit. Leading zeros are accepted.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

struct Sent {
    std::optional<common::HttpResponse> response;
    std::string error;
    LcuFailure failure = LcuFailure::none;
    bool silent = false;
};

Sent send_request(const core::Shared& shared, const core::LcuCredentials& credentials, std::string_view method,
                  std::string_view path, const std::optional<json>& body) {
    common::HttpRequest request;
    request.method = std::string(method);
    request.url = fmt::format("https://127.0.0.1:{}{}", credentials.port, path);
    request.headers.emplace_back("Accept", "application/json");
    // The client sets Authorization from these: "Basic " and the Base64 of "riot:<password>".
    request.basic_auth = std::make_pair(std::string("riot"), credentials.password);
    if (body) {
        request.body = common::dump_json(*body);
        request.headers.emplace_back("Content-Type", "application/json");
    }
    const auto result = shared.local_client->send(request);
    // Only a timeout sets silent; other transport errors give the same text and kind without it.
    if (!result.ok()) {
        return {std::nullopt, std::string(kClientUnreachable), LcuFailure::unanswered,
                result.error.kind == common::HttpErrorKind::Timeout};
    }
    // Redirects count as failures too: a 302 gives "statut 302".
    if (result.response->status < 200 || result.response->status > 299) {
        return {std::nullopt, fmt::format(fmt::runtime(kClientStatus), result.response->status), LcuFailure::status};
    }
    return {result.response, {}};
}

std::string replace_invalid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    // Let the JSON writer do the replacement: it turns every invalid byte into U+FFFD.
    const auto quoted = common::dump_json(json(std::string(text)));
    // Parsing the quoted text back undoes the escapes, leaving the original with its bad bytes
    // replaced; if that parse fails, the result is an empty string.
    return common::parse_json(quoted).value_or(json("")).get<std::string>();
}

}  // namespace

std::optional<core::LcuCredentials> parse_lockfile(std::string_view text) {
    text = trim_white_space(text);
    std::vector<std::string_view> fields;
    // "LeagueClient:812:50123:pw:https" splits into five fields, with the port at index 2 and the
    // password at index 3. The part after the last colon is added before the loop ends, even if it
    // is empty.
    for (;;) {
        const auto colon = text.find(':');
        fields.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (fields.size() < 5) return std::nullopt;
    const auto port = parse_port(fields[2]);
    if (!port || fields[3].empty()) return std::nullopt;
    return core::LcuCredentials{std::string(fields[3]), *port};
}

std::optional<core::LcuCredentials> read_lockfile_credentials() {
    for (const auto& folder : install_folder_candidates()) {
        const auto text = read_utf8_file(folder / "lockfile", kLockfileLargest);
        if (!text) continue;
        // A lockfile that reads but does not parse does not stop the search; the next folder is
        // tried.
        if (auto credentials = parse_lockfile(*text)) return credentials;
    }
    return std::nullopt;
}

std::optional<core::LcuCredentials> lcu_credentials(const core::Shared& shared) { return shared.current_credentials(); }

LcuAnswer lcu_get(const core::Shared& shared, const core::LcuCredentials& credentials, std::string_view path) {
    auto sent = send_request(shared, credentials, "GET", path, std::nullopt);
    if (!sent.response) return LcuAnswer::failed(sent.failure, std::move(sent.error), sent.silent);
    // The body is parsed as received, without the UTF-8 repair that lcu_send makes, and a body
    // that does not parse is a failure.
    auto value = common::parse_json(sent.response->body);
    if (!value) return LcuAnswer::failed(LcuFailure::unreadable, std::string(kClientUnreadable));
    return {std::move(value), {}};
}

LcuAnswer lcu_send(const core::Shared& shared, const core::LcuCredentials& credentials, std::string_view method,
                   std::string_view path, const std::optional<json>& body) {
    auto sent = send_request(shared, credentials, method, path, body);
    if (!sent.response) return LcuAnswer::failed(sent.failure, std::move(sent.error), sent.silent);
    auto value = common::parse_json(replace_invalid_utf8(sent.response->body));
    // The value is set even when it holds JSON null, so ok() is true: once the status is 2xx, a
    // body that cannot be parsed does not turn the write into a failure.
    return {value.value_or(json(nullptr)), {}};
}

std::optional<std::int64_t> json_i64(const json& value) {
    // Must come first: the library's is_number_integer is also true for unsigned numbers, and
    // would let 9223372036854775808, one past the signed maximum, through to the signed read.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // Floating-point numbers end here even if whole: 4.0 gives nullopt.
    return std::nullopt;
}

}  // namespace halvo::league
