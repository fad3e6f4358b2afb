#include "record/library/late_cuts.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/signal_stack.hpp"
#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/clips/movie_length.hpp"
#include "record/library/clip_finishing.hpp"
#include "record/library/library.hpp"
#include "record/library/library_sweep.hpp"
#include "record/library/replay_files.hpp"
#include "record/library/set_aside.hpp"
#include "record/library/video_id.hpp"
#include "record/state/library_files.hpp"
#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record::library {

using namespace state;
using namespace clips;

namespace fs = std::filesystem;

namespace {

// A record holds a few dozen windows and their descriptions; far larger is not one of ours.
constexpr std::uintmax_t kLargestRecord = 4 << 20;
// A replay file is taken for a save from this long before its ask: file systems that keep times
// to two seconds, and the kernel's coarse clock.
constexpr std::uint64_t kAskMarginMs = 2000;
// ... and no later than this after it: the sidecar gives a save up past the replay buffer's
// length and a margin, a few minutes at most. A file written later is another save's.
constexpr std::uint64_t kLongestAnswerMs = 5 * 60 * 1000;
// A record refused keeps the replay files it names this long after it was last written, for a
// later version or the player to finish; then it goes aside with them, and keeps nothing more.
constexpr std::uint64_t kRefusedHoldMs = 7ull * 24 * 3600 * 1000;

// The record's text, never through a link, never more than a record may hold.
std::variant<std::string, std::string> read_record(const fs::path& file) {
    using Read = std::variant<std::string, std::string>;
    if (!plain_file(file)) return Read(std::in_place_index<1>, "pas un fichier ordinaire");
    auto text = read_plain_file(file, kLargestRecord);
    if (!text) return Read(std::in_place_index<1>, fmt::format("illisible, ou plus de {} octets", kLargestRecord));
    return Read(std::in_place_index<0>, std::move(*text));
}

struct ReplayOnDisk {
    std::string name;
    std::uint64_t changed = 0;
};

// The folder's replay files, oldest first.
std::vector<ReplayOnDisk> replay_files(const fs::path& folder) {
    std::vector<ReplayOnDisk> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        // The sidecar's own names only: a copy the player made of one is never taken, nor deleted.
        if (!replay_file_name(name)) continue;
        const auto changed = plain_file_changed_ms(it->path());
        if (!changed) continue;
        found.push_back({std::move(name), *changed});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.changed != b.changed ? a.changed < b.changed : a.name < b.name;
    });
    return found;
}

// The earliest moment a save of the record was asked, less the margin.
std::optional<std::uint64_t> first_ask(const PendingCuts& cuts) {
    std::optional<std::uint64_t> first;
    for (const auto& c : cuts.cuts)
        if (c.save && c.asked) first = std::min(first.value_or(*c.asked), *c.asked);
    if (first) *first = *first > kAskMarginMs ? *first - kAskMarginMs : 0;
    return first;
}

// The clip is there, described as the record says (its length and favourite aside).
bool clip_done(const fs::path& folder, const std::string& id, const Meta& wanted) {
    const auto path = video_path(folder, id);
    if (!plain_file(path)) return false;
    auto meta = read_meta(path);
    if (!meta) return false;
    meta->seconds = wanted.seconds;
    meta->favorite = wanted.favorite;
    return *meta == wanted;
}

// The replay files a record names, read from its text as it is: a record refused for one value
// still says which files hold its clips.
std::set<std::string> replay_names_in(std::string_view text) {
    std::set<std::string> names;
    for (auto at = text.find(kReplayFilePrefix); at != std::string_view::npos; at = text.find(kReplayFilePrefix, at + 1)) {
        auto end = at;
        while (end < text.size() && text[end] != '"' && text[end] != '\\' && end - at <= kMaxVideoIdBytes + 4) ++end;
        const auto name = text.substr(at, end - at);
        if (name.ends_with(".mp4") && valid_video_id(name.substr(0, name.size() - 4))) names.emplace(name);
    }
    return names;
}

