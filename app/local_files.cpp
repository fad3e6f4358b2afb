/*
 * Starts the loopback file server on the first call and hands out its base address, keeping the
 * server in the application's managed states so that later calls find it.
 */
#include "app/local_files.hpp"

#include <fmt/format.h>

#include "serve/file_server.hpp"
#include "shell/report.hpp"

namespace halvo::app {

std::string start_local_files(shell::App& app) {
    if (const auto running = app.states().get<serve::LoopbackFileServer>()) return running->base_address();
    std::string error;
    std::shared_ptr<serve::LoopbackFileServer> server = serve::LoopbackFileServer::start(
        [&app] {
            // The rule asks the application about each file instead of holding a copied list; it
            // refers to app, which must outlive the server.
            return std::vector<serve::AssetRule>{[&app](const std::filesystem::path& file) { return app.asset_allowed(file); }};
        },
        &error);
    // Nothing is stored on failure, so a later call tries again.
    if (!server) {
        shell::report("ERREUR", fmt::format("fichiers locaux : {}", error));
        return "";
    }
    app.states().manage(server);
    return server->base_address();
}

}  // namespace halvo::app
