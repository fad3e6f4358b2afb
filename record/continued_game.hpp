#pragma once
// A game whose recording engine ended on its own while the game went on: the recording is put away
// as it stands, and one is started again for the same game, which takes over what the game has
// gathered so far, so that both write one game summary and number their clips in one row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "record/state/active_recording.hpp"
#include "record/state/event_marks.hpp"

namespace halvo::record {

// The sidecar is started again this many times in one game; the next start again is the built-in
// engine's, which is not started again: an engine that keeps dying must not cost the game's end.
inline constexpr std::uint32_t kSidecarRestarts = 2;

namespace continued_text {
inline constexpr std::string_view kRestarted =
    "moteur arrêté en cours de partie : relancé pour la même partie ({} sur {})";
inline constexpr std::string_view kBuiltinAfter = "libobs arrêté {} fois en cours de partie : moteur Windows";
inline constexpr std::string_view kNoMoreRestart =
    "moteur arrêté en cours de partie : plus relancé ({} relances déjà)";
}  // namespace continued_text

struct ContinuedGame {
    std::string id;                 // the game's summary, and its clips' names
    std::uint64_t started_at = 0;   // of its first recording
    std::string mode;
    std::optional<std::string> champion;
    std::optional<state::Kda> kda;
    double max_game_time = 0.0;
    // Its marks, with their game times, off the new recording's clock (its clips hold none).
    std::vector<state::RecordedMark> marks;
    std::unordered_set<std::int64_t> seen_events;  // not marked again
    std::uint32_t clip_numbers = 0;  // taken: the new recording's clips come after them
    std::uint32_t restarts = 0;      // the engine's starts again in this game, this one included
    bool manual = false;             // started by the player
    bool keep_full = false;
};

// What a recording whose sidecar ended on its own hands to the next start for its game; none when
// it is not started again (the built-in engine, or no start again left).
std::optional<ContinuedGame> continued_game(const state::ActiveRecording& ended, bool manual);

// Whether this start again is the built-in engine's.
bool restart_uses_builtin(const ContinuedGame& game);

// The new recording takes the game over.
void take_over_game(state::ActiveRecording& started, ContinuedGame game);

}  // namespace halvo::record
