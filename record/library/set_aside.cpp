/*
 * Keeps a note, inside the set-aside folder, of when each file arrived there, and deletes the
 * files that have stayed their full time. note_set_aside stamps the names just moved in;
 * empty_set_aside compares the note with what the folder really holds, removes what is due and
 * rewrites the note when it changed. Only names that pass set_aside_name are ever noted or
 * deleted, so other files in the folder are left alone.
 */
#include "record/library/set_aside.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/json.hpp"
#include "core/log.hpp"
#include "record/library/late_cuts.hpp"
#include "record/library/library.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/replay_files.hpp"
#include "record/state/library_files.hpp"

namespace halvo::record::library {

using namespace state;

namespace fs = std::filesystem;

namespace {

// A few records and their replay files come each time; far more is not a note of ours.
constexpr std::size_t kMostNoted = 10'000;
constexpr std::uintmax_t kLargestNote = 1 << 20;
// JSON keeps integers exact up to here.
constexpr std::uint64_t kLargestTime = std::uint64_t(1) << 53;

// What a set-aside puts there: a record, or a replay file the sidecar named.
bool set_aside_name(std::string_view name) {
    // A name made of the suffix alone is no record, hence the strict comparison.
    return (name.size() > kPendingCutsSuffix.size() && name.ends_with(kPendingCutsSuffix)) || replay_file_name(name);
}

// A note that is absent or refused reads as empty, which errs on the side of keeping:
// empty_set_aside then takes each file as first seen now and its time starts over.
SetAsideArrivals read_note(int aside) {
    const auto text = read_in_folder(aside, std::string(kSetAsideNote), kLargestNote);
    if (!text) return {};
    return parse_set_aside_note(*text).value_or(SetAsideArrivals{});
}

void write_note(int aside, const fs::path& folder, const SetAsideArrivals& arrivals) {
    const int error = replace_in_folder(aside, std::string(kSetAsideNote), set_aside_note_text(arrivals));
    if (error != 0)
        core::write_log("WARN", fmt::format(fmt::runtime(late_cuts_text::kSetAsideNotNoted), folder.string(),
                                            os_error_text(std::error_code(error, std::generic_category()))));
}

}  // namespace

std::string set_aside_note_text(const SetAsideArrivals& arrivals) {
    common::ordered_json j = common::ordered_json::object();
    for (const auto& [name, at] : arrivals) j[name] = at;
    return common::dump_json_pretty(j);
}

// One bad entry refuses the whole note, so no file is deleted on the strength of a note only
// partly understood.
std::optional<SetAsideArrivals> parse_set_aside_note(std::string_view text) {
    const auto value = common::parse_json(text);
    if (!value || !value->is_object() || value->size() > kMostNoted) return std::nullopt;
    SetAsideArrivals arrivals;
    for (const auto& [name, at] : value->items()) {
        if (!set_aside_name(name) || !at.is_number_unsigned() || at.get<std::uint64_t>() > kLargestTime)
            return std::nullopt;
        arrivals[name] = at.get<std::uint64_t>();
    }
    return arrivals;
}

// A name already noted starts its time over. The folder descriptor stays open for the caller.
void note_set_aside(int aside, const fs::path& aside_path, const std::vector<std::string>& names) {
    auto arrivals = read_note(aside);
    const auto now = now_ms();
    for (const auto& name : names) arrivals[name] = now;
    write_note(aside, aside_path, arrivals);
}

void empty_set_aside(const fs::path& folder) {
    const std::string aside_name(late_cuts_text::kRefusedFolder);
    const int aside = open_own_folder(folder, aside_name, false);
    if (aside < 0) return;
    const auto now = now_ms();
    const auto noted = read_note(aside);
    // Rebuilt from the entries present, so the times of files that have since gone drop out of the
    // note.
    SetAsideArrivals arrivals;
    std::vector<std::string> due;
    for (auto& name : folder_entries(aside)) {
        // Only what a set-aside put there.
        if (!set_aside_name(name)) continue;
        const auto it = noted.find(name);
        // First seen now; or noted in the future of a clock set back since, which must not hold it
        // for longer than a week from now.
        if (it == noted.end() || it->second > now) {
            arrivals[name] = now;
            continue;
        }
        arrivals[name] = it->second;
        // The check above guarantees the noted time is not after now, so the difference cannot go
        // below zero. A file is due at exactly kSetAsideKeepMs, not a millisecond before.
        if (now - it->second >= kSetAsideKeepMs) due.push_back(std::move(name));
    }
    std::vector<std::string> removed;
    for (auto& name : due) {
        // A file that cannot be removed keeps its entry and its old time, so the next pass finds
        // it due again.
        if (remove_from_folder(aside, name) != 0) continue;
        arrivals.erase(name);
        removed.push_back(std::move(name));
    }
    // Written after the removals: if the program ends in between, the note names files already
    // gone, which the next pass drops.
    if (arrivals != noted) write_note(aside, folder / aside_name, arrivals);
    ::close(aside);
    if (removed.empty()) return;
    std::sort(removed.begin(), removed.end());
    core::write_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kSetAsideEmptied), removed.size(),
                                        (folder / aside_name).string(), fmt::join(removed, ", ")));
}

}  // namespace halvo::record::library
