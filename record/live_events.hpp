#pragma once
// Reading the game's all-game-data document into the recording in progress: the local player,
// champion, mode, score, game clock, and the game events that concern the player as marks.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "record/active_recording.hpp"
#include "record/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record {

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

// Reads one document at the recording's current clock.
void read_live_events(ActiveRecording& recording, const common::json& document, const Wanted& wanted);

// The same at a given recording clock (none: the engine has shown no picture yet, and nothing is read).
void read_live_events_at(ActiveRecording& recording, const common::json& document, const Wanted& wanted,
                         std::optional<double> clock);

}  // namespace halvo::record
