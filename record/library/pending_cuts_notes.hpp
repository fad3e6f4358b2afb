#pragma once
// What a recording writes down of its work under way (pending_cuts.hpp), before each step that
// work guards, whichever engine records it: a replay save asked, a clip started from a replay
// file, the windows a built-in recording will cut from its whole file, the whole file's finishing.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "record/library/pending_cuts.hpp"

namespace halvo::record::state {
struct ActiveRecording;
}

namespace halvo::record::library {

struct HighlightJob;
struct FinishJob;
struct ClipJob;

// The record of the recording as it stands: the saves under way and given up, the windows waiting
// (about to be asked as save number `asking` at `asked_ms`, when not 0), the windows left for the
// whole file, the clips started and the finishing.
PendingCuts pending_cuts_of(const state::ActiveRecording& recording, std::uint64_t asking,
                                     std::uint64_t asked_ms);

// Writes down what the recording still has to cut, before save number `asking` (0: none) is asked.
// Synced before a save is asked, or when `sync` says so (an answer taken).
void note_pending_cuts(state::ActiveRecording& recording, std::uint64_t asking,
                       FileSync sync = FileSync::unsynced);
// A clip thread about to start from a replay file; returns the record its job keeps alive.
std::shared_ptr<const CutsRecord> note_clip_started(state::ActiveRecording& recording,
                                                             const HighlightJob& job);
// The whole file's finishing, written down before the engine stops (the saves given up may still
// be answered meanwhile: the next start cuts their windows from the whole file) and once it
// stopped, handed to its finishing thread (their windows were set aside for the whole file or
// told lost). Returns the record the finishing keeps alive.
enum class FinishingStage { before_stop, stopped };
std::shared_ptr<const CutsRecord> note_finishing(state::ActiveRecording& recording,
                                                          const FinishJob& job, FinishingStage stage);
// A recording that cuts its clips from its whole file (the built-in engine's): the windows its
// marks make so far (`clips`, numbered as its end numbers them) and whether the whole file stays,
// written down (synced) from its start on and whenever a mark changes them, so that a kill
// mid-game leaves the next start its clips to cut and the whole file kept only where the player
// keeps it. Where the game was last seen is said only by the end: from this record the file keeps
// its whole length. `limit_bytes` as for note_finishing.
void note_whole_file_windows(state::ActiveRecording& recording, const std::vector<ClipJob>& clips,
                             std::optional<std::uint64_t> limit_bytes);

}  // namespace halvo::record::library
