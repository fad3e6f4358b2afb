/*
 * Answers the pages' two updater commands, one that checks for a release and one that installs it.
 * Arguments are read at once, then the work goes to host.spawn and its outcome comes back through
 * the responder. An install that succeeds leads to host.restart; if that fails, the previous
 * version is put back and the page is told which version still runs. The tasks hold the Updater by
 * reference, so it must outlive them.
 */
#include "update/updater_service.hpp"

#include <fmt/format.h>

#include "shell/report.hpp"

namespace halvo::update {

namespace {

constexpr const char* kRestarting = "mise à jour : démarrage de la version {} à la place de la version {}";
constexpr const char* kRestarted = "mise à jour : la version {} tourne ; la version {} s'arrête";
constexpr const char* kRestartFailed =
    "mise à jour : la version {} n'a pas pu démarrer ({}) ; la version {} tourne encore";
constexpr std::chrono::milliseconds kDefaultCheckTimeout{30000};
constexpr std::chrono::milliseconds kLongestCheckTimeout{600000};

// The negated comparison also sends NaN to the default. 0.5 gives 30000 ms, 1500.7 gives 1500 and
// 900000 is cut to 600000. The upper bound is tested before the cast because converting a double
// too large for the integer type is undefined.
std::chrono::milliseconds check_timeout(const common::ordered_json& args) {
    if (!args.is_object() || !args.contains("timeout") || !args["timeout"].is_number()) return kDefaultCheckTimeout;
    const double ms = args["timeout"].get<double>();
    if (!(ms >= 1)) return kDefaultCheckTimeout;
    return ms > double(kLongestCheckTimeout.count()) ? kLongestCheckTimeout
                                                     : std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace

// True means the command was recognised, even if it was rejected; on false the responder has not
// been used.
bool serve_updater_command(Updater& updater, std::string_view command, const common::ordered_json& args,
                           shell::Responder responder, const UpdaterHost& host) {
    if (command == "plugin:updater|check") {
        const auto timeout = check_timeout(args);
        host.spawn([&updater, timeout, responder]() mutable {
            const auto found = updater.check(timeout);
            if (found.error) {
                responder.reject(*found.error);
            } else if (!found.offer) {
                responder.resolve("null");
            } else {
                // The address and signature are left out: the page sends back just the version,
                // and the Updater keeps the offer itself.
                common::ordered_json offer;
                offer["version"] = found.offer->version;
                offer["notes"] = found.offer->notes;
                offer["pub_date"] = found.offer->pub_date;
                responder.resolve(common::dump_json(offer));
            }
        });
        return true;
    }
    if (command == "plugin:updater|download_and_install") {
        if (!args.is_object() || !args.contains("version") || !args["version"].is_string()) {
            responder.reject("version de la mise à jour manquante");
            return true;
        }
        const std::string version = args["version"].get<std::string>();
        // The host is copied into the task, which may still need progress and restart after the
        // caller's reference has ended.
        host.spawn([&updater, version, responder, host]() mutable {
            const auto installed = updater.download_and_install(
                version, [&host](const UpdateProgress& p) { host.progress(progress_json(p)); });
            if (!installed.program) {
                responder.reject(installed.error);
                return;
            }
            shell::report("INFO", fmt::format(kRestarting, version, updater.current_version()));
            // A value here is the reason the restart failed; an empty result means it worked.
            if (auto failed = host.restart(*installed.program)) {
                // The folder gets back the version that runs, so that the next start is not the
                // one that just failed.
                if (auto kept = updater.put_back_previous(installed)) *failed += " ; " + *kept;
                const std::string& running = updater.current_version();
                shell::report("ERREUR", fmt::format(kRestartFailed, version, *failed, running));
                common::ordered_json answer;
                // Resolved rather than rejected, so the page receives the running version along
                // with the error.
                answer["restarted"] = false;
                answer["running"] = running;
                answer["error"] = *failed;
                responder.resolve(common::dump_json(answer));
                return;
            }
            shell::report("INFO", fmt::format(kRestarted, version, updater.current_version()));
            responder.resolve("null");
        });
        return true;
    }
    return false;
}

}  // namespace halvo::update