std::string local_time_text(std::uint64_t ms) {
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local {};
    char text[32] = "";
    if (::localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// A record refused: the replay files it names, and those its saves under way at its last write
// may have been answered by (a torn record names only some), stay for a while, then go aside with
// it, into a folder of the recordings folder that no sweep and no library listing looks through,
// emptied once they have lain there as long again. `taken`: what valid records name or may have
// been answered by, never held nor set aside with it; `named_only` of those: what they name.
void hold_refused(const fs::path& folder, const fs::path& record, std::string_view text,
                  const std::vector<ReplayOnDisk>& replays, const std::set<std::string>& taken,
                  const std::set<std::string>& named_only, LateCutsPlan& plan) {
    const auto changed = changed_ms(record);
    if (!changed) return;
    const auto name = record.filename().string();
    const auto written = *changed;
    std::set<std::string> named;
    // What it names, unless a valid record names it too; what lies near its time, unless a valid
    // record may have been answered by it.
    for (const auto& file : replay_names_in(text))
        if (plain_file(folder / file) && !named_only.contains(file)) named.insert(file);
    for (const auto& r : replays)
        if (r.changed + kLongestAnswerMs >= written && r.changed <= written + kLongestAnswerMs && !taken.contains(r.name))
            named.insert(r.name);
    const auto until = written + kRefusedHoldMs;
    if (now_ms() < until) {
        core::write_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kRefusedHeld), name, named.size(), local_time_text(until)));
        plan.kept_replays.insert(named.begin(), named.end());
        return;
    }
    const auto keep_in_place = [&](const std::string& why) {
        // Left where it is, it is looked at again at the next start; its files stay with it.
        plan.kept_replays.insert(named.begin(), named.end());
        core::write_log("WARN", fmt::format(fmt::runtime(late_cuts_text::kRefusedNotSetAside), name, why));
    };
    const std::string aside_name(late_cuts_text::kRefusedFolder);
    const int aside = open_own_folder(folder, aside_name, true);
    if (aside < 0) {
        const int error = errno;
        return keep_in_place(error == ELOOP || error == ENOTDIR
                                 ? fmt::format(fmt::runtime(late_cuts_text::kNotOurFolder), aside_name)
                                 : os_error_text(std::error_code(error, std::generic_category())));
    }
    if (const int error = move_into_folder(folder, name, aside); error != 0) {
        ::close(aside);
        return keep_in_place(os_error_text(std::error_code(error, std::generic_category())));
    }
    std::vector<std::string> moved{name};
    for (const auto& file : named)
        if (move_into_folder(folder, file, aside) == 0) moved.push_back(file);
    note_set_aside(aside, folder / aside_name, moved);
    ::close(aside);
    core::write_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kRefusedSetAside), name, moved.size() - 1,
                                        (folder / aside_name).string(), local_time_text(now_ms() + kSetAsideKeepMs)));
}

// A clip's working file that its cut finished (its index written, which the cutter does last) and
// that holds its window, put in place with its description: the run that cut it ended before.
bool put_finished_clip_in_place(const fs::path& folder, const std::string& clip, const PendingCut& c) {
    // The cut begins at the key frame at or before the window's start.
    constexpr double kKeyFrameSpan = 5.0;
    const auto path = video_path(folder, clip);
    const auto working = working_clip_path(path);
    if (!plain_file(working)) return false;
    const auto probe = probe_video(working);
    const auto* probed = std::get_if<VideoProbe>(&probe);
    if (!probed || !(probed->duration > 0.0) || probed->duration > c.end - c.start + kKeyFrameSpan) return false;
    auto meta = c.meta;
    meta.seconds = probed->duration;
    if (auto error = write_meta(path, meta)) {
        core::write_log("WARN", fmt::format("clip {} : {}", clip, *error));
        return false;
    }
    if (const int error = rename_plain_file(working, path); error != 0) {
        core::write_log("WARN", fmt::format("clip {} : {}", clip, os_error_text(std::error_code(error, std::generic_category()))));
        return false;
    }
    core::write_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kFinishedClipPut), clip));
    return true;
}

}  // namespace

