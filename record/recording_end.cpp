#include "record/recording_end.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "core/log.hpp"
#include "record/builtin/capture_engine.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/clips/movie_length.hpp"
#include "record/library/description_files.hpp"
#include "record/library/library.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/pending_cuts_notes.hpp"
#include "record/library/video_id.hpp"
#include "record/recording_start.hpp"
#include "record/sidecar/highlight_save.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/library_files.hpp"
#include "record/state/record_status.hpp"

namespace halvo::record {

using namespace state;
using namespace builtin;
using namespace clips;
using namespace library;
using namespace sidecar;

namespace fs = std::filesystem;

namespace {

constexpr double kGiB = 1'073'741'824.0;
// The built-in engine's own text for a file it could not finish.
constexpr std::string_view kFileGone = "fichier : {}";

// What the engine's stop left: a whole file to finish and describe, and why the engine stopped
// badly. Both at once for a file the engine completed before it died.
struct StopOutcome {
    std::optional<fs::path> file;
    std::optional<std::string> error;
};

// The whole file the engine writes.
fs::path whole_file(const ActiveRecording& rec) {
    return rec.file.empty() ? video_path(rec.folder, rec.id) : rec.file;
}

// Both engines write their file in fragments: once it is complete, its length goes into its
// header for the pages' player. Without it the file still plays in the cutter, so it is kept.
fs::path with_movie_length(fs::path path) {
    if (auto error = write_movie_length(path, trimmed_path(path)))
        core::write_log("WARN", fmt::format(fmt::runtime(end_text::kWarn), fmt::format("durée non écrite : {}", *error)));
    return path;
}

// The sidecar died or failed its stop, but libobs's muxer may still have completed the file (it
// finishes the file from its own process): a file that reads is kept as a recording ended early.
StopOutcome keep_readable_file(const fs::path& path, std::string error) {
    const auto probe = probe_video(path);
    const auto* probed = std::get_if<VideoProbe>(&probe);
    if (!probed || probed->duration <= 0.0) return {std::nullopt, std::move(error)};
    core::write_log("WARN", fmt::format(fmt::runtime(end_text::kKeptEarly), error, probed->duration));
    return {with_movie_length(path), std::move(error)};
}

StopOutcome stop_engine(ActiveRecording& rec, shell::App& app) {
    if (rec.engine == EngineKind::sidecar) {
        const auto path = whole_file(rec);
        std::optional<std::string> error;
        if (!rec.sidecar) error = std::string(sidecar_client_text::kStoppedBeforeEnd);
        else error = stop_sidecar(*rec.sidecar, [&](common::json saved) { take_late_saved(rec, app, std::move(saved)); });
        if (error) return rec.has_file ? keep_readable_file(path, std::move(*error)) : StopOutcome{{}, std::move(error)};
        if (!rec.has_file) return {};
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec || size == 0) return {std::nullopt, std::string(kNoFrameReceived)};
        return {with_movie_length(path), std::nullopt};
    }
    if (!rec.capture) return {std::nullopt, std::string(kNoFrameReceived)};
    auto stopped = stop_builtin_capture(*rec.capture);
    if (auto* error = std::get_if<std::string>(&stopped)) return {std::nullopt, *error};
    // The encoder writes through its open file: a folder deleted meanwhile takes the file with
    // it, and the encoder still finishes without an error.
    const auto& path = std::get<fs::path>(stopped);
    std::error_code ec;
    (void)fs::file_size(path, ec);
    if (ec) return {std::nullopt, fmt::format(fmt::runtime(kFileGone), os_error_text(ec))};
    return {with_movie_length(path), std::nullopt};
}

// A file that never got a byte (a full disk at the start, an engine that died before its first
// picture) is nobody's recording: left there it would only be an empty entry in the folder.
void remove_if_empty(const fs::path& path) {
    std::error_code ec;
    if (plain_file(path) && fs::file_size(path, ec) == 0 && !ec) remove_plain_file(path);
}

// The finishing: the clips it lost for good are counted (those waiting for the next start are
// not). The game stays busy until they are: a quit's last line waits for it.
void finish(FinishJob job, RecordControl& control) {
    const BusyGame counting(control.busy, job.full_meta.session);
    control.clips_lost += trim_video_end(std::move(job)).lost;
}

// The finishing thread; when the system cannot start one, the work is done here.
void run_finishing(FinishJob job, RecordControl& control) {
    auto shared = std::make_shared<FinishJob>(std::move(job));
    try {
        common::start_thread([shared, &control]() mutable { finish(std::move(*shared), control); }).detach();
    } catch (const std::system_error&) {
        finish(std::move(*shared), control);
    }
}

}  // namespace

