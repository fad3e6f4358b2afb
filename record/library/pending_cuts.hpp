#pragma once
// What a recording still has to cut, written down before the work is asked for: the highlight
// windows whose replay save is asked, the clips cut out of a replay file or out of the whole file,
// and the whole file's finishing. A program that ends without finishing (a kill, a power cut, a
// session manager's hard limit) leaves the record behind, and the next start finishes from it
// (late_cuts.hpp). One record per recording, <recording>.reprise.json in the recordings
// folder, replaced whole each time it changes; it goes once the last party that works from it
// (the recording, its clip threads, its finishing) lets it go.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/library/description_files.hpp"
#include "record/state/library_busy.hpp"

namespace halvo::record::library {

// The largest library limit a player may set, 500 GiB.
inline constexpr std::uint64_t kLargestLimitBytes = 500ull << 30;

inline constexpr std::string_view kPendingCutsSuffix = ".reprise.json";
// <clip>.supprime: a clip the player deleted while its game's work may still be finished from a
// record. Written by the deleting command (never by the recorder thread, which writes the record),
// it keeps the next start from cutting the clip again; it goes with its game's record.
inline constexpr std::string_view kDeletedClipSuffix = ".supprime";

// One window still to cut, and where from:
// - a replay file the sidecar named (`replay`, ending at `file_end` on the recording clock);
// - a save asked and not answered (`save`, asked at `asked`, its file ending near `file_end`);
// - else the whole file.
struct PendingCut {
    std::optional<std::string> clip;  // its clip's id, once numbered
    double start = 0.0;               // recording seconds
    double end = 0.0;
    Meta meta;                        // its description; `seconds` is filled in once cut
    std::optional<std::string> replay;  // file name, inside the recordings folder
    std::optional<double> file_end;
    std::optional<double> cut_start;  // where the cut begins when not at `start`
    bool replaces = false;            // made anew in place of an earlier clip of the same id
    std::optional<std::uint64_t> save;
    std::optional<std::uint64_t> asked;  // milliseconds since 1970
    bool operator==(const PendingCut&) const = default;
};

// The whole file handed to its finishing (clips cut, tail trimmed, described or deleted).
struct PendingFinish {
    bool keep_whole = false;
    std::optional<double> last_seen;
    // The library limit when the record was written, for an earlier version's reading: never
    // pruned to here, where only the player's own setting prunes.
    std::uint64_t limit_bytes = 0;
    bool operator==(const PendingFinish&) const = default;
};

struct PendingCuts {
    std::string session;
    // The whole file the recording writes, inside the folder: <session>.mp4, or <session>-N.mp4
    // for a game recorded again after its engine stopped.
    std::optional<std::string> whole_file;
    std::uint32_t next_clip = 1;  // the number the next window takes
    Meta whole;                   // the whole file's description
    std::vector<PendingCut> cuts;
    std::optional<PendingFinish> finishing;
    bool operator==(const PendingCuts&) const = default;
};

std::string pending_cuts_text(const PendingCuts& cuts);
// The record, or why it is refused: not JSON, a key twice, a field missing or of the wrong type,
// a name that is not a file of the session inside the folder, a value out of bounds.
std::variant<PendingCuts, std::string> parse_pending_cuts(std::string_view text);

// <folder>/<recording>.reprise.json, named after the recording's whole file (written or not): a
// game recorded again after its engine stopped has one record per recording.
std::filesystem::path pending_cuts_path(const std::filesystem::path& folder, std::string_view recording);

// Whether `name` (a record's name without its suffix, or a whole file's stem) belongs to the game
// `session`: the session itself, or the session followed by "-" and more.
bool recording_of_game(std::string_view name, std::string_view session);

// The player deletes the video `id`: when it is a clip of a game that is `busy` or has a record
// in the folder, the mark that it is not to be cut again is written (synced), before the
// deletion. True when a mark was written.
bool note_clip_deleted(const std::filesystem::path& folder, std::string_view id, const state::BusyGames& busy);
// The deletion failed: its mark goes.
void withdraw_clip_deleted(const std::filesystem::path& folder, std::string_view id);
// Whether the player deleted that clip while its game's work was under way.
bool clip_deleted(const std::filesystem::path& folder, std::string_view id);
// Removes the marks of the clips of the game `session` once no record of it is left.
void forget_deleted_clips(const std::filesystem::path& folder, std::string_view session);
// Removes the marks of games neither busy nor with a record (a run that ended without one).
void remove_stale_deleted_clips(const std::filesystem::path& folder, const state::BusyGames& busy);

// The record file of one recording. Written by the recorder thread only; the clip threads and the
// finishing thread keep it alive until their work is done, and the last one removes the file.
class CutsRecord {
public:
    // `session`: the game, whose clips' deletion marks go with the last of its records.
    explicit CutsRecord(std::filesystem::path path, std::string session = {})
        : path_(std::move(path)), session_(std::move(session)) {}
    // The record an earlier run left at `path`, taken over by the start that finishes it: it goes
    // as one this run wrote does.
    static std::shared_ptr<CutsRecord> left_by_earlier_run(std::filesystem::path path, std::string session);
    CutsRecord(const CutsRecord&) = delete;
    CutsRecord& operator=(const CutsRecord&) = delete;
    ~CutsRecord();

    // Replaces the file with cuts (nothing when unchanged); a failure is logged, never fatal: the
    // save goes on without its record. Synced before a save is asked, before a clip is started
    // from a replay file and at the finishing; the other changes (a window joining a save under
    // way) survive a kill unsynced, and several come in one pass: a sync each would hold the
    // recorder thread.
    void write(const PendingCuts& cuts, FileSync sync);

    // Whether the file stands, written by this run or left by an earlier one.
    bool on_disk() const { return on_disk_; }
    // Some of its work could not be done for a reason that may pass (a full disk, a folder that
    // refuses the files): the file stays when the last party lets it go, for the next start.
    void keep_for_next_start() const { kept_ = true; }

    // The clips started from replay files so far: a snapshot of the recording no longer holds them.
    std::vector<PendingCut> started;
    std::optional<PendingFinish> finishing;
    std::vector<PendingCut> finishing_cuts;  // the whole file's clips, once handed to the finishing

private:
    std::filesystem::path path_;
    std::string session_;
    std::string written_;
    std::optional<std::string> last_error_;
    std::atomic<bool> on_disk_{false};
    mutable std::atomic<bool> kept_{false};
};

}  // namespace halvo::record::library
