#pragma once
// The League client snapshot that the watcher keeps and the pages read.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace halvo::core {

struct LeagueAccount {
    std::string gameName;
    std::string tagLine;
    std::optional<std::string> region;
    std::optional<std::string> locale;
    std::optional<std::int64_t> icon;
    std::optional<std::int64_t> level;
    bool operator==(const LeagueAccount&) const = default;
};

struct ClientState {
    bool running = false;
    std::optional<std::string> phase;
    std::optional<LeagueAccount> account;
    bool operator==(const ClientState&) const = default;
};

// Password and port of the client's local interface; the password stays in memory only.
struct LcuCredentials {
    std::string password;
    std::uint16_t port = 0;
    bool operator==(const LcuCredentials&) const = default;
};

common::ordered_json client_state_json(const ClientState& state);

}  // namespace halvo::core
