#pragma once
// The pages' one way to the product's web interface: a checked path under "/api/app/", a
// form-encoded query and the language cookie, sent through the site client.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "core/shared_state.hpp"

namespace halvo::core {

inline constexpr std::string_view kBuiltInSiteOrigin = "https://halvo.gg";
inline constexpr std::string_view kSitePathPrefix = "/api/app/";

inline constexpr std::string_view kPathRefused = "adresse refusée";
inline constexpr std::string_view kSiteUnreachable = "site injoignable";
inline constexpr std::string_view kSiteUnreadable = "réponse illisible";
// The code beside "site injoignable" in the command's failure: the pages note the site's reach from it.
inline constexpr std::string_view kSiteUnreachableCode = "unreachable";

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Why a request brought no answer, beside the text the page shows: only Unreachable says the site
// could not be reached; a refused path or an unreadable answer says nothing of the network.
enum class SiteFailure { None, PathRefused, Unreachable, Unreadable };

struct SiteAnswer {
    std::optional<common::json> value;
    std::string error;
    SiteFailure failure = SiteFailure::None;
    bool ok() const { return value.has_value(); }
};

// HALVO_API_URL when set and valid UTF-8 (unchanged, possibly empty), else the built-in origin;
// every trailing "/" removed. Read again on every call.
std::string site_origin();

// A path the site may be asked for: under "/api/app/", no "..", no "?", and none of "%", "\", "#",
// white space or control characters (an encoded ".." must not reach the server's path handling).
bool site_path_allowed(std::string_view path);

// "k=v&k=v", each part form-encoded; empty for no pairs.
std::string form_query(const QueryPairs& query);

// True when the text parses as an absolute URL with a scheme and a host.
bool is_absolute_url(const std::string& url);

// GET origin + path + "?" + query with the cookie "halvo-lang=fr|en"; the parsed JSON answer or
// one of the failure texts. Logs the path only, never the query.
SiteAnswer halvo_get(const Shared& shared, std::string_view path, const QueryPairs& query, std::string_view lang);

// Web-site command: halvo_get.
void register_site_commands(Dispatcher& dispatcher);

}  // namespace halvo::core
