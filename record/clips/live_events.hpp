#pragma once
// Reading the game's all-game-data document into the recording in progress: the local player,
// champion, mode, score, game clock, and the game events that concern the player as marks.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record::clips {

// Fetches the game's all-game-data document for the recorder thread, blocking it for at most the
// local client's time limit. Any failure is just no answer for this poll: nothing is logged.
// Never call it from a task of the worker pool.
std::optional<common::json> poll_live_game(shell::App& app);

// A player entry's name: `riotIdGameName`, else `riotId` up to its "#", else `summonerName`.
std::string active_player_name(const common::json& entry);

// Whether the entry's `team` is this (non-empty) team.
bool player_team(std::string_view team, const common::json& entry);

// Whether two names designate the same player: a must not be empty; both are trimmed of white
// space and compared with ASCII letters folded to lower case.
bool names_match(std::string_view a, std::string_view b);

// A document of the game's live data and the instant the game read its clock into it, as near as
// the fetch tells (see fetch_live_document).
struct LiveDocument {
    common::json value;
    std::chrono::steady_clock::time_point fetched;
};

// Reads a document at the recording clock of its fetch, not of the moment it is read: on a loaded
// machine the answer may come seconds after the game wrote it, and the document that starts a
// recording was fetched before the engine's first picture (its clock is then below zero).
void read_live_document(state::ActiveRecording& recording, const LiveDocument& document, const state::Wanted& wanted);

// The same at a given recording clock (none: the engine has shown no picture yet, and nothing is read).
void read_live_events_at(state::ActiveRecording& recording, const common::json& document, const state::Wanted& wanted,
                         std::optional<double> clock);

}  // namespace halvo::record::clips
