/*
 * Lists, deletes and prunes the videos of a recordings folder, and lets the asset protocol serve
 * them. The disk is the only index: library_entry decides what counts as a video, scan_library
 * sorts what it accepts, and both the listing and the pruning start from a fresh scan. Deletion
 * goes through delete_video, which checks the name again by itself. RecordControl holds the shared
 * state (current recording, busy games, default folder), and pruning passes over the videos these
 * protect.
 */
#include "record/library/library.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/library/replay_files.hpp"
#include "record/library/video_id.hpp"
#include "record/state/library_files.hpp"

namespace halvo::record::library {

using namespace state;
using namespace clips;

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOurPrefix = "HALVO_";
// Summaries hold a score line and a few hundred marks; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxSummaryBytes = 8 << 20;

std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// Takes an errno value; 0 gives an empty text, not the system's word for success.
std::string error_text(int error) { return error == 0 ? std::string() : os_error_text(std::error_code(error, std::generic_category())); }

// The folders granted to the asset protocol, for the one rule each application gets: a rule per
// listing would pile up with every visit to the library page.
struct AssetFolders {
    std::mutex mutex;
    // Paths are compared as they are spelled, so both the folders added and those asked about must
    // have gone through folder_key first. Folders are only ever added: one granted earlier stays
    // granted after the player changes folder.
    std::vector<fs::path> folders;

