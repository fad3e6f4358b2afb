#pragma once
// The set-aside folder of a recordings folder: the records refused at a start, and the replay
// files held for them, lie there a week, then go. The week counts from when this program put a
// file there, or first saw it there (one an earlier version set aside, whose move kept the file's
// old time; one on a share where a file's time cannot be set): a note in the folder keeps that
// moment for each name.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::record::library {

// The note, in the set-aside folder; neither a record's nor a replay file's name, so never emptied.
inline constexpr std::string_view kSetAsideNote = "arrivees.json";

// When each file came into the set-aside folder (milliseconds since 1970), by name.
using SetAsideArrivals = std::map<std::string, std::uint64_t>;
std::string set_aside_note_text(const SetAsideArrivals& arrivals);
// None for a note that is not ours (not JSON, not names of ours with times).
std::optional<SetAsideArrivals> parse_set_aside_note(std::string_view text);

// A week, in milliseconds: a replay file can be a gigabyte.
inline constexpr std::uint64_t kSetAsideKeepMs = 7ull * 24 * 3600 * 1000;

// Notes `names`, just moved into the open set-aside folder `aside` (at `aside_path`, for the log),
// as come now.
void note_set_aside(int aside, const std::filesystem::path& aside_path, const std::vector<std::string>& names);

// Empties the set-aside folder of `folder` of what has lain there a week, notes what is seen there
// for the first time, and says what went. A note that cannot be written deletes nothing first
// seen now.
void empty_set_aside(const std::filesystem::path& folder);

}  // namespace halvo::record::library
