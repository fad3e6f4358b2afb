#pragma once
// The two background bodies that turn recorded files into library entries: a highlight clip cut
// out of a replay-buffer save, and the end of a whole recording (its clips cut, its tail after the
// game was last seen trimmed, its description written or the file deleted). Both run on their own
// threads in background mode, keep their game busy in the library until their last file is
// written, and report through files, log lines and `record-library`.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/clips/clip_windows.hpp"
#include "record/library/description_files.hpp"
#include "record/state/clip_thread.hpp"
#include "record/state/library_busy.hpp"

namespace halvo::shell {
class App;
}

namespace halvo::record::library {

class CutsRecord;

inline constexpr std::string_view kSavedWithoutFile = "replay sauvé sans fichier";
inline constexpr std::string_view kLeftForNextStart =
    "{} clip(s) non coupé(s) : vidéo entière laissée telle quelle, reprise gardée pour le prochain démarrage";
inline constexpr std::string_view kShortenedByWholeFile =
    "clip {} raccourci de {:.1f} s : la vidéo entière s'arrête à {:.1f} s";

// A replay-buffer file the sidecar wrote. One file may hold several windows, each cut by a thread
// of its own: it is deleted when the last of them lets it go.
class ReplayFile {
public:
    explicit ReplayFile(std::filesystem::path path) : path_(std::move(path)) {}
    ReplayFile(const ReplayFile&) = delete;
    ReplayFile& operator=(const ReplayFile&) = delete;
    ~ReplayFile();
    const std::filesystem::path& path() const { return path_; }
    // A clip of it could not be written (a full disk): the file stays for the next start.
    void keep_for_next_start() const { kept_ = true; }

private:
    std::filesystem::path path_;
    mutable std::atomic<bool> kept_{false};
};

// Work of one highlight thread (made by the highlight save).
struct HighlightJob {
    shell::App* app = nullptr;  // lives as long as the program
    std::string clip_id;        // "<recording>_clipNN"
    // The earlier clip's own path when it replaces one: a window made anew keeps its number.
    std::filesystem::path clip_path;
    std::shared_ptr<const ReplayFile> replay;
    state::ClipWindow window;        // recording seconds
    // Where the cut begins when not at the window's start: later, past pictures libobs repeated.
    std::optional<double> cut_start;
    double save_clock = 0.0;  // recording clock where the replay file ends
    Meta meta;                         // its `seconds` is filled in once cut
    std::optional<state::ClipInMaking> replaced;  // the earlier clip this one replaces, and its thread
    // Keeps the game busy from the moment the job is made; taken at the start when absent.
    std::optional<state::BusyGame> busy;
    // The record of the work, kept until it is done.
    std::shared_ptr<const CutsRecord> record;
};

// One clip cut out of a whole recording.
struct ClipJob {
    Meta meta;
    std::filesystem::path path;
    double start = 0.0;
    double end = 0.0;
};

// Work of the finishing thread at the end of a recording that left a whole file.
struct FinishJob {
    shell::App* app = nullptr;
    std::filesystem::path file_path;  // the whole recording
    std::filesystem::path folder;
    std::vector<ClipJob> clips;  // in clip-number order
    bool keep_full = false;
    std::optional<double> last_seen;  // recording clock when the game was last seen
    Meta full_meta;                   // kind "full", no marks, start 0
    // The player's library limit, pruned to once the file is finished; none: no pruning.
    std::optional<std::uint64_t> limit_bytes;
    std::optional<state::BusyGame> busy;  // as in HighlightJob
    std::shared_ptr<const CutsRecord> record;  // as in HighlightJob, or the one an earlier run left
};

// How a replaced clip is deleted: a player may hold the file open for a while.
struct ReplacedClipDeletion {
    std::function<bool(const std::filesystem::path&)> remove;  // true when deleted
    std::chrono::milliseconds pause = std::chrono::milliseconds(500);
    int attempts = 20;
};
ReplacedClipDeletion default_replaced_clip_deletion();

// Where recording time t lies in a replay file of length d that ends at save_clock.
struct ReplayCut {
    double start = 0.0;
    double end = 0.0;
    bool operator==(const ReplayCut&) const = default;
};
ReplayCut replay_cut(double duration, double save_clock, const state::ClipWindow& window);

// The file names the two bodies work under before a file takes its final name.
std::filesystem::path working_clip_path(const std::filesystem::path& clip_path);  // X.part
// The working name a clip is cut under: X.part, or while something that is neither a file nor a
// link stands there (a folder, a pipe: never ours to remove), the first free one of X.2.part,
// X.3.part, ... as a clip's own name takes the next number.
std::filesystem::path free_working_clip_path(const std::filesystem::path& clip_path);
std::filesystem::path trimmed_path(const std::filesystem::path& file_path);       // X.fin.mp4

// True when the tail after last_seen is worth trimming off a file of length duration (also the
// length against which the end of a recording plans its clips).
bool trims_end(std::optional<double> last_seen, double duration);

// What came of a finishing's clips: cut, lost for good (the file does not hold the window), or
// waiting for the next start with the record kept (their writing failed: a full disk, a folder
// that refuses the file).
struct FinishOutcome {
    std::uint32_t cut = 0;
    std::uint32_t lost = 0;
    std::uint32_t waiting = 0;
};

// How a highlight clip's work ended: in place; not held by its source (for good); or not written
// (a full disk, a folder that refuses the file), which may pass.
enum class ClipEnd { in_place, not_held, not_written };

// Thread bodies.
ClipEnd finish_highlight_clip(HighlightJob job, const ReplacedClipDeletion& deletion = default_replaced_clip_deletion());
// While clips wait for the next start, the whole file is left as it is (neither trimmed nor
// described nor deleted): that start finishes it as asked once they are cut. Without a record on
// disk nothing would come back to them: they are lost, and the whole file stays in their place.
FinishOutcome trim_video_end(FinishJob job);

// Starts finish_highlight_clip on a detached thread, which counts the clip lost when it is not in
// place afterwards, unless it could not be written and waits for the next start (its record and
// its replay file kept); the handle tells when it has ended.
state::ThreadEnd start_highlight_thread(HighlightJob job);

}  // namespace halvo::record::library
