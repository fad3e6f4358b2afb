/*
 * Builds, from a recording's live state, the complete list of what it still has to cut, and writes
 * it through the one CutsRecord the recording shares. Each note function first stores in that
 * record what the live state does not hold (a clip started, the finishing), then has
 * pending_cuts_of rebuild the content from both and replaces the file. The order matters: whatever
 * is stored after the snapshot is missing from the file until the next note.
 */
#include "record/library/pending_cuts_notes.hpp"

#include <algorithm>

#include "record/library/clip_finishing.hpp"
#include "record/library/video_id.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/library_files.hpp"

namespace halvo::record::library {

using namespace state;

namespace fs = std::filesystem;

namespace {

// The recording's whole file, written or not (a replay-only recording is named after it too).
fs::path recording_file(const ActiveRecording& recording) {
    return recording.file.empty() ? video_path(recording.folder, recording.id) : recording.file;
}

}  // namespace

PendingCuts pending_cuts_of(const ActiveRecording& recording, std::uint64_t asking, std::uint64_t asked_ms) {
    PendingCuts cuts;
    cuts.session = recording.id;
    if (recording.has_file) cuts.whole_file = recording_file(recording).filename().string();
    // A replaced clip keeps its number and so uses up none: with 2 clips before, 3 saved and 1 of
    // them a replacement, the next is 2 + 3 - 1 + 1 = 5. The min keeps the subtraction from going
    // below zero.
    cuts.next_clip = recording.clips_before + recording.clips_saved - std::min(recording.clips_replaced, recording.clips_saved) + 1;
    cuts.whole = meta_for_video(recording, "full", {}, 0.0);
    const auto window_cut = [&](const ClipWindow& w) {
        PendingCut c;
        c.start = w.start;
        c.end = w.end;
        c.meta = meta_for_video(recording, "clip", w.marks, w.start);
        return c;
    };
    const auto save_cuts = [&](const ReplaySave& save, const std::vector<ClipWindow>& windows) {
        for (const auto& w : windows) {
            auto c = window_cut(w);
            c.save = save.number;
            c.asked = ms_since_1970(save.requested);
            c.file_end = save.save_clock;
            cuts.cuts.push_back(std::move(c));
        }
    };
    if (recording.cuts_record) cuts.cuts = recording.cuts_record->started;
    for (const auto& given_up : recording.given_up) save_cuts(given_up.save, given_up.windows);
    for (const auto& save : recording.saves_in_flight) save_cuts(save, save.windows);
    const auto clock = recording_clock(recording);
    for (const auto& w : recording.unsaved_windows) {
        auto c = window_cut(w);
        // Only a save about to be asked gives these windows a number and an expected file end,
        // which is the clock now. Without one, or with no clock, they carry neither and read as
        // cuts from the whole file.
        if (asking != 0 && clock) {
            c.save = asking;
            c.asked = asked_ms;
            c.file_end = *clock;
        }
        cuts.cuts.push_back(std::move(c));
    }
    // Once a finishing is noted, its own clip list stands in for whole_file_clips; returning here
    // keeps the same clip from being listed from both.
    if (recording.cuts_record && recording.cuts_record->finishing) {
        cuts.finishing = recording.cuts_record->finishing;
        for (const auto& c : recording.cuts_record->finishing_cuts) cuts.cuts.push_back(c);
        return cuts;
    }
    for (const auto& clip : recording.whole_file_clips) {
        auto c = window_cut(clip.window);
        c.clip = clip.path.stem().string();
        cuts.cuts.push_back(std::move(c));
    }
    return cuts;
}

namespace {

// The record is created at the first note, and `file` names it only then: later calls get the same
// record whatever file they pass.
CutsRecord& record_of(ActiveRecording& recording, const fs::path& file) {
    if (!recording.cuts_record)
        recording.cuts_record =
            std::make_shared<CutsRecord>(pending_cuts_path(recording.folder, file.stem().string()), recording.id);
    return *recording.cuts_record;
}

}  // namespace

void note_pending_cuts(ActiveRecording& recording, std::uint64_t asking, FileSync sync) {
    auto& record = record_of(recording, recording_file(recording));
    record.write(pending_cuts_of(recording, asking, now_ms()),
                 asking != 0 ? FileSync::synced : sync);
}

std::shared_ptr<const CutsRecord> note_clip_started(ActiveRecording& recording, const HighlightJob& job) {
    auto& record = record_of(recording, recording_file(recording));
    // No save number is set here, so the clip stays listed when note_finishing drops the cuts that
    // have one.
    PendingCut c;
    c.clip = job.clip_id;
    c.start = job.window.start;
    c.end = job.window.end;
    c.meta = job.meta;
    if (job.replay) c.replay = job.replay->path().filename().string();
    c.file_end = job.save_clock;
    c.cut_start = job.cut_start;
    c.replaces = job.replaced.has_value();
    // Added before the snapshot below, which reads the started clips back from the record.
    record.started.push_back(std::move(c));
    // Synced before the clip thread may delete the replay file it names: a power cut must not leave
    // a record that knows neither the file nor the clip.
    record.write(pending_cuts_of(recording, 0, 0), FileSync::synced);
    return recording.cuts_record;
}

std::shared_ptr<const CutsRecord> note_finishing(ActiveRecording& recording, const FinishJob& job, FinishingStage stage) {
    auto& record = record_of(recording, job.file_path);
    // The limit is written for an earlier version's reading only (which prunes by it): the largest
    // one, when the player's is not known, prunes nothing of a player's library.
    record.finishing = PendingFinish{job.keep_full, job.last_seen, job.limit_bytes.value_or(kLargestLimitBytes)};
    // The finishing may be noted several times for one recording, so the list is replaced;
    // appending would have the next start cut the same clips twice.
    record.finishing_cuts.clear();
    for (const auto& clip : job.clips) {
        PendingCut c;
        c.clip = clip.path.stem().string();
        c.start = clip.start;
        c.end = clip.end;
        c.meta = clip.meta;
        record.finishing_cuts.push_back(std::move(c));
    }
    auto cuts = pending_cuts_of(recording, 0, 0);
    // Set from the job even when the recording has no file marked, since a finishing always works
    // on this one.
    cuts.whole_file = job.file_path.filename().string();
    // Once stopped, the windows still waiting were told lost or set aside for the whole file.
    if (stage == FinishingStage::stopped) std::erase_if(cuts.cuts, [](const PendingCut& c) { return c.save.has_value(); });
    record.write(cuts, FileSync::synced);
    return recording.cuts_record;
}

// From the first call on, the record holds a finishing, so every later snapshot, one for a save
// included, takes its whole-file clips from the list given here. A mark that changes the windows
// therefore reaches the file only through another call.
void note_whole_file_windows(ActiveRecording& recording, const std::vector<ClipJob>& clips,
                             std::optional<std::uint64_t> limit_bytes) {
    FinishJob ahead;
    ahead.file_path = recording_file(recording);
    ahead.clips = clips;
    ahead.keep_full = recording.keep_full;
    ahead.limit_bytes = limit_bytes;
    note_finishing(recording, ahead, FinishingStage::before_stop);
}

}  // namespace halvo::record::library
