/*
 * Collects facts about the running program and turns them into a text report in French or English.
 * The work has two stages: diagnostic_report takes the snapshots and runs the probes, then
 * format_diagnostic words the resulting DiagnosticFacts without probing anything itself. Each
 * finished line passes through mask_user_profile, so a new line added to the report is masked
 * without further care. The command handler takes Shared and OverlayControl from the managed
 * states, which must therefore be in place before it is invoked.
 */
#include "app/diagnostic.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

#include "core/app_context.hpp"
#include "core/log.hpp"
#include "core/site_request.hpp"
#include "league/install_folder.hpp"
#include "league/live_game.hpp"
#include "platform/known_folders.hpp"
#include "platform/os_version.hpp"

namespace halvo::app {

namespace {

// Far shorter than the 180 s that site_client_config gives the same client, so an unreachable site
// does not hold the report back for minutes.
constexpr auto kSiteProbeLimit = std::chrono::seconds(8);

// The wording of one language. Both tables below fill it by position, so a field added or moved
// here needs the same change at the same place in each of them; as all fields have one type, the
// compiler does not notice two swapped texts.
struct Words {
    std::string_view diagnostic_of;
    std::string_view system;
    std::string_view client;
    std::string_view client_running;
    std::string_view server;
    std::string_view client_closed;
    std::string_view league_folder;
    std::string_view not_found;
    std::string_view game;
    std::string_view available;
    std::string_view unavailable;
    std::string_view site;
    std::string_view reachable_in;
    std::string_view unreachable;
    std::string_view enabled;
    std::string_view disabled;
    std::string_view window_found;
    std::string_view window_missing;
    std::string_view shown;
    std::string_view hidden;
    std::string_view log;
    std::string_view recent_errors;
    std::string_view none;
};

constexpr Words kFrench{
    "diagnostic du", "Système", "Client League", "lancé, phase", "serveur", "fermé", "Dossier de League",
    "introuvable", "Partie en cours (API du jeu)", "disponible", "indisponible", "Site HALVO", "joignable en",
    "injoignable", "activés", "désactivés", "fenêtre du jeu trouvée", "fenêtre du jeu absente", "affichés",
    "masqués", "Journal", "Erreurs récentes", "aucune",
};

constexpr Words kEnglish{
    "diagnostic of", "System", "League client", "running, phase", "server", "closed", "League folder",
    "not found", "Game in progress (game API)", "available", "unavailable", "HALVO site", "reachable in",
    "unreachable", "on", "off", "game window found", "no game window", "shown", "hidden", "Log",
    "Recent errors", "none",
};

// The folder the program itself takes as the user's home ($HOME, else the password database): the
// paths in the log and in the report are built from it.
std::optional<std::string> home_folder() {
    const auto folder = platform::home_folder();
    if (!folder) return std::nullopt;
    std::string home = folder->string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // An empty home must be refused here: searching for an empty string matches at once without
    // advancing, and the loop in mask_user_profile would never end. The loop above turns
    // "/home/ana//" into "/home/ana" but leaves "/" whole, so the root is refused by name.
    if (home.empty() || home.front() != '/' || home == "/") return std::nullopt;
    return home;
}

// Whole milliseconds, rounded down, of a probe that took `elapsed`.
long long whole_millis(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// GET {origin}/api/app/version with its own 8 s limit, without the language cookie; the time
// until the answer's head came when its status is 2xx, none otherwise. The body is not read.
std::optional<long long> probe_site(const core::Shared& shared) {
    const auto started = std::chrono::steady_clock::now();
    const std::string url = core::site_origin() + "/api/app/version";
    // An origin that does not form an absolute URL counts as unreachable, and no request is sent.
    if (!core::is_absolute_url(url)) return std::nullopt;
    common::HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kSiteProbeLimit);
    request.head_only = true;
    const auto result = shared.site_client->send(request);
    // The moment the head arrived is preferred to the present one, so that work done by the client
    // after it is not counted. With a head at 312.8 ms and status 204 the result is 312; a 301 or
    // a 500 gives none, however quickly it came.
    const auto arrived = result.ok() && result.response->head_at ? *result.response->head_at
                                                                  : std::chrono::steady_clock::now();
    if (!result.ok() || result.response->status < 200 || result.response->status > 299) return std::nullopt;
    return whole_millis(arrived - started);
}

}  // namespace

std::string system_version_text() { return platform::os_version_text(); }

std::string web_engine_version() {
    // The web engine is linked only into the desktop program, never into this library: ask the
    // running process for it instead of compiling against its headers.
    using VersionPart = unsigned (*)();
    // Looks the symbol up among the objects already loaded in the process; the result is null when
    // none of them exports it.
    const auto part = [](const char* name) { return reinterpret_cast<VersionPart>(dlsym(RTLD_DEFAULT, name)); };
    const auto major = part("webkit_get_major_version");
    const auto minor = part("webkit_get_minor_version");
    const auto micro = part("webkit_get_micro_version");
    // All three lookups are checked before the first call, so a program that runs without the web
    // engine gets "?" instead of calling a null pointer.
    if (!major || !minor || !micro) return "?";
    return fmt::format("{}.{}.{}", major(), minor(), micro());
}

// Scans from left to right, copying the text between matches and deciding on each match by the
// character after it. With home "/home/ana", the text "/home/anabel/x /home/ana/y" matches first
// at 0, where "b" follows and the match is copied as it stands, then at 15, where "/" follows; the
// result is "/home/anabel/x %USERPROFILE%/y".
std::string mask_user_profile(std::string_view text) {
    const auto home = home_folder();
    if (!home) return std::string(text);
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(*home, from);
        if (at == std::string_view::npos) break;
        const std::size_t end = at + home->size();
        out.append(text.substr(from, at - from));
        // The size test must come first: for a match that ends the text, text[end] would read past
        // it.
        if (end == text.size() || text[end] == '/') {
            out.append(kProfileMask);
        } else {
            out.append(*home);
        }
        // Continues after the match whether it was masked or kept, so each turn consumes text and
        // the loop ends.
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

std::string format_diagnostic(const DiagnosticFacts& f, bool french) {
    const Words& w = french ? kFrench : kEnglish;
    std::vector<std::string> lines;
    lines.push_back(fmt::format("HALVO {} — {} {}", f.version, w.diagnostic_of, f.timestamp));
    lines.push_back(fmt::format("{} : {} · WebView2 {}", w.system, f.system, f.web_engine));
    if (f.client.running) {
        const std::string phase = f.client.phase.value_or("?");
        // The account may be absent, or present without a region; both give "?". A full line reads
        // "League client : running, phase Lobby, server EUW".
        const std::string region = f.client.account && f.client.account->region ? *f.client.account->region : "?";
        lines.push_back(fmt::format("{} : {} {}, {} {}", w.client, w.client_running, phase, w.server, region));
    } else {
        lines.push_back(fmt::format("{} : {}", w.client, w.client_closed));
    }
    lines.push_back(fmt::format("{} : {}", w.league_folder,
                                f.league_folder ? f.league_folder->string() : std::string(w.not_found)));
    lines.push_back(fmt::format("{} : {}", w.game, f.game_available ? w.available : w.unavailable));
    // Tests whether a time exists, not its value: a probe of 0 ms still counts as reachable.
    if (f.site_millis) {
        lines.push_back(fmt::format("{} : {} {} ms", w.site, w.reachable_in, *f.site_millis));
    } else {
        lines.push_back(fmt::format("{} : {}", w.site, w.unreachable));
    }
    lines.push_back(fmt::format("Overlays : {} · {} · {}", f.overlays_enabled ? w.enabled : w.disabled,
                                f.game_window_found ? w.window_found : w.window_missing,
                                f.overlays_shown ? w.shown : w.hidden));
    lines.push_back(fmt::format("{} : {}", w.log, f.log_folder ? f.log_folder->string() : std::string("?")));
    lines.push_back(fmt::format("{} :", w.recent_errors));
    if (f.recent_errors.empty()) {
        lines.push_back(fmt::format("- {}", w.none));
    } else {
        for (const auto& line : f.recent_errors) lines.push_back(fmt::format("- {}", line));
    }

    std::string report;
    for (const auto& line : lines) {
        if (!report.empty()) report.push_back('\n');
        // Masking must happen line by line, before joining. A line such as "Log : /home/ana" ends
        // with the home folder and is masked for that reason; in the joined report a line break
        // would follow it, which is neither "/" nor the end of the text, and the folder would stay
        // visible.
        report += mask_user_profile(line);
    }
    return report;
}

// The two probes run one after the other, so with limits of 4 s and 8 s they can take about 12 s
// together. The client's snapshot dates from before them, while the timestamp, the overlay flags
// and the recent errors are read afterwards and so include what changed or was logged meanwhile.
std::string diagnostic_report(const core::Shared& shared, const overlay::OverlayControl& control, std::string_view lang) {
    DiagnosticFacts f;
    f.client = shared.snapshot();
    f.web_engine = web_engine_version();
    // Just the success of the fetch matters here; the game data itself is dropped.
    f.game_available = league::fetch_all_game_data(shared).ok();
    f.site_millis = probe_site(shared);

    f.version = core::app_version();
    f.timestamp = core::log_timestamp();
    f.system = system_version_text();
    f.league_folder = league::league_install_folder();
    // Relaxed loads are enough because each flag is printed on its own and none guards other data;
    // the three may stem from slightly different moments.
    f.overlays_enabled = control.enabled.load(std::memory_order_relaxed);
    f.game_window_found = control.game_found.load(std::memory_order_relaxed);
    f.overlays_shown = control.shown.load(std::memory_order_relaxed);
    f.log_folder = core::log_folder();
    f.recent_errors = core::recent_error_lines();
    return format_diagnostic(f, lang == "fr");
}

void register_diagnostic_commands(core::Dispatcher& d) {
    d.set_handler("diagnostic", [](shell::App& app, const core::CommandArgs& a) {
        const auto& shared = app.states().expect<core::Shared>();
        const auto& control = app.states().expect<overlay::OverlayControl>();
        // Exactly "fr" gives French; any other value, an empty one included, gives English. The
        // report travels as a single JSON string, line breaks included.
        return core::CommandOutcome::json(common::json(diagnostic_report(shared, control, a.text("lang"))));
    });
}

}  // namespace halvo::app
