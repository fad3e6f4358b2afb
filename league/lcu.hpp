#pragma once
// The League client's local HTTPS interface: its credentials from the lockfile, and the two request
// operations every League-client feature goes through.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "core/shared_state.hpp"
#include "core/client_state.hpp"

namespace halvo::league {

inline constexpr std::string_view kClientClosed = "client fermé";
inline constexpr std::string_view kClientUnreachable = "client injoignable";
inline constexpr std::string_view kClientStatus = "statut {}";
inline constexpr std::string_view kClientUnreadable = "réponse illisible";

// Port and password from a lockfile's text ("name:pid:port:password:protocol"); nullopt when malformed.
std::optional<core::LcuCredentials> parse_lockfile(std::string_view text);
// A lockfile is under 100 bytes; one larger than this is unreadable (the client counts as closed).
inline constexpr std::size_t kLockfileLargest = 4096;
// The first install-folder candidate, existing or not, whose lockfile reads and parses.
std::optional<core::LcuCredentials> read_lockfile_credentials();
// A copy of the shared credentials; the lock is released before the copy is used.
std::optional<core::LcuCredentials> lcu_credentials(const core::Shared& shared);

// Why a request to the client failed. The failure text beside it is for the player; what the
// program does next is decided on this.
enum class LcuFailure {
    none,
    unanswered,  // no answer came (refused, cut or too slow): a write may still be carried out
    status,      // an answer outside 2xx
    unreadable,  // an answer that is not JSON
};

// A parsed answer of the client, or one of the failure texts above with its kind.
struct LcuAnswer {
    std::optional<common::json> value;
    std::string error;
    LcuFailure failure = LcuFailure::none;
    // Unanswered within the time limit, the connection taken: the client is there but busy (one
    // that ended refuses the connection or cuts it).
    bool silent = false;
    bool ok() const { return value.has_value(); }
    static LcuAnswer failed(LcuFailure failure, std::string text, bool silent = false) {
        return {std::nullopt, std::move(text), failure, silent};
    }
};

// GET; a body that is not JSON is an error. Blocks for at most the local client's time limit.
LcuAnswer lcu_get(const core::Shared& shared, const core::LcuCredentials& credentials, std::string_view path);
// Another method, with an optional JSON body; an answer without JSON is a success with null.
LcuAnswer lcu_send(const core::Shared& shared, const core::LcuCredentials& credentials, std::string_view method,
                   std::string_view path, const std::optional<common::json>& body = std::nullopt);

// A JSON integer that fits a signed 64-bit integer.
std::optional<std::int64_t> json_i64(const common::json& value);

}  // namespace halvo::league