std::uint64_t prune_limit_bytes(double limit_gb) {
    const double gb = std::isnan(limit_gb) ? 1.0 : std::clamp(limit_gb, 1.0, 500.0);
    return static_cast<std::uint64_t>(gb * kGiB);
}

std::uint64_t library_limit(RecordControl& control, const fs::path& folder) {
    const auto told = told_settings(control);
    if (!told) return kNoLimitKnown;
    // Once told, the settings are the player's whatever comes between the two reads.
    const auto players = recordings_folder(control);
    const auto key = [](const fs::path& f) {
        auto normal = f.lexically_normal();
        return normal.has_relative_path() && !normal.has_filename() ? normal.parent_path() : normal;
    };
    return players && key(*players) == key(folder) ? prune_limit_bytes(told->limitGb) : kNoLimitKnown;
}

double effective_length(std::optional<double> last_seen, double duration) {
    return trims_end(last_seen, duration) ? *last_seen : duration;
}

namespace {

// The clips of the marks made within `length` seconds, their windows cut at that length.
std::vector<ClipJob> clip_jobs_within(const ActiveRecording& rec, double length, const ClipMargins& margins) {
    std::vector<RecordedMark> marks;
    std::copy_if(rec.marks.begin(), rec.marks.end(), std::back_inserter(marks),
                 [&](const RecordedMark& m) { return m.t >= 0 && m.t <= length + 1; });
    std::vector<ClipJob> jobs;
    // After those of the game's earlier recordings, when its engine was started again.
    std::uint32_t number = rec.clips_before;
    for (const auto& window : plan_clip_windows(std::move(marks), length, margins)) {
        const auto id = clip_id(rec.id, ++number);
        jobs.push_back(ClipJob{meta_for_video(rec, "clip", window.marks, window.start), video_path(rec.folder, id),
                               window.start, window.end});
    }
    return jobs;
}

}  // namespace

std::vector<ClipJob> plan_clip_jobs(const ActiveRecording& rec, double duration, const ClipMargins& margins) {
    return clip_jobs_within(rec, effective_length(rec.last_seen, duration), margins);
}

std::vector<ClipJob> whole_file_clip_jobs(const ActiveRecording& rec) {
    std::vector<ClipJob> jobs;
    for (const auto& clip : rec.whole_file_clips)
        jobs.push_back(ClipJob{meta_for_video(rec, "clip", clip.window.marks, clip.window.start), clip.path,
                               clip.window.start, clip.window.end});
    return jobs;
}

void write_down_whole_file_windows(RecordControl& control, ActiveRecording& rec) {
    const ClipMargins margins{rec.before, rec.after, rec.manual_before};
    // Each window as its end will cut it, its "after" part included: a run killed before the clock
    // passes that end leaves the next start the whole window to cut, and a file that stopped
    // short of it gives what it holds.
    note_whole_file_windows(rec, clip_jobs_within(rec, std::numeric_limits<double>::infinity(), margins),
                            library_limit(control, rec.folder));
}

std::string closing_line(const ActiveRecording& rec, std::uint32_t clips, double masked_seconds) {
    return fmt::format(fmt::runtime(end_text::kClosing), rec.max_game_time, clips,
                       grows_live_windows(rec) ? end_text::kSavedDuringGame : std::string_view(),
                       rec.keep_full ? end_text::kKept : end_text::kNotKept, rec.mask_count, masked_seconds);
}

double masked_total(const ActiveRecording& rec, std::chrono::steady_clock::time_point now) {
    double total = rec.masked_seconds;
    if (rec.masked_since) total += std::chrono::duration<double>(now - *rec.masked_since).count();
    return total;
}

