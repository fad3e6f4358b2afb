#pragma once
// After an update the new version runs while the version it replaced still ends its recording in
// order and cuts that recording's clips. The recorder's first passes would take the same game a
// second time and tidy away, as left by an earlier run, the clips being cut and the replay files
// not yet read: the new version's recorder begins only once the replaced version has ended. The
// windows, the tray and the pages do not wait.
#include <chrono>
#include <stop_token>
#include <string_view>

#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record {

// The replaced version ends a moment after the new one runs, once its recording and finishing work
// are done or at its quit limit at the latest (at most 306 s: the longest replay buffer's saves,
// the sidecar's stop and the clips); the rest leaves room for its own ending on a machine busy
// with a game. A version that has not ended by then is not waited for any longer.
inline constexpr std::chrono::milliseconds kReplacedVersionWaitLimit{360000};

namespace replaced_version_text {
inline constexpr std::string_view kWaiting = "enregistrement : attend la fin de la version remplacée";
inline constexpr std::string_view kEnded = "enregistrement : la version remplacée s'est arrêtée ; le suivi des parties commence";
inline constexpr std::string_view kLimit =
    "enregistrement : la version remplacée ne s'est pas arrêtée en {} s ; le suivi des parties commence";
}  // namespace replaced_version_text

// Started as a successor, waits until the version this one replaced has ended, `limit` has passed,
// the program quits or `stop` is requested; at once otherwise. Whether the recorder may begin: not
// when the program quits meanwhile.
bool wait_for_replaced_version(shell::App& app, state::RecordControl& control, std::stop_token stop,
                               std::chrono::milliseconds limit);

}  // namespace halvo::record
