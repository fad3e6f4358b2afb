#pragma once
// The League client watcher: one task for the program's whole life that finds the client through
// its lockfile, follows its game-flow phase and signed-in account, keeps the snapshot in Shared,
// tells the pages through `client-state` when it changes, and brings `main` forward when League
// starts and when champion select begins (if the user lets League do that, and never over a game
// in front). A client that keeps its lockfile but goes silent is slow, not closed: it is waited
// for, and nothing starts over when it answers again.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "core/client_state.hpp"
#include "league/lcu.hpp"
#include "shell/app.hpp"

namespace halvo::league {

inline constexpr std::string_view kClientStateEvent = "client-state";

// What a pass does once the new state is known, in order: log lines, the champion-select focus,
// storing and emitting the new snapshot, then the client-start focus.
struct WatcherActions {
    std::vector<std::string> log_lines;  // all at level "INFO"
    bool focus_for_champ_select = false;
    bool publish = false;
    bool focus_for_start = false;
};

// Which pass of the watcher: on the first, the previous state is the snapshot the program starts
// with, not one the watcher saw. A client found then was already running before the program (as
// at log-in, started hidden): it is not a client that starts, and brings no window up.
enum class WatchPass { First, Later };

// Pure pieces of a pass.
WatcherActions decide_watcher_actions(const core::ClientState& previous, const core::ClientState& next,
                                      bool open_with_league, WatchPass pass);
// In champion select and in game the account cannot change: the previous one is kept without asking.
bool reuses_account(const std::string& phase, const core::ClientState& previous);
// The game-flow answer: a JSON text is the phase, anything else "None".
std::string phase_from_answer(const common::json& answer);
// The account from the summoner answer, without region; nullopt when it has no usable name and tag.
std::optional<core::LeagueAccount> account_from_summoner(const common::json& summoner);
// Region and locale from the region-locale answer (each only when a text).
void apply_region_locale(core::LeagueAccount& account, const common::json& answer);
// Whether a client whose game-flow request `failed` is waited for, its state kept, rather than
// taken for closed: it took the request and said nothing within the time limit (a busy machine,
// a paused process), and the lockfile read now still names the credentials `asked` with. A client
// that ended refuses the connection or has taken its lockfile away; a restarted one wrote another.
bool waits_for_silent_client(const LcuAnswer& failed, const std::optional<core::LcuCredentials>& lockfile,
                             const core::LcuCredentials& asked);

// One pass: gathers the client's answers, decides and applies. Returns the new state. `waiting`
// is the watcher's memory of a silent client between passes (see waits_for_silent_client).
core::ClientState lcu_watch_pass(shell::App& app, WatchPass pass, bool& waiting);

struct WatcherCadence {
    std::chrono::milliseconds running{2000};
    std::chrono::milliseconds idle{4000};
};

// Passes one after the other, each followed by the pause of its state, until `stop` is set
// (never, in the program).
void lcu_watcher(shell::App& app, const std::atomic<bool>& stop, WatcherCadence cadence = {});
// Spawns the watcher as a task on the application's worker pool; it runs until the process ends,
// or until stop_lcu_watcher() (for tests that run the start-up headless: a worker pool cannot be
// joined while the watcher still runs on it).
void start_lcu_watcher(shell::App& app);
void stop_lcu_watcher();

// client_state, set_open_with_league.
void register_watcher_commands(core::Dispatcher& dispatcher);

}  // namespace halvo::league