LateCutsPlan plan_late_cuts(const fs::path& folder, const BusyGames& busy, std::uint64_t replays_before_ms,
                            const std::vector<std::string>* only) {
    struct Read {
        fs::path path;
        PendingCuts cuts;
    };
    LateCutsPlan plan;
    const auto replays = replay_files(folder);
    // Whatever a refused or unfinished record may need, from when it was written or asked on.
    const auto keep_from = [&](std::uint64_t from) {
        for (const auto& r : replays)
            if (r.changed >= from) plan.kept_replays.insert(r.name);
    };
    if (!only) empty_set_aside(folder);
    std::vector<Read> records;
    // The records refused, with their text as it is; and the replay files that the records of
    // this run's own games name.
    std::vector<std::pair<fs::path, std::string>> refused;
    std::set<std::string> named_by_busy;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() <= kPendingCutsSuffix.size() || !name.ends_with(kPendingCutsSuffix)) continue;
        const auto recording = name.substr(0, name.size() - kPendingCutsSuffix.size());
        if (only && std::find(only->begin(), only->end(), recording) == only->end()) continue;
        const auto text = read_record(it->path());
        std::variant<PendingCuts, std::string> parsed =
            text.index() == 0 ? parse_pending_cuts(std::get<0>(text)) : std::variant<PendingCuts, std::string>(std::get<1>(text));
        if (const auto* cuts = std::get_if<PendingCuts>(&parsed); cuts && !recording_of_game(recording, cuts->session))
            parsed = "partie " + cuts->session + " dans la reprise de " + recording;
        // Its own recording's file only: another recording of the game has a record of its own,
        // or was finished and belongs to the library.
        else if (cuts && cuts->whole_file && *cuts->whole_file != recording + ".mp4")
            parsed = "vidéo entière d'un autre enregistrement : " + *cuts->whole_file;
        // A game of this run, still worked on: its record is its own.
        if (const auto* cuts = std::get_if<PendingCuts>(&parsed); cuts && busy.busy(cuts->session)) {
            for (const auto& c : cuts->cuts)
                if (c.replay) named_by_busy.insert(*c.replay);
            continue;
        }
        if (auto* why = std::get_if<std::string>(&parsed)) {
            core::write_log("WARN", fmt::format(fmt::runtime(late_cuts_text::kRefused), name, *why));
            // Not a file at all (a link, a folder), or too large to read, it names nothing: only
            // the replay files written near its last write are held.
            refused.emplace_back(it->path(), text.index() == 0 ? std::get<0>(text) : std::string());
            continue;
        }
        records.push_back({it->path(), std::move(std::get<PendingCuts>(parsed))});
    }
    // By recording, a game's first before those of its engine started again: the first closes the
    // game's summary, which describes the whole file of that first recording, and must have
    // finished that file (trimmed it) by then. The records' file names would put "<game>-2" first.
    const auto recording_of = [](const Read& r) {
        const auto name = r.path.filename().string();
        return name.substr(0, name.size() - kPendingCutsSuffix.size());
    };
    std::sort(records.begin(), records.end(),
              [&](const Read& a, const Read& b) { return recording_of(a) < recording_of(b); });
    remove_stale_deleted_clips(folder, busy);

    std::set<std::string> named = named_by_busy;
    for (const auto& r : records)
        for (const auto& c : r.cuts.cuts)
            if (c.replay) named.insert(*c.replay);
    const auto may_answer = [&](const ReplayOnDisk& file, std::uint64_t asked) {
        return file.changed + kAskMarginMs >= asked && file.changed <= asked + kLongestAnswerMs;
    };
    // The refused records are held or set aside once the valid ones are known: what those name,
    // or what may answer their saves, stays theirs.
    {
        std::set<std::string> taken = named;
        for (const auto& r : records)
            for (const auto& c : r.cuts.cuts)
                if (c.save && c.asked)
                    for (const auto& file : replays)
                        if (may_answer(file, *c.asked)) taken.insert(file.name);
        for (const auto& [path, text] : refused) hold_refused(folder, path, text, replays, taken, named, plan);
    }
    std::vector<const ReplayOnDisk*> unnamed;
    for (const auto& r : replays)
        if (!named.contains(r.name) && r.changed < replays_before_ms && !plan.kept_replays.contains(r.name))
            unnamed.push_back(&r);
    // A file that the saves of two records could each have been answered by is taken by neither:
    // a file never answered is tied to its save by nothing but its time, and another game's
    // footage must never become a clip of this one. Their windows come from the whole file.
    std::map<std::string, std::set<std::size_t>> askers;
    for (std::size_t i = 0; i < records.size(); ++i)
        for (const auto& c : records[i].cuts.cuts)
            if (c.save && c.asked)
                for (const auto* file : unnamed)
                    if (may_answer(*file, *c.asked)) askers[file->name].insert(i);
    std::erase_if(unnamed, [&](const ReplayOnDisk* file) { return askers[file->name].size() > 1; });

    for (auto& r : records) {
        LateWork work{r.path, std::move(r.cuts), {}};
        const auto whole = work.cuts.whole_file ? folder / *work.cuts.whole_file : fs::path();
        bool written = !whole.empty() && still_written(whole);
        // Saves never answered take the replay files written after them, in the order asked: the
        // sidecar asks libobs for one save at a time.
        std::map<std::uint64_t, std::uint64_t> asks;
        for (const auto& c : work.cuts.cuts)
            if (c.save && c.asked) asks[*c.save] = std::min(asks.contains(*c.save) ? asks[*c.save] : *c.asked, *c.asked);
        for (const auto& [save, first_asked] : asks) {
            const std::uint64_t asked = first_asked;  // a copy the search below may capture
            const ReplayFileRules rules{folder, std::chrono::system_clock::time_point(std::chrono::milliseconds(asked)), whole};
            const auto found = std::find_if(unnamed.begin(), unnamed.end(), [&](const ReplayOnDisk* file) {
                return may_answer(*file, asked) && usable_replay_file((folder / file->name).string(), rules).has_value();
            });
            if (found == unnamed.end()) continue;
            work.save_files[save] = (*found)->name;
            unnamed.erase(found);
        }
        std::set<std::string> files;
        for (const auto& c : work.cuts.cuts)
            if (c.replay) files.insert(*c.replay);
        for (const auto& [save, name] : work.save_files) files.insert(name);
        for (const auto& name : files) written = written || still_written(folder / name);
        plan.kept_replays.insert(files.begin(), files.end());
        if (written) {
            plan.still_written.push_back(r.path.filename().string().substr(0, r.path.filename().string().size() - kPendingCutsSuffix.size()));
            if (const auto from = first_ask(work.cuts)) keep_from(*from);
            continue;
        }
        plan.work.push_back(std::move(work));
    }
    return plan;
}

