#include "record/library/clip_finishing.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "core/log.hpp"
#include "platform/thread_priority.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/library/library.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/state/library_files.hpp"
#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record::library {

using namespace state;
using namespace clips;

namespace fs = std::filesystem;

namespace {

// A kept recording is trimmed only after at least this much game, and only when the game was
// gone for longer than this before the file ended: a shorter tail is not worth a rewrite.
constexpr double kShortestTrimmedFile = 1.0;
constexpr double kLongestKeptTail = 0.3;

std::string system_error_text(int error_number) { return os_error_text(std::error_code(error_number, std::generic_category())); }

std::optional<std::string> rename_file(const fs::path& from, const fs::path& to) {
    if (const int error = rename_plain_file(from, to); error != 0) return system_error_text(error);
    return std::nullopt;
}

bool still_there(const fs::path& file) { return name_holds(file) != NameHolds::nothing; }

// Holds the game busy for the whole body: the one handed over, or one taken now.
BusyGame hold_game(std::optional<BusyGame>& given, shell::App& app, const std::string& session) {
    if (given) return std::move(*given);
    return BusyGame(app.states().expect<RecordControl>().busy, session);
}

void delete_replaced_clip(const ClipInMaking& replaced, const ReplacedClipDeletion& deletion) {
    for (int attempt = 1; attempt <= deletion.attempts; ++attempt) {
        if (deletion.remove(replaced.path) || !still_there(replaced.path)) {
            remove_plain_file(meta_path(replaced.path));
            return;
        }
        std::this_thread::sleep_for(deletion.pause);
    }
    core::write_log("WARN", fmt::format("clip remplacé non effacé : {}", replaced.path.string()));
}

// The cut and its description; the length of the clip or the failure text.
std::variant<double, std::string> cut_highlight(const HighlightJob& job, const fs::path& working) {
    if (!job.replay) return std::string(kSavedWithoutFile);
    const auto probe = probe_video(job.replay->path());
    if (auto* error = std::get_if<std::string>(&probe)) return *error;
    auto window = job.window;
    if (job.cut_start) window.start = *job.cut_start;
    const auto cut = replay_cut(std::get<VideoProbe>(probe).duration, job.save_clock, window);
    return cut_clip(job.replay->path(), working, cut.start, cut.end);
}

}  // namespace

ReplayFile::~ReplayFile() {
    if (!kept_) remove_plain_file(path_);
}

ReplacedClipDeletion default_replaced_clip_deletion() {
    ReplacedClipDeletion deletion;
    deletion.remove = [](const fs::path& file) { return remove_plain_file(file) == 0; };
    return deletion;
}

ReplayCut replay_cut(double duration, double save_clock, const ClipWindow& window) {
    ReplayCut cut;
    cut.start = std::min(duration, std::max(0.0, duration - (save_clock - window.start)));
    cut.end = std::min(duration, std::max(cut.start, duration - (save_clock - window.end)));
    return cut;
}

fs::path working_clip_path(const fs::path& clip_path) {
    auto path = clip_path;
    return path.replace_extension("part");
}

fs::path free_working_clip_path(const fs::path& clip_path) {
    auto working = working_clip_path(clip_path);
    for (int n = 2; name_holds(working) == NameHolds::other && n < 100; ++n) {
        working = clip_path;
        working.replace_extension(fmt::format("{}.part", n));
    }
    return working;
}

fs::path trimmed_path(const fs::path& file_path) {
    auto path = file_path;
    return path.replace_extension("fin.mp4");
}

bool trims_end(std::optional<double> last_seen, double duration) {
    // Durations are read to the millisecond: a tail of 15.0 - 14.7 s is 0.3 s, not a hair more.
    constexpr double kReadPrecision = 0.0005;
    return last_seen && *last_seen >= kShortestTrimmedFile && duration - *last_seen > kLongestKeptTail + kReadPrecision;
}

ClipEnd finish_highlight_clip(HighlightJob job, const ReplacedClipDeletion& deletion) {
    platform::enter_background_mode();
    const auto busy = hold_game(job.busy, *job.app, job.meta.session);

    // The clip this one replaces is made under the same working name: its thread must be done
    // with that file before this one writes it. Cut side by side (a starved machine), both wrote
    // one file, the earlier thread renamed it, and this one found nothing left to rename: the
    // window was lost under the kept clip's name.
    if (job.replaced) job.replaced->thread.wait();
    const auto working = free_working_clip_path(job.clip_path);
    auto outcome = cut_highlight(job, working);
    // The replay file is let go only once the clip is in place (described and under its name):
    // an ending before that leaves the file to cut from again.
    // Made anew under the earlier clip's name: the new file takes its place in one rename, and
    // until then the earlier clip stays whole with its description.
    const bool in_place = job.replaced && job.replaced->path == job.clip_path;

    std::optional<std::string> failure;
    bool may_pass = true;
    if (auto* error = std::get_if<std::string>(&outcome)) {
        failure = *error;
        may_pass = writing_failure(*error);
    } else if (in_place) {
        job.meta.seconds = std::get<double>(outcome);
        failure = rename_file(working, job.clip_path);
        if (!failure) {
            if (auto meta_failure = write_meta(job.clip_path, job.meta))
                core::write_log("WARN", fmt::format("clip {} : {}", job.clip_id, *meta_failure));
        }
    } else {
        job.meta.seconds = std::get<double>(outcome);
        failure = write_meta(job.clip_path, job.meta);
        if (!failure) failure = rename_file(working, job.clip_path);
    }
    if (failure) {
        remove_working_name(working);
        if (!in_place) remove_plain_file(meta_path(job.clip_path));
        core::write_log("WARN", fmt::format("clip {} : {}", job.clip_id, *failure));
        return may_pass ? ClipEnd::not_written : ClipEnd::not_held;
    }
    if (job.replaced && !in_place) delete_replaced_clip(*job.replaced, deletion);
    job.replay.reset();
    emit_record_library(*job.app);
    return ClipEnd::in_place;
}

