#pragma once
// The two JSON files of the library: the description <id>.json beside every video, and the game
// summary <session>.partie.json of every recorded game. Both are written indented with two spaces,
// keys in the records' declared order, and always replaced whole (written under a temporary name,
// then renamed) so that a reader never sees half a file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/json.hpp"
#include "record/state/event_marks.hpp"

namespace halvo::record::state {
struct ActiveRecording;
}

namespace halvo::record::library {

struct Meta {
    std::string kind;  // "clip" or "full"
    std::string session;
    std::optional<std::string> champion;
    std::string mode;
    std::uint64_t startedAt = 0;  // milliseconds since 1970
    double seconds = 0.0;
    std::vector<state::EventKind> kinds;
    std::optional<double> gameTime;
    bool favorite = false;
    std::vector<state::EventMark> events;
    std::optional<double> startGameTime;
    bool operator==(const Meta&) const = default;
};

struct GameSummary {
    std::string session;
    std::optional<std::string> champion;
    std::string mode;
    std::uint64_t startedAt = 0;
    std::optional<std::array<std::uint32_t, 3>> kda;  // kills, deaths, assists
    double gameLength = 0.0;
    std::vector<state::EventMark> events;
    bool live = false;
    bool operator==(const GameSummary&) const = default;
};

inline constexpr std::string_view kSummarySuffix = ".partie.json";

// The system's error text, as the pages show it after a prefix such as "fiche : ".
std::string os_error_text(const std::error_code& ec);

// The records as JSON, keys in declared order (the files' form).
common::ordered_json meta_json(const Meta& meta);
common::ordered_json game_summary_json(const GameSummary& summary);
// The same fields as a dynamic value (keys in byte order), for the library listing.
common::json meta_fields(const Meta& meta);
common::json game_summary_fields(const GameSummary& summary);

// The files' text: indented with two spaces, no line break after the final brace.
std::string meta_text(const Meta& meta);
std::string game_summary_text(const GameSummary& summary);

// Reading: one JSON value, as an object (unknown keys skipped) or an array in declared order;
// a key given twice, a required key missing or a value of the wrong type refuses the whole file.
std::optional<Meta> parse_meta(std::string_view text);
std::optional<GameSummary> parse_game_summary(std::string_view text);

// The description of a new video: its marks, and the position of its first picture on the
// recording clock (0 for a whole recording), told on the game clock as it stood where the marks
// were read. Its `seconds` is 0 until the video is finished.
Meta meta_for_video(const state::ActiveRecording& recording, std::string kind,
                    const std::vector<state::EventMark>& marks,
                    double offset);

// <video without extension>.json
std::filesystem::path meta_path(const std::filesystem::path& video);
// Error text "fiche : …".
std::optional<std::string> write_meta(const std::filesystem::path& video, const Meta& meta);
// Nothing when the description is missing, unreadable or refused.
std::optional<Meta> read_meta(const std::filesystem::path& video);

// Writes <folder>/<id>.partie.json of the recording; failures are logged as warnings
// ("bilan de partie : …"). Clears the recording's summary_dirty in every case.
void write_game_summary(state::ActiveRecording& recording, bool live);
// The summary of the recording as it stands (marks without a game clock placed by the offset).
GameSummary game_summary_of(const state::ActiveRecording& recording, bool live);

// Synced: the content and the rename reach the disk before the call returns, so that a power cut
// leaves the old file or the new one, never an empty one.
enum class FileSync { unsynced, synced };

// Replaces path with content: written beside it under a temporary name, then renamed. Returns
// the system's error text.
std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view content,
                                        FileSync sync = FileSync::unsynced);

}  // namespace halvo::record::library