void finish_late_work(shell::App& app, const fs::path& folder, LateWork work, std::optional<std::uint64_t> limit_bytes) {
    const auto& cuts = work.cuts;
    const auto whole = cuts.whole_file ? folder / *cuts.whole_file : fs::path();
    const bool has_whole = !whole.empty() && plain_file(whole);
    const bool described = has_whole && read_meta(whole);
    // Goes once its work is done, unless some waits for the next start.
    auto record = CutsRecord::left_by_earlier_run(work.record, cuts.session);

    // A clip made anew in place of an earlier one comes later in the record: the last one counts.
    // Two windows under one name otherwise are two clips: the later one takes a new number.
    std::map<std::string, std::size_t> last;
    std::map<std::string, std::size_t> last_replacing;
    for (std::size_t i = 0; i < cuts.cuts.size(); ++i) {
        if (!cuts.cuts[i].clip) continue;
        last[*cuts.cuts[i].clip] = i;
        if (cuts.cuts[i].replaces) last_replacing[*cuts.cuts[i].clip] = i;
    }
    const auto replaced_later = [&](std::size_t i) {
        const auto it = last_replacing.find(*cuts.cuts[i].clip);
        return it != last_replacing.end() && it->second > i;
    };
    std::uint32_t next = std::max<std::uint32_t>(cuts.next_clip, 1);
    const auto new_clip_id = [&] {
        for (;; ++next) {
            auto id = clip_id(cuts.session, next);
            if (!last.contains(id) && name_holds(video_path(folder, id)) == NameHolds::nothing) {
                last[id] = cuts.cuts.size();
                return id;
            }
        }
    };

    std::map<std::string, std::shared_ptr<const ReplayFile>> replays;
    const auto replay_of = [&](const std::string& name) -> std::shared_ptr<const ReplayFile> {
        if (!plain_file(folder / name)) return nullptr;
        auto& file = replays[name];
        if (!file) file = std::make_shared<const ReplayFile>(folder / name);
        return file;
    };

    std::uint32_t cut = 0;
    std::uint32_t lost = 0;
    std::uint32_t waiting = 0;
    std::vector<ClipJob> from_whole;
    std::set<std::string> given;
    for (std::size_t i = 0; i < cuts.cuts.size(); ++i) {
        const auto& c = cuts.cuts[i];
        if (c.clip && (replaced_later(i) || clip_done(folder, *c.clip, c.meta))) continue;
        // Deleted by the player after it was cut: never made again.
        if (c.clip && clip_deleted(folder, *c.clip)) continue;
        // A file at the clip's name that this record did not make (another recording's clip, the
        // player's file) is never cut over: the window takes the next free number instead.
        const auto own_name = [&](const std::string& clip) {
            if (name_holds(video_path(folder, clip)) == NameHolds::nothing) return true;
            if (!c.replaces) return false;
            for (std::size_t j = 0; j < i; ++j)
                if (cuts.cuts[j].clip == clip && clip_done(folder, clip, cuts.cuts[j].meta)) return true;
            return false;
        };
        std::shared_ptr<const ReplayFile> replay;
        if (c.replay) replay = replay_of(*c.replay);
        else if (c.save && work.save_files.contains(*c.save)) replay = replay_of(work.save_files[*c.save]);
        // Its replay file gone, the clip may have been cut in full under its working name.
        if (!replay && c.clip && c.replay && own_name(*c.clip) && put_finished_clip_in_place(folder, *c.clip, c)) {
            ++cut;
            continue;
        }
        if (!replay && !has_whole) {
            core::write_log("WARN", fmt::format(fmt::runtime(late_cuts_text::kLost), c.start, c.end));
            ++lost;
            continue;
        }
        // A name one window of this record took already is the other's no longer.
        const auto id = c.clip && !given.contains(*c.clip) && own_name(*c.clip) ? *c.clip : new_clip_id();
        given.insert(id);
        if (replay) {
            HighlightJob job;
            job.app = &app;
            job.clip_id = id;
            job.clip_path = video_path(folder, id);
            job.replay = std::move(replay);
            job.window = ClipWindow{c.meta.events, c.start, c.end, c.replaces};
            job.cut_start = c.cut_start;
            job.save_clock = c.file_end.value_or(c.end);
            job.meta = c.meta;
            const auto kept = job.replay;
            const auto end = finish_highlight_clip(std::move(job));
            if (clip_done(folder, id, c.meta)) {
                ++cut;
                continue;
            }
            // Its failure is logged; the whole file may still give the clip. Without one, a clip
            // that could not be written waits for the next start with its replay file.
            if (!has_whole && end == ClipEnd::not_written) {
                kept->keep_for_next_start();
                ++waiting;
                continue;
            }
            if (!has_whole) {
                ++lost;
                continue;
            }
        }
        from_whole.push_back(ClipJob{c.meta, video_path(folder, id), c.start, c.end});
    }
    // The replay files go once their clips are cut, as they would have in the run that saved them.
    replays.clear();

    const bool keep_whole = !cuts.finishing || cuts.finishing->keep_whole;
    const bool whole_work = !from_whole.empty() || (cuts.finishing && !described);
    if (has_whole && whole_work) {
        // Cut short mid-fragment by the ending, its header may still say 0 s.
        if (!described)
            if (auto error = write_movie_length(whole, trimmed_path(whole)))
                core::write_log("WARN", fmt::format("vidéo {} : {}", whole.string(), *error));
        FinishJob job;
        job.app = &app;
        job.file_path = whole;
        job.folder = folder;
        job.clips = from_whole;
        job.keep_full = keep_whole;
        // Only the recording's end knows where the game was last seen.
        if (cuts.finishing) job.last_seen = cuts.finishing->last_seen;
        job.full_meta = cuts.whole;
        if (described) {
            // Described, it was finished already (trimmed, kept as a library video): only the clips
            // are cut from it, and it stays as it is.
            job.keep_full = true;
            job.last_seen.reset();
            job.full_meta = *read_meta(whole);
        }
        // The player's limit only, never one a record carries.
        job.limit_bytes = limit_bytes;
        job.record = record;
        const auto outcome = trim_video_end(std::move(job));
        cut += outcome.cut;
        lost += outcome.lost;
        waiting += outcome.waiting;
    }
    if (waiting > 0) {
        record->keep_for_next_start();
        // The game is not done: its summary stays as it is, and the whole file undescribed.
        core::write_log("INFO",
                        fmt::format(fmt::runtime(late_cuts_text::kLeftForNextStart), cuts.session, cut, lost, waiting));
    } else {
        // The summary the killed run left "live" is closed, and the whole file described from it
        // when nothing above did.
        // Looked at before the work above wrote into the video: nothing else writes it.
        close_abandoned_game(folder, cuts.session, WrittenCheck::known_unwritten);
        std::string_view whole_outcome;
        if (has_whole && !plain_file(whole)) whole_outcome = late_cuts_text::kWholeRemoved;
        else if (has_whole && !described && read_meta(whole)) whole_outcome = late_cuts_text::kWholeDescribed;
        core::write_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kFinished), cuts.session, cut, lost, whole_outcome));
    }
    // What the ending left under the record's own working names goes with it: its game was busy
    // when the start's sweep looked.
    for (const auto& c : cuts.cuts)
        if (c.clip) remove_plain_file(working_clip_path(video_path(folder, *c.clip)));
    if (!whole.empty()) remove_plain_file(trimmed_path(whole));
    record.reset();
    emit_record_library(app);
}

void start_late_cuts(shell::App& app, const fs::path& folder, std::vector<LateWork> work,
                     std::optional<std::uint64_t> limit_bytes) {
    if (work.empty()) return;
    auto& control = app.states().expect<RecordControl>();
    auto held = std::make_shared<std::vector<BusyGame>>();
    for (const auto& w : work) held->emplace_back(control.busy, w.cuts.session);
    auto shared = std::make_shared<std::vector<LateWork>>(std::move(work));
    const auto body = [&app, &control, folder, limit_bytes, shared, held] {
        for (std::size_t i = 0; i < shared->size(); ++i) {
            // A quit waits for the record under way only: the others keep their files for the
            // next start, and the log says so.
            if (control.quitting.load()) {
                core::write_log("INFO", fmt::format(fmt::runtime(late_cuts_text::kLeftAtQuit), shared->size() - i));
                return;
            }
            finish_late_work(app, folder, std::move((*shared)[i]), limit_bytes);
        }
    };
    try {
        common::start_thread(body).detach();
    } catch (const std::system_error&) {
        body();
    }
}

}  // namespace halvo::record::library