FinishOutcome trim_video_end(FinishJob job) {
    platform::enter_background_mode();
    const auto busy = hold_game(job.busy, *job.app, job.full_meta.session);
    const auto probe = probe_video(job.file_path);
    double duration = std::holds_alternative<VideoProbe>(probe) ? std::get<VideoProbe>(probe).duration : 0.0;
    const bool record_holds = job.record && job.record->on_disk();

    FinishOutcome outcome;
    for (auto& clip : job.clips) {
        // A file that stopped early (its engine died) holds only the start of a late window.
        if (duration > 0.0 && clip.end > duration && clip.start < duration - kMinClipLength) {
            core::write_log("INFO", fmt::format(fmt::runtime(kShortenedByWholeFile), clip.path.stem().string(),
                                                clip.end - duration, duration));
            clip.end = duration;
        }
        // Cut under the working name and renamed last, as a highlight clip is: the program may end
        // in the middle (a quit right after the game), and a torn file must never carry a
        // library name. A working file left behind goes at the next start.
        const auto working = free_working_clip_path(clip.path);
        const auto result = cut_clip(job.file_path, working, clip.start, clip.end);
        std::optional<std::string> failure;
        bool may_pass = true;
        if (auto* error = std::get_if<std::string>(&result)) {
            failure = *error;
            may_pass = writing_failure(*error);
        } else {
            clip.meta.seconds = std::get<double>(result);
            // A clip without its description is still kept.
            if (auto meta_failure = write_meta(clip.path, clip.meta))
                core::write_log("WARN", fmt::format("clip {} : {}", clip.path.stem().string(), *meta_failure));
            failure = rename_file(working, clip.path);
        }
        if (failure) {
            remove_working_name(working);
            remove_plain_file(meta_path(clip.path));
            core::write_log("WARN", fmt::format("clip : {}", *failure));
            ++(may_pass && record_holds ? outcome.waiting : outcome.lost);
            continue;
        }
        ++outcome.cut;
    }

    if (outcome.waiting > 0) {
        job.record->keep_for_next_start();
        core::write_log("WARN", fmt::format(fmt::runtime(kLeftForNextStart), outcome.waiting));
        emit_record_library(*job.app);
        return outcome;
    }

    // Highlights only, but not every clip came out (not one, or the file did not hold it): the
    // highlights that were not cut are only in the whole recording, so it stays instead.
    bool keep_full = job.keep_full;
    if (!keep_full && outcome.cut < job.clips.size()) {
        core::write_log("WARN", outcome.cut == 0 ? "aucun clip coupé : vidéo entière gardée"
                                                 : "clip non coupé : vidéo entière gardée");
        keep_full = true;
    }

    if (keep_full) {
        if (trims_end(job.last_seen, duration)) {
            const auto trimmed = trimmed_path(job.file_path);
            const auto result = cut_clip(job.file_path, trimmed, 0.0, *job.last_seen);
            std::optional<std::string> failure;
            // The cutter names what it writes "clip": here it is the trimmed copy of the whole file.
            if (auto* error = std::get_if<std::string>(&result))
                failure = error->starts_with("clip : ") ? "vidéo raccourcie : " + error->substr(7) : *error;
            else
                failure = rename_file(trimmed, job.file_path);
            if (failure) {
                remove_working_name(trimmed);
                core::write_log("WARN", fmt::format("fin de vidéo non coupée : {}", *failure));
            } else {
                core::write_log("INFO", fmt::format("fin de vidéo coupée à {:.1f} s sur {:.1f} s (jeu quitté)",
                                                    *job.last_seen, duration));
                const auto after = probe_video(job.file_path);
                duration = std::holds_alternative<VideoProbe>(after) ? std::get<VideoProbe>(after).duration
                                                                     : *job.last_seen;
            }
        }
        job.full_meta.seconds = duration;
        if (auto failure = write_meta(job.file_path, job.full_meta)) {
            core::write_log("WARN", fmt::format("vidéo entière non décrite : {}", *failure));
            // The next start describes it.
            if (record_holds) job.record->keep_for_next_start();
        }
    } else {
        remove_plain_file(job.file_path);
    }

    if (job.limit_bytes) prune_library(job.folder, *job.limit_bytes, job.app->states().expect<RecordControl>());
    emit_record_library(*job.app);
    return outcome;
}

ThreadEnd start_highlight_thread(HighlightJob job) {
    ThreadEnd end;
    common::start_thread([job = std::move(job), end]() mutable {
        // A clip whose cut failed is left out of the library (the body says why): counted lost, the
        // game busy until then, since a quit's last line waits for it. A clip made anew in place of
        // another that failed leaves the other.
        auto& control = job.app->states().expect<RecordControl>();
        const BusyGame counting(control.busy, job.meta.session);
        const auto clip_path = job.clip_path;
        auto replay = job.replay;
        auto record = job.record;
        // A clip that could not be written (a full disk) waits for the next start with its replay
        // file, where its record names both: not lost.
        if (finish_highlight_clip(std::move(job)) == ClipEnd::not_written && replay && record && record->on_disk()) {
            replay->keep_for_next_start();
            record->keep_for_next_start();
        } else if (name_holds(clip_path) == NameHolds::nothing) {
            ++control.clips_lost;
        }
        // Let go before the end is told: the replay file goes with its last holder.
        replay.reset();
        record.reset();
        end.signal();
    }).detach();
    return end;
}

}  // namespace halvo::record::library
