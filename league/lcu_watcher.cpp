/*
 * Runs a loop of passes that ask the League client for its phase and account, compare the result
 * with the last snapshot, and act on the difference. The deciding functions touch neither the
 * network nor shared state; lcu_watch_pass makes the requests and applies what they decide. Shared
 * carries the credentials and the snapshot from one pass to the next, and the loop itself carries
 * only the silent flag and which pass it is on. The two commands work on Shared alone, without a
 * request to the client.
 */
#include "league/lcu_watcher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "common/wake_signal.hpp"
#include "core/log.hpp"
#include "core/main_window.hpp"
#include "core/shared_state.hpp"

namespace halvo::league {

using common::json;

namespace {

constexpr std::string_view kChampSelect = "ChampSelect";
constexpr std::string_view kClientSilent = "client League sans réponse : attendu, son lockfile est toujours là";
constexpr std::string_view kClientBack = "client League répond de nouveau";
// Phases in which the signed-in account cannot change: champion select and the game itself.
constexpr std::string_view kAccountReusePhases[] = {"ChampSelect", "InProgress", "GameStart", "Reconnect"};

std::optional<std::string> text_member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> i64_member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : json_i64(*it);
}

std::atomic<bool> g_watcher_stop{false};
common::WakeSignal g_watcher_woken;  // by stop_lcu_watcher

// Waits out the pause, less when stop_lcu_watcher (tests) ends it; another stop flag is seen at
// the pause's end.
void pause(std::chrono::milliseconds length, const std::atomic<bool>& stop) {
    // The deadline is fixed once and the time left is worked out on each turn, so a wake that
    // comes without a stop does not shorten the pause.
    const auto until = std::chrono::steady_clock::now() + length;
    while (!stop.load(std::memory_order_relaxed)) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        // Rounded up: 0.4 ms left waits 1 ms, where rounding down would give a wait of 0 and spin
        // until the deadline.
        g_watcher_woken.wait_for(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
}

}  // namespace

WatcherActions decide_watcher_actions(const core::ClientState& previous, const core::ClientState& next,
                                      bool open_with_league, WatchPass pass) {
    WatcherActions actions;
    // What the first pass finds was there before us: neither League nor champion select starts then.
    const bool may_focus = open_with_league && pass == WatchPass::Later;
    if (next.running != previous.running) {
        actions.log_lines.emplace_back(next.running ? "client League trouvé" : "client League fermé");
    }
    // A client that goes away logs no phase line, only its closing. One just found goes from no
    // phase to a first one, so both lines appear.
    if (next.running && next.phase != previous.phase) {
        actions.log_lines.push_back(fmt::format("phase : {}", next.phase.value_or("")));
    }
    // Only the change into champion select counts, so later passes in the same phase leave the
    // window alone. A client found on a later pass already in ChampSelect sets both focus flags.
    actions.focus_for_champ_select = may_focus && next.phase == kChampSelect && previous.phase != kChampSelect;
    actions.publish = next != previous;
    actions.focus_for_start = actions.publish && may_focus && !previous.running && next.running;
    return actions;
}

// Without a previous account the answer is no even in game, so a watcher that begins during
// "InProgress" still asks once and reuses what it got from then on.
bool reuses_account(const std::string& phase, const core::ClientState& previous) {
    if (!previous.account) return false;
    for (const auto p : kAccountReusePhases) {
        if (phase == p) return true;
    }
    return false;
}

std::string phase_from_answer(const json& answer) { return answer.is_string() ? answer.get<std::string>() : "None"; }

std::optional<core::LeagueAccount> account_from_summoner(const json& summoner) {
    if (!summoner.is_object()) return std::nullopt;
    auto game_name = text_member(summoner, "gameName");
    auto tag_line = text_member(summoner, "tagLine");
    // Name and tag are both required and non-empty; icon and level may be missing without losing
    // the account.
    if (!game_name || game_name->empty() || !tag_line || tag_line->empty()) return std::nullopt;
    core::LeagueAccount account;
    account.gameName = std::move(*game_name);
    account.tagLine = std::move(*tag_line);
    account.icon = i64_member(summoner, "profileIconId");
    account.level = i64_member(summoner, "summonerLevel");
    return account;
}

void apply_region_locale(core::LeagueAccount& account, const json& answer) {
    if (!answer.is_object()) return;
    // Assigned even when absent, so a member missing from the answer clears the earlier value.
    account.region = text_member(answer, "region");
    account.locale = text_member(answer, "locale");
}

bool waits_for_silent_client(const LcuAnswer& failed, const std::optional<core::LcuCredentials>& lockfile,
                             const core::LcuCredentials& asked) {
    // A missing lockfile is an empty optional, which never equals the credentials asked with, so
    // it counts as a closed client.
    return !failed.ok() && failed.silent && lockfile == asked;
}

core::ClientState lcu_watch_pass(shell::App& app, WatchPass pass, bool& waiting) {
    auto& shared = app.states().expect<core::Shared>();
    const core::ClientState previous = shared.snapshot();

    auto credentials = lcu_credentials(shared);
    // The lockfile is read here only when no credentials are kept. A failed read is stored as
    // none, and the next pass tries again.
    if (!credentials) {
        credentials = read_lockfile_credentials();
        shared.set_credentials(credentials);
    }

    core::ClientState next;
    bool silent = false;
    if (credentials) {
        const auto phase_answer = lcu_get(shared, *credentials, "/lol-gameflow/v1/gameflow-phase");
        // The lockfile is read afresh here, since the kept credentials would match themselves and
        // hide a restart.
        if (!phase_answer.ok() && waits_for_silent_client(phase_answer, read_lockfile_credentials(), *credentials)) {
            // Kept as it was: over a game, its overlay and its recording follow the game itself,
            // and a client taken for closed would start over when it answered again.
            silent = true;
            // With equal states decide_watcher_actions finds nothing to log, publish or focus, so
            // a silent pass changes nothing for the pages.
            next = previous;
        } else if (!phase_answer.ok()) {
            // A restarted client has a new port and password: drop these and read the lockfile again.
            shared.set_credentials(std::nullopt);
        } else {
            next.running = true;
            next.phase = phase_from_answer(*phase_answer.value);
            if (reuses_account(*next.phase, previous)) {
                // Takes over the whole account, region and locale included; if they were missing
                // they stay missing until the phase changes to one that asks.
                next.account = previous.account;
            } else if (const auto summoner = lcu_get(shared, *credentials, "/lol-summoner/v1/current-summoner");
                       summoner.ok()) {
                next.account = account_from_summoner(*summoner.value);
                if (next.account) {
                    const auto region = lcu_get(shared, *credentials, "/riotclient/region-locale");
                    if (region.ok()) apply_region_locale(*next.account, *region.value);
                }
            }
        }
    }

    // One line per change, not per pass: false to true logs the silence, true to false logs the
    // return. A client that disappears while silent skips the return line, as it did not answer
    // again.
    if (silent != waiting && (silent || next.running)) {
        core::write_log("INFO", silent ? kClientSilent : kClientBack);
    }
    waiting = silent;

    const auto actions = decide_watcher_actions(previous, next, shared.open_with_league.load(std::memory_order_relaxed), pass);
    for (const auto& line : actions.log_lines) core::write_log("INFO", line);
    if (actions.focus_for_champ_select) core::focus_main_window_unless_in_game(app);
    if (actions.publish) {
        // Stored before the event goes out, so a page that reacts by calling client_state reads
        // the new state and not the old one.
        shared.set_snapshot(next);
        app.emit(kClientStateEvent, common::dump_json(core::client_state_json(next)));
    }
    if (actions.focus_for_start) core::focus_main_window_unless_in_game(app);
    return next;
}

void lcu_watcher(shell::App& app, const std::atomic<bool>& stop, WatcherCadence cadence) {
    // Lives outside the loop so that a long silence is logged once.
    bool waiting = false;
    for (auto pass = WatchPass::First; !stop.load(std::memory_order_relaxed); pass = WatchPass::Later) {
        const auto state = lcu_watch_pass(app, pass, waiting);
        // The cadence follows the state just returned. A stop set during the pass makes this
        // return at once, and the loop then ends.
        pause(state.running ? cadence.running : cadence.idle, stop);
    }
}

void start_lcu_watcher(shell::App& app) {
    // Cleared before the task is spawned: a flag left set by an earlier stop would end the new
    // watcher before its first pass. The task holds app by reference, so app must outlive it.
    g_watcher_stop = false;
    app.spawn([&app] { lcu_watcher(app, g_watcher_stop); });
}

void stop_lcu_watcher() {
    // The flag is set before the wake; the other way round, the pause could wake, see no stop and
    // wait out its remaining time.
    g_watcher_stop = true;
    g_watcher_woken.notify();
}

void register_watcher_commands(core::Dispatcher& d) {
    d.set_handler("client_state", [](shell::App& app, const core::CommandArgs&) {
        return core::CommandOutcome::json(core::client_state_json(app.states().expect<core::Shared>().snapshot()));
    });
    d.set_handler("set_open_with_league", [](shell::App& app, const core::CommandArgs& a) {
        // Takes effect on the next pass that reads it, and does not focus anything by itself.
        app.states().expect<core::Shared>().open_with_league.store(a.boolean("value"), std::memory_order_relaxed);
        return core::CommandOutcome::null();
    });
}

}  // namespace halvo::league