    bool holds(const fs::path& folder) {
        std::lock_guard lock(mutex);
        return std::find(folders.begin(), folders.end(), folder) != folders.end();
    }
    void add(fs::path folder) {
        std::lock_guard lock(mutex);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
};

// One spelling per folder, worked out from the text alone without reading the disk.
// "/v/x/../clips/" normalises to "/v/clips/", whose empty file name is then dropped to give
// "/v/clips", the form parent_path() yields for a file inside. The root has no relative part and
// is kept as it is.
fs::path folder_key(const fs::path& folder) {
    auto normal = folder.lexically_normal();
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

// Looks at the name only; the caller must check the folder as well.
bool asset_video_name(const fs::path& file) {
    return file.extension() == ".mp4" && valid_video_id(file.stem().string());
}

bool of_any_game(const LibraryEntry& entry, const std::vector<std::string>& sessions) {
    return std::any_of(sessions.begin(), sessions.end(),
                       [&](const std::string& s) { return belongs_to_game(entry.id, entry.meta.session, s); });
}

}  // namespace

// The player's folder counts only when it is an absolute path once its blanks are trimmed; an
// empty or relative one falls back to the default, which may itself be unset, so callers must
// handle none.
std::optional<fs::path> recordings_folder(RecordControl& control) {
    const auto folder = trim(settings_snapshot(control).folder);
    if (!folder.empty() && fs::path(folder).is_absolute()) return fs::path(folder);
    std::lock_guard lock(control.default_folder_mutex);
    return control.default_folder;
}

void set_current_recording(RecordControl& control, std::optional<std::string> id) {
    std::lock_guard lock(control.current_mutex);
    control.current = std::move(id);
}

// Gives a copy taken under the lock: the recording may change right after, so a caller should read
// it once and keep that value for its whole pass.
std::optional<std::string> current_recording(RecordControl& control) {
    std::lock_guard lock(control.current_mutex);
    return control.current;
}

bool library_video_id(std::string_view id) {
    return valid_video_id(id) && id.substr(0, kOurPrefix.size()) == kOurPrefix &&
           id.substr(0, kReplayFilePrefix.size()) != kReplayFilePrefix;
}

// None means the file is not part of the library, which includes an empty file or one whose size
// cannot be read.
std::optional<LibraryEntry> library_entry(const fs::directory_entry& entry) {
    const auto& path = entry.path();
    if (path.extension() != ".mp4") return std::nullopt;
    const auto id = path.stem().string();
    if (!library_video_id(id) || !plain_file(path)) return std::nullopt;
    std::error_code ec;
    const auto bytes = entry.file_size(ec);
    if (ec || bytes == 0) return std::nullopt;

    LibraryEntry out;
    if (auto meta = read_meta(path)) {
        out.meta = std::move(*meta);
        out.described = true;
    } else {
        // Without a readable description the video stands as a whole recording of its own game,
        // dated by its last change. If even that is unknown the date is 0, which puts it last in
        // the listing and first in line for pruning.
        out.meta.kind = "full";
        out.meta.session = id;
        out.meta.startedAt = changed_ms(path).value_or(0);
    }
    out.id = id;
    out.path = path.string();
    out.bytes = bytes;
    return out;
}

std::vector<LibraryEntry> scan_library(const fs::path& folder) {
    std::vector<LibraryEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that is missing or unreadable gives an empty list, and an error midway ends the
    // scan with the entries read so far.
    for (; !ec && it != end; it.increment(ec)) {
        if (auto entry = library_entry(*it)) entries.push_back(std::move(*entry));
    }
    // Newest start first, then by game time within the same start, an entry without one (-1) ahead
    // of the others; the id settles what is left, so the order never depends on the disk's.
    // prune_library walks this order backwards and relies on it.
    std::sort(entries.begin(), entries.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
        if (a.meta.startedAt != b.meta.startedAt) return a.meta.startedAt > b.meta.startedAt;
        const double ga = a.meta.gameTime.value_or(-1.0);
        const double gb = b.meta.gameTime.value_or(-1.0);
        if (ga != gb) return ga < gb;
        return a.id < b.id;
    });
    return entries;
}

// Returns none on success, else the text of the refusal or error.
std::optional<std::string> delete_video(const fs::path& folder, std::string_view id) {
    // Only what the library lists: any other name may be the user's own file or the sidecar's
    // replay buffer, and its "description" may be a file of another program (package.json).
    if (!library_video_id(id)) return std::string(kRefusedName);
    const auto video = video_path(folder, id);
    switch (name_holds(video)) {
    // A video already gone is reported as an error, so pruning does not count its bytes as freed.
    case NameHolds::nothing: return "suppression : " + error_text(ENOENT);
    case NameHolds::plain_file: break;
    default: return std::string(kRefusedName);
    }
    // The description goes first: a run stopped between the two steps leaves a video that is still
    // listed and can be deleted again, while the reverse would leave a description no scan of
    // videos finds.
    remove_plain_file(meta_path(video));
    if (const int error = remove_plain_file(video); error != 0) return "suppression : " + error_text(error);
    return std::nullopt;
}

void prune_library(const fs::path& folder, std::uint64_t limit_bytes, RecordControl& control) {
    const auto entries = scan_library(folder);
    const auto current = current_recording(control);
    const auto busy = control.busy.sessions();
    std::uint64_t total = 0;
    for (const auto& e : entries) total += e.bytes;
    if (limit_bytes >= kNoLimitKnown || total <= limit_bytes) return;
    const auto before = total;
    std::vector<const LibraryEntry*> chosen;
    // From the oldest, and no further than needed: with sizes 4, 5 and 3 from newest to oldest and
    // a limit of 10, the total of 12 drops to 9 once the 3 is chosen. Were that one a favorite,
    // the 5 would go instead, leaving 7.
    for (auto it = entries.rbegin(); it != entries.rend() && total > limit_bytes; ++it) {
        // The video being written keeps its place in the total: it will only grow.
        if (it->meta.favorite || (current && it->id == *current) || of_any_game(*it, busy)) continue;
        chosen.push_back(&*it);
        total -= it->bytes;
    }
    std::uint64_t freed = 0;
    std::size_t deleted = 0;
    std::string names;
    // A video that cannot be deleted is logged and not replaced by another, so the folder may stay
    // above the limit until a later pass.
    for (const auto* entry : chosen) {
        if (auto error = delete_video(folder, entry->id)) {
            core::write_log("WARN", fmt::format(fmt::runtime(library_text::kNotPruned), entry->id, *error));
            continue;
        }
        freed += entry->bytes;
        ++deleted;
        names += (names.empty() ? "" : ", ") + entry->id;
    }
    const auto gib = [](std::uint64_t bytes) { return double(bytes) / double(std::uint64_t(1) << 30); };
    core::write_log("INFO", fmt::format(fmt::runtime(library_text::kPruned), gib(before), gib(limit_bytes), deleted,
                                        gib(freed), names, gib(before - freed)));
}

common::json library_listing(const fs::path& folder, const std::optional<std::string>& current,
                             const std::vector<std::string>& busy_games) {
    using common::json;
    auto entries = scan_library(folder);
    // The recording being written is left out of the items and of usedBytes, though prune_library
    // does count it.
    std::erase_if(entries, [&](const LibraryEntry& e) { return current && e.id == *current; });

    json items = json::array();
    std::uint64_t used = 0;
    for (const auto& e : entries) {
        json item = meta_fields(e.meta);
        item["id"] = e.id;
        item["path"] = e.path;
        item["bytes"] = e.bytes;
        // Every finished video has its description: only one left by an interrupted run is read.
        item["damaged"] = !e.described && !std::holds_alternative<VideoProbe>(probe_video(e.path));
        items.push_back(std::move(item));
        used += e.bytes;
    }

    std::vector<GameSummary> games;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() <= kSummarySuffix.size() || !name.ends_with(kSummarySuffix)) continue;
        const auto session = name.substr(0, name.size() - kSummarySuffix.size());
        if (!library_video_id(session)) continue;
        const auto text = read_plain_file(it->path(), kMaxSummaryBytes);
        if (!text) continue;
        auto summary = parse_game_summary(*text);
        if (!summary) continue;
        // Matched by session, so one remaining clip is enough to keep its game's summary.
        const bool has_video =
            std::any_of(entries.begin(), entries.end(), [&](const LibraryEntry& e) { return e.meta.session == session; });
        const bool busy = std::find(busy_games.begin(), busy_games.end(), session) != busy_games.end();
        // Listing also cleans up: a closed summary with no video left and no busy game is deleted.
        // The test needs the live flag as the file holds it; were it corrected first, the summary
        // of an interrupted game without videos would be deleted here.
        if (!summary->live && !has_video && !busy) {
            remove_plain_file(it->path());
            continue;
        }
        // A summary can say "live" after its session ended (the disk too full to close it): only a
        // session that holds the game makes it in progress.
        summary->live = summary->live && busy;
        games.push_back(std::move(*summary));
    }
    std::stable_sort(games.begin(), games.end(),
                     [](const GameSummary& a, const GameSummary& b) { return a.startedAt > b.startedAt; });
    json game_list = json::array();
    for (const auto& g : games) game_list.push_back(game_summary_fields(g));

    json result = json::object();
    result["folder"] = folder.string();
    result["usedBytes"] = used;
    result["items"] = std::move(items);
    result["games"] = std::move(game_list);
    return result;
}

void allow_asset_folder(shell::App& app, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);

    static std::mutex install_mutex;
    std::shared_ptr<AssetFolders> granted;
    {
        // Looking up and installing must happen under one lock, else two simultaneous calls could
        // each find nothing and install a rule of their own. The rule shares ownership of the
        // list, so folders granted later reach it without a new rule.
        std::lock_guard lock(install_mutex);
        granted = app.states().get<AssetFolders>();
        if (!granted) {
            granted = std::make_shared<AssetFolders>();
            app.states().manage(granted);
            // Only <valid id>.mp4 files directly inside a granted folder: never a subfolder, a
            // description, a summary or any other file the folder may hold.
            app.allow_assets([granted](const fs::path& file) {
                return asset_video_name(file) && granted->holds(folder_key(file.parent_path()));
            });
        }
    }
    // The protocol checks the path as asked and with links followed: grant both spellings.
    granted->add(folder_key(folder));
    const auto real = fs::weakly_canonical(folder, ec);
    if (!ec) granted->add(folder_key(real));
}

// Carries no data, only a null payload: the listing has to be asked for separately.
void emit_record_library(shell::App& app) { app.emit("record-library", "null"); }

}  // namespace halvo::record::library
