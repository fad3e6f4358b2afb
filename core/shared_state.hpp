/*
 * Keeps values that several threads read and replace whole. The accessors copy or move under a
 * mutex, so a caller works on its own copy without holding a lock.
 */
#pragma once
// The desktop core's managed state: both HTTP clients, the League client snapshot and credentials,
// and the open-with-League flag.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "common/http_client.hpp"
#include "core/client_state.hpp"

namespace halvo::core {

struct Shared {
    std::shared_ptr<common::HttpClient> local_client;
    std::shared_ptr<common::HttpClient> site_client;

    // Snapshot and credentials have separate locks: reading one after the other can give values
    // from different moments.
    mutable std::mutex snapshot_mutex;
    ClientState client_snapshot;

    mutable std::mutex credentials_mutex;
    std::optional<LcuCredentials> credentials;

    // Atomic, so it is read and set without either mutex.
    std::atomic<bool> open_with_league{true};

    ClientState snapshot() const {
        std::lock_guard lock(snapshot_mutex);
        return client_snapshot;
    }
    void set_snapshot(ClientState s) {
        std::lock_guard lock(snapshot_mutex);
        client_snapshot = std::move(s);
    }
    std::optional<LcuCredentials> current_credentials() const {
        std::lock_guard lock(credentials_mutex);
        return credentials;
    }
    void set_credentials(std::optional<LcuCredentials> c) {
        std::lock_guard lock(credentials_mutex);
        credentials = std::move(c);
    }
};

}  // namespace halvo::core