void end_recording(shell::App& app, ActiveRecording rec, const Settings& settings) {
    auto& control = app.states().expect<RecordControl>();
    write_record_status(app, control, [](RecordStatus& s) { s.state = "saving"; });

    if (grows_live_windows(rec)) {
        const double limit = recording_clock(rec).value_or(0.0);
        for (auto& window : clip_windows(std::move(rec.windows), limit)) save_highlight(rec, app, std::move(window));
        rec.windows.clear();
        settle_highlight_saves(rec, app);
    }
    // The limit as the player has it now, not as this pass read the settings: a recording
    // started on the initial values ends with no limit of the player's to prune to.
    const auto limit = library_limit(control, rec.folder);
    // The finishing is written down before the summary says the game ended and before the engine
    // stops, which may take a minute: an ending meanwhile leaves the next start all it needs to
    // cut the clips, finish and describe the whole file, and close the summary.
    if (rec.has_file) {
        FinishJob ahead;
        ahead.file_path = whole_file(rec);
        if (!grows_live_windows(rec)) ahead.clips = plan_clip_jobs(rec, recording_clock(rec).value_or(0.0), clamped_margins(settings));
        for (auto& clip : whole_file_clip_jobs(rec)) ahead.clips.push_back(std::move(clip));
        ahead.keep_full = rec.keep_full;
        ahead.last_seen = rec.last_seen;
        ahead.limit_bytes = limit;
        note_finishing(rec, ahead, FinishingStage::before_stop);
    }
    write_game_summary(rec, false);

    const auto outcome = stop_engine(rec, app);
    if (grows_live_windows(rec)) end_highlight_saves(rec);
    if (!outcome.file) remove_if_empty(whole_file(rec));
    if (!outcome.file && !rec.whole_file_clips.empty()) {
        // The windows the replay buffer could no longer give were waiting for this file.
        const auto why = outcome.error.value_or(std::string(kNoFrameReceived));
        for (std::size_t i = 0; i < rec.whole_file_clips.size(); ++i) {
            core::write_log("WARN", fmt::format("clip non sauvé : {}", why));
            ++rec.clips_lost;
        }
        rec.clips_saved -= std::min<std::uint32_t>(rec.clips_saved, static_cast<std::uint32_t>(rec.whole_file_clips.size()));
        rec.whole_file_clips.clear();
    }
    // Stopped early by the recorder (the disk filling): the file is finished and kept all the
    // same, and the status says why it stopped.
    const std::optional<std::string> error = outcome.error ? outcome.error : rec.stop_reason;
    if (rec.stop_reason) core::write_log("WARN", fmt::format(fmt::runtime(end_text::kWarn), *rec.stop_reason));
    std::uint32_t clips = rec.clips_saved - std::min(rec.clips_replaced, rec.clips_saved);
    if (outcome.file || !outcome.error) {
        if (!outcome.file) {
            prune_library(rec.folder, limit, control);
        } else {
            FinishJob job;
            job.app = &app;
            job.file_path = *outcome.file;
            job.folder = rec.folder;
            if (!grows_live_windows(rec)) {
                const auto probe = probe_video(job.file_path);
                const auto* probed = std::get_if<VideoProbe>(&probe);
                job.clips = plan_clip_jobs(rec, probed ? probed->duration : 0.0, clamped_margins(settings));
                clips += static_cast<std::uint32_t>(job.clips.size());
            }
            for (auto& clip : whole_file_clip_jobs(rec)) job.clips.push_back(std::move(clip));
            job.keep_full = rec.keep_full;
            job.last_seen = rec.last_seen;
            job.full_meta = meta_for_video(rec, "full", {}, 0.0);
            job.limit_bytes = limit;
            // The game stays busy without a gap between the recorder's mark and the thread's.
            job.busy.emplace(control.busy, rec.id);
            job.record = note_finishing(rec, job, FinishingStage::stopped);
            run_finishing(std::move(job), control);
        }
        core::write_log("INFO", closing_line(rec, clips, masked_total(rec, std::chrono::steady_clock::now())));
    }

    control.clips_lost += rec.clips_lost;
    // The engine's file torn or gone: the game is in no whole file.
    if (rec.has_file && !outcome.file && outcome.error) ++control.files_lost;
    set_current_recording(control, std::nullopt);
    if (outcome.error && !outcome.file) core::write_log("WARN", fmt::format(fmt::runtime(end_text::kWarn), *outcome.error));
    write_record_status(app, control, [&](RecordStatus& s) {
        s.state = "idle";
        s.startedAt.reset();
        if (error) {
            s.note = "error";
            // Only the disk watch ends a recording early.
            set_detail(s, *error, outcome.error ? DetailCode::other : DetailCode::disk_full, rec.folder);
        } else {
            s.note = "saved";
            s.clips = clips;
            s.keptFull = rec.keep_full;
            set_detail(s, {});
        }
    });
    emit_record_library(app);
    if (rec.engine == EngineKind::builtin) control.builtin_recording = false;
}

}  // namespace halvo::record
