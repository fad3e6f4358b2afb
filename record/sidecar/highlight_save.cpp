#include "record/sidecar/highlight_save.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "core/log.hpp"
#include "record/clips/replay_pictures.hpp"
#include "record/library/clip_finishing.hpp"
#include "record/library/description_files.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/pending_cuts_notes.hpp"
#include "record/library/replay_files.hpp"
#include "record/library/video_id.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record::sidecar {

using namespace state;
using namespace clips;
using namespace library;

namespace fs = std::filesystem;
using common::json;

namespace {

// Between two looks at the sidecar's statistics while a save is under way.
constexpr auto kStatsPeriod = std::chrono::seconds(1);
// A sidecar that answers none of them for this long is not heard at all: its save is given up
// (and still cut if it is answered later), so that the recording's end does not wait on it.
constexpr auto kStatsSilence = std::chrono::seconds(3);
// How long a save given up on still takes a late answer.
constexpr auto kLateAnswerHold = std::chrono::seconds(60);
// Between two looks at the answers while the end of the recording waits for them.
constexpr auto kSettleLook = std::chrono::milliseconds(200);

void report_lost(ActiveRecording& recording, std::string_view why) {
    core::write_log("WARN", fmt::format("clip non sauvé : {}", why));
    ++recording.clips_lost;
    // Released without waiting for its thread: no window reopened later replaces that clip.
    recording.last_clip.reset();
    recording.last_clip_window = 0;
}

// Counts one more clip and gives the file of its number. A clip made anew in place of another is
// counted as replacing it too, and keeps the other's file.
fs::path next_clip_path(ActiveRecording& recording) {
    ++recording.clips_saved;
    return video_path(recording.folder,
                      clip_id(recording.id, recording.clips_before + recording.clips_saved - recording.clips_replaced));
}

// The clip set aside for the whole file that a reopened window takes the place of: the one of the
// window it was reopened from, handed over just before it, found by that number and never by its
// place in the list (windows handed over later may have been set aside since).
std::vector<WholeFileClip>::iterator reopened_from(ActiveRecording& recording, const ClipWindow& window) {
    auto& kept = recording.whole_file_clips;
    if (!window.replaces || window.handed < 2) return kept.end();
    return std::find_if(kept.begin(), kept.end(),
                        [&](const WholeFileClip& clip) { return clip.window.handed == window.handed - 1; });
}

// A window the replay buffer no longer holds, while the recording writes a whole file: cut from it
// once the recording ends. A window reopened from one set aside so takes its place.
void set_aside_for_whole_file(ActiveRecording& recording, ClipWindow window, std::string_view why = kFromWholeFile) {
    auto& kept = recording.whole_file_clips;
    fs::path path;
    if (auto earlier = reopened_from(recording, window); earlier != kept.end()) {
        earlier->window = std::move(window);
        path = earlier->path;
    } else {
        // One reopened from a clip cut out of a replay file gets its own number: that clip's
        // thread may still be writing it, and the whole file is cut only after the game.
        window.replaces = false;
        path = next_clip_path(recording);
        kept.push_back(WholeFileClip{std::move(window), path});
    }
    core::write_log("INFO", fmt::format(fmt::runtime(why), path.stem().string()));
}

// Where the clip of a window may start in a file that holds the recording from `held_start` only,
// no longer the window's start but still its end: a second inside the buffer (files come out a
// little shorter than the buffer), and its description starts there; none when what is left
// makes no clip.
bool shorten_to_held(ClipWindow& window, double held_start, std::uint32_t length) {
    const double held_from = held_start + 1.0;
    if (window.end - held_from < kMinClipLength) return false;
    core::write_log("INFO", fmt::format(fmt::runtime(kShortened), held_from - window.start, length));
    window.start = held_from;
    return true;
}

// The windows in line that a file ending at `clock` would not hold from their start: the replay
// buffer keeps only its last seconds (they were handed over, or libobs asked for their file, that
// late). They are cut from the whole file when there is one; else what the buffer still holds is
// kept when it makes a clip, and the rest are lost, and said why.
void set_aside_unheld(ActiveRecording& recording, std::deque<ClipWindow>& line, double clock) {
    const auto length = recording.sidecar ? recording.sidecar->replay_seconds : 0;
    if (length == 0) return;
    // A replay buffer libobs stopped and the sidecar started again holds nothing from before.
    const double restarted = recording.sidecar->status->replay_from.load();
    const double held_start = std::max(clock - length, restarted);
    for (auto it = line.begin(); it != line.end();) {
        if (it->end > clock || it->start >= held_start) {
            ++it;
            continue;
        }
        if (recording.has_file) {
            set_aside_for_whole_file(recording, std::move(*it));
        } else if (shorten_to_held(*it, held_start, length)) {
            ++it;
            continue;
        } else {
            if (restarted > clock - length)
                report_lost(recording, fmt::format(fmt::runtime(kLostWithReplayBuffer), it->start, it->end, restarted));
            else
                report_lost(recording, fmt::format(fmt::runtime(kOutOfReplayBuffer), length, clock - it->end));
        }
        it = line.erase(it);
    }
}

// Whether the answer numbered `number` answers the save given up: its own, or a later one that the
// sidecar may have asked together with it.
bool answered_by(const GivenUpSave& given_up, std::uint64_t number) {
    return given_up.save.number == number || (given_up.save.number < number && !given_up.own_answer_only);
}

// The windows of the saves given up that the answer numbered `number` answers, that a file ending at `clock` holds, taken out
// of them: whole, or without a whole file to cut them from, shortened as a window awaited is. The
// others wait on for their own answer or the whole file; a save given up left with none is settled.
std::vector<ClipWindow> take_given_up_held(ActiveRecording& recording, std::uint64_t number, double clock) {
    const auto length = recording.sidecar ? recording.sidecar->replay_seconds : 0;
    std::vector<ClipWindow> held;
    auto& given_up = recording.given_up;
    for (auto save = given_up.begin(); save != given_up.end() && save->save.number <= number;) {
        if (!answered_by(*save, number)) {
            ++save;
            continue;
        }
        auto& windows = save->windows;
        for (auto it = windows.begin(); it != windows.end();) {
            const bool whole = length == 0 || it->start >= clock - length;
            if (it->end <= clock && (whole || (!recording.has_file && shorten_to_held(*it, clock - length, length)))) {
                held.push_back(std::move(*it));
                it = windows.erase(it);
            } else {
                ++it;
            }
        }
        save = windows.empty() ? given_up.erase(save) : std::next(save);
    }
    return held;
}

// The clip thread of one window held by a saved file.
void start_clip(ActiveRecording& recording, shell::App& app, ClipWindow window, double save_clock,
                std::shared_ptr<const ReplayFile> replay, const std::vector<PictureRepeat>& repeats) {
    const auto begins = fresh_clip_start(window, repeats);
    if (!begins) return report_lost(recording, fmt::format(fmt::runtime(kRepeatedWhole), window.start, window.end));
    std::optional<double> cut_start;
    if (begins->described != window.start) {
        // A stretch that ends before the window's start only moves the cut: nothing is lost.
        if (begins->described > window.start)
            core::write_log("INFO", fmt::format(fmt::runtime(kRepeatedStart), begins->described - window.start));
        window.start = begins->described;
        cut_start = begins->cut;
    }
    std::optional<ClipInMaking> replaced;
    std::optional<fs::path> set_aside;
    if (auto earlier = reopened_from(recording, window); earlier != recording.whole_file_clips.end()) {
        // Reopened from a window left for the whole file: this clip is made instead, under its number.
        set_aside = std::move(earlier->path);
        recording.whole_file_clips.erase(earlier);
        ++recording.clips_replaced;
    } else if (window.replaces && recording.last_clip && recording.last_clip_window + 1 == window.handed) {
        replaced = std::move(recording.last_clip);
        recording.last_clip.reset();
        ++recording.clips_replaced;
    }
    auto numbered = next_clip_path(recording);

    HighlightJob job;
    job.app = &app;
    // A window made anew keeps its clip's number, so the clips are numbered 01, 02, … as the
    // built-in engine numbers them.
    job.clip_path = set_aside ? std::move(*set_aside) : replaced ? replaced->path : std::move(numbered);
    job.clip_id = job.clip_path.stem().string();
    job.replay = std::move(replay);
    job.cut_start = cut_start;
    job.save_clock = save_clock;
    job.meta = meta_for_video(recording, "clip", window.marks, window.start);
    job.window = std::move(window);
    job.replaced = std::move(replaced);
    job.busy.emplace(app.states().expect<RecordControl>().busy, recording.id);
    const auto clip_path = job.clip_path;
    const auto handed = job.window.handed;
    job.record = note_clip_started(recording, job);
    auto end = start_highlight_thread(std::move(job));
    recording.last_clip = ClipInMaking{clip_path, std::move(end)};
    recording.last_clip_window = handed;
}

// The windows a file ending at save_clock holds, taken out of the line in order; with `from`, only
// those starting there or later (the file holds no more than the replay buffer's length).
std::vector<ClipWindow> take_held_windows(std::deque<ClipWindow>& line, double save_clock,
                                          double from = -std::numeric_limits<double>::infinity()) {
    std::vector<ClipWindow> held;
    for (auto it = line.begin(); it != line.end();) {
        if (it->end <= save_clock && it->start >= from) {
            held.push_back(std::move(*it));
            it = line.erase(it);
        } else {
            ++it;
        }
    }
    return held;
}

void unanswered(ActiveRecording& recording, std::vector<ClipWindow> windows, std::string_view why, bool told);

// Asks for a save for the windows handed over, without waiting for the saves under way: the
// sidecar numbers the saves and keeps them in line, and the replay buffer holds a window's start
// only so long. A window that ended by the time a save under way was asked is held by that save's
// file and joins it instead: windows ready together share one file.
void ask_saves(ActiveRecording& recording) {
    using namespace sidecar_client_text;
    auto& line = recording.unsaved_windows;
    if (line.empty()) return;
    auto* sidecar = recording.sidecar.get();
    const auto clock = recording_clock(recording);
    if (clock) set_aside_unheld(recording, line, *clock);
    auto& flight = recording.saves_in_flight;
    for (auto it = line.begin(); it != line.end();) {
        const auto holder = std::find_if(flight.rbegin(), flight.rend(),
                                         [&](const ReplaySave& save) { return it->end <= save.save_clock; });
        if (holder == flight.rend()) {
            ++it;
            continue;
        }
        holder->windows.push_back(std::move(*it));
        it = line.erase(it);
    }
    if (line.empty()) return;
    // Written down before the save is asked: what an ending cannot finish, the next start does.
    note_pending_cuts(recording, !sidecar ? 0 : sidecar->saves_sent + 1);
    std::optional<std::string> failure;
    if (!sidecar || !sidecar->stdin_pipe || sidecar_output_ended(*sidecar)) failure = std::string(kStopped);
    else if (!clock) failure = std::string(kStopped);
    if (failure) {
        // The whole file, when one is written, still holds them up to where the sidecar stopped.
        unanswered(recording, std::vector<ClipWindow>(std::make_move_iterator(line.begin()), std::make_move_iterator(line.end())),
                   *failure, false);
        line.clear();
        return;
    }
    if (auto error = send_sidecar_line(sidecar->stdin_pipe, common::SaveCommand{})) {
        const auto why = fmt::format(fmt::runtime(kEngineSays), *error);
        for (std::size_t i = 0; i < line.size(); ++i) report_lost(recording, why);
        line.clear();
        return;
    }
    ReplaySave save;
    save.number = ++sidecar->saves_sent;
    save.save_clock = *clock;
    save.requested = std::chrono::system_clock::now();
    save.asked = std::chrono::steady_clock::now();
    save.advanced = save.asked;
    save.stats_answered = save.asked;
    save.stats_read = sidecar->status->stats_read.load();
    save.frames_encoded = sidecar->status->frames_encoded.load();
    save.windows.assign(std::make_move_iterator(line.begin()), std::make_move_iterator(line.end()));
    line.clear();
    flight.push_back(std::move(save));
}

// The file a `saved` answer names, when it was written for a save asked at `requested`.
std::optional<fs::path> saved_file(const SidecarSession& sidecar, std::chrono::system_clock::time_point requested,
                                   const json& event) {
    const auto path = event.find("path");
    if (path == event.end() || !path->is_string() || !sidecar.replay_dir) return std::nullopt;
    return usable_replay_file(path->get<std::string>(), ReplayFileRules{*sidecar.replay_dir, requested, sidecar.output_path});
}

std::string text_field(const json& event, const char* key, std::string_view fallback) {
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// A file for the saves it answers: every window it holds gets its clip, those of the saves given
// up it answers first (`late`, taken by take_given_up_held), then those of the saves answered,
// then those waiting to be asked whose start it holds. A window the file ends before has its save
// asked anew. The file goes once its last clip is cut (at once when it holds none).
void serve_windows(ActiveRecording& recording, shell::App& app, const fs::path& file, double save_clock,
                   std::vector<ClipWindow> answered, std::vector<ClipWindow> late,
                   const std::vector<PictureRepeat>& repeats = {}) {
    auto replay = std::make_shared<const ReplayFile>(file);
    std::deque<ClipWindow> asked(std::make_move_iterator(answered.begin()), std::make_move_iterator(answered.end()));
    // The sidecar asks libobs for a save only once the one before it is answered or given up: a
    // file may end far past the request, no longer holding a window's start.
    set_aside_unheld(recording, asked, save_clock);
    auto held = std::move(late);
    for (auto& window : take_held_windows(asked, save_clock)) held.push_back(std::move(window));
    // The file holds no more than the replay buffer's length.
    const auto length = recording.sidecar ? recording.sidecar->replay_seconds : 0;
    for (auto& window : take_held_windows(recording.unsaved_windows, save_clock,
                                          length > 0 ? save_clock - length : -std::numeric_limits<double>::infinity()))
        held.push_back(std::move(window));
    recording.unsaved_windows.insert(recording.unsaved_windows.begin(), std::make_move_iterator(asked.begin()),
                                     std::make_move_iterator(asked.end()));
    for (auto& window : held) start_clip(recording, app, std::move(window), save_clock, replay, repeats);
}

// The number of the last save a `saved` answer says its file answers: none from a sidecar that
// does not number them.
std::optional<std::uint64_t> answered_save(const json& event) {
    const auto it = event.find("save");
    if (it == event.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// Where the file ends on the recording's clock, as the sidecar tells it.
std::optional<double> file_end(const json& event) {
    const auto it = event.find("end");
    if (it == event.end() || !it->is_number() || !std::isfinite(it->get<double>())) return std::nullopt;
    return it->get<double>();
}

// Windows whose save will not be answered: cut from the whole file after the game when the
// recording writes one, else lost, said at once with why (when not already said).
void unanswered(ActiveRecording& recording, std::vector<ClipWindow> windows, std::string_view why, bool told) {
    for (auto& window : windows) {
        if (recording.has_file) set_aside_for_whole_file(recording, std::move(window), kUnansweredFromWholeFile);
        else if (!told) report_lost(recording, why);
    }
}

// Saves given up that no longer take a late answer: those whose hold ran out by `now`, or all.
void forget_given_up(ActiveRecording& recording,
                     std::optional<std::chrono::steady_clock::time_point> now = std::nullopt) {
    auto& given_up = recording.given_up;
    for (auto it = given_up.begin(); it != given_up.end();) {
        if (now && *now < it->forgotten) {
            ++it;
            continue;
        }
        auto windows = std::move(it->windows);
        it = given_up.erase(it);
        unanswered(recording, std::move(windows), {}, true);
    }
}

// The windows of the first `count` saves under way, taken out with them.
std::vector<ClipWindow> take_saves(ActiveRecording& recording, std::size_t count) {
    auto& flight = recording.saves_in_flight;
    std::vector<ClipWindow> windows;
    for (std::size_t i = 0; i < count; ++i)
        windows.insert(windows.end(), std::make_move_iterator(flight[i].windows.begin()),
                       std::make_move_iterator(flight[i].windows.end()));
    flight.erase(flight.begin(), flight.begin() + static_cast<std::ptrdiff_t>(count));
    return windows;
}

// An answer that names the saves it answers (every one up to that number: the sidecar asked libobs
// for them together): its file serves the windows of those saves, under way or given up, and only
// theirs, cut where the sidecar says the file ends. A file for saves already settled (a later
// answer covered them, or they were given up and forgotten) still serves the windows waiting to be
// asked that it holds, and goes.
void take_numbered_saved(ActiveRecording& recording, shell::App& app, const json& event, std::uint64_t number) {
    const auto& flight = recording.saves_in_flight;
    const auto& given_up = recording.given_up;
    std::size_t answered = 0;
    while (answered < flight.size() && flight[answered].number <= number) ++answered;
    const auto late = static_cast<std::size_t>(
        std::count_if(given_up.begin(), given_up.end(), [&](const GivenUpSave& g) { return answered_by(g, number); }));
    const auto end = file_end(event);
    if (answered == 0 && late == 0) {
        const auto since = std::chrono::system_clock::time_point(std::chrono::milliseconds(recording.started_at));
        // Written during this recording; placed nowhere on its clock when its end is not told, it
        // holds none of them.
        if (auto file = saved_file(*recording.sidecar, since, event))
            serve_windows(recording, app, *file, end.value_or(-std::numeric_limits<double>::infinity()), {}, {},
                          picture_repeats(event));
        return;
    }
    auto requested = std::chrono::system_clock::time_point::max();
    double save_clock = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < answered; ++i) {
        requested = std::min(requested, flight[i].requested);
        save_clock = std::max(save_clock, flight[i].save_clock);
    }
    for (const auto& g : given_up) {
        if (!answered_by(g, number)) continue;
        requested = std::min(requested, g.save.requested);
        save_clock = std::max(save_clock, g.save.save_clock);
    }
    auto file = saved_file(*recording.sidecar, requested, event);
    auto windows = take_saves(recording, answered);
    if (!file) {
        for (std::size_t i = 0; i < windows.size(); ++i) report_lost(recording, kSavedWithoutFile);
        // Without a file it settles only the save given up under its own number: an earlier one
        // may still have its own answer coming, whatever order libobs's threads tell them in.
        const auto own = std::find_if(recording.given_up.begin(), recording.given_up.end(),
                                      [&](const GivenUpSave& g) { return g.save.number == number; });
        if (own != recording.given_up.end()) {
            auto lost = std::move(own->windows);
            recording.given_up.erase(own);
            unanswered(recording, std::move(lost), {}, true);
        }
        return;
    }
    if (late > 0) core::write_log("INFO", "replay sauvé en retard : ses clips sont coupés");
    const double file_end_clock = end.value_or(save_clock);
    auto late_windows = take_given_up_held(recording, number, file_end_clock);
    serve_windows(recording, app, *file, file_end_clock, std::move(windows), std::move(late_windows),
                  picture_repeats(event));
}

// An `error` that names the saves it answers: they will have no file, for the reason it gives.
// Their windows are cut from the whole file when there is one, else lost with that reason.
void take_numbered_failure(ActiveRecording& recording, std::uint64_t number, const std::string& why) {
    const auto& flight = recording.saves_in_flight;
    std::size_t answered = 0;
    while (answered < flight.size() && flight[answered].number <= number) ++answered;
    unanswered(recording, take_saves(recording, answered), why, false);
    // Of the saves given up it settles only the one under its own number, as an answer without a
    // file does: an earlier one may still have its own answer coming.
    auto& given_up = recording.given_up;
    const auto own = std::find_if(given_up.begin(), given_up.end(), [&](const GivenUpSave& g) { return g.save.number == number; });
    if (own == given_up.end()) return;
    auto lost = std::move(own->windows);
    given_up.erase(own);
    unanswered(recording, std::move(lost), {}, true);
}

void take_answer(ActiveRecording& recording, shell::App& app, json event, const std::string& name);

// One event read from the sidecar: true when it answers a save (a `saved`, or an `error` naming
// its save).
bool take_event(ActiveRecording& recording, shell::App& app, json event, std::vector<json>& kept) {
    if (!event.is_object()) return false;
    auto name = text_field(event, "event", "");
    if (name == "finished") {
        kept.push_back(std::move(event));
        return false;
    }
    if (name != "saved" && name != "error") return false;
    const bool answers = name == "saved" || answered_save(event).has_value();
    take_answer(recording, app, std::move(event), name);
    return answers;
}

void take_answer(ActiveRecording& recording, shell::App& app, json event, const std::string& name) {
    using namespace sidecar_client_text;
    auto& flight = recording.saves_in_flight;
    if (name == "error") {
        const auto message = text_field(event, "message", kError);
        if (const auto number = answered_save(event)) return take_numbered_failure(recording, *number, message);
        // Naming no save, it answers none: the sidecar numbers every answer to a save, and tells
        // the end of its recording this way while a save's own answer may still follow.
        core::write_log("WARN", fmt::format(fmt::runtime(kEngineSays), message));
        return;
    }
    if (const auto number = answered_save(event)) return take_numbered_saved(recording, app, event, *number);
    // A sidecar that does not number its answers: the answer goes to the oldest save under way
    // when its file follows that save's request, never to a later one by a guess on times: a save
    // given up on may still be answered while the next ones are under way.
    if (!flight.empty()) {
        if (auto file = saved_file(*recording.sidecar, flight.front().requested, event)) {
            const double save_clock = flight.front().save_clock;
            serve_windows(recording, app, *file, save_clock, take_saves(recording, 1), {});
            return;
        }
    }
    if (!recording.given_up.empty()) {
        if (auto file = saved_file(*recording.sidecar, recording.given_up.front().save.requested, event)) {
            core::write_log("INFO", "replay sauvé en retard : ses clips sont coupés");
            const auto& oldest = recording.given_up.front().save;
            const double save_clock = oldest.save_clock;
            serve_windows(recording, app, *file, save_clock, {}, take_given_up_held(recording, oldest.number, save_clock));
            return;
        }
    }
    if (flight.empty()) return;
    // The file named is none this save may use: left where it is.
    for (std::size_t i = take_saves(recording, 1).size(); i > 0; --i) report_lost(recording, kSavedWithoutFile);
}

// A save under way is given up: its windows are reported lost, unless the whole file is there to
// cut them from, and kept for a late answer when the sidecar may still give one.
void give_up(ActiveRecording& recording, ReplaySave save, std::string_view why, bool may_answer,
             std::chrono::steady_clock::time_point now, bool own_answer_only = false) {
    auto windows = std::move(save.windows);
    save.windows.clear();
    if (!may_answer) return unanswered(recording, std::move(windows), why, false);
    if (!recording.has_file)
        for (std::size_t i = 0; i < windows.size(); ++i) report_lost(recording, why);
    // Each keeps its own number: an answer to one, even without a file, settles no other.
    auto& given_up = recording.given_up;
    const auto after = std::find_if(given_up.begin(), given_up.end(),
                                    [&](const GivenUpSave& earlier) { return earlier.save.number > save.number; });
    given_up.insert(after, GivenUpSave{std::move(save), std::move(windows), now + kLateAnswerHold, own_answer_only});
}

// However long the recording advances, a save is not waited for longer than its answer needs:
// libobs writes what the replay buffer held when asked, which it recorded in the buffer's length,
// plus the margin a save may go without the recording advancing. Waiting longer only holds the
// windows behind it (their starts leave the buffer meanwhile) and the recording's end.
std::chrono::steady_clock::duration longest_save_wait(const SidecarSession& sidecar) {
    return std::chrono::seconds(sidecar.replay_seconds) + sidecar.deadlines.saved;
}

// Watches the saves under way: asks for the sidecar's statistics now and then, and gives a save
// up when the recording stopped advancing since it was asked, or once its answer is overdue, or at
// once when the sidecar's output ended. Each save has its own bound, from when it was asked.
void watch_saves(ActiveRecording& recording, std::chrono::steady_clock::time_point now) {
    using namespace sidecar_client_text;
    forget_given_up(recording, now);
    auto& flight = recording.saves_in_flight;
    if (flight.empty()) return;
    auto& sidecar = *recording.sidecar;
    if (sidecar_output_ended(sidecar)) {
        forget_given_up(recording);
        while (!flight.empty()) {
            auto save = std::move(flight.front());
            flight.pop_front();
            give_up(recording, std::move(save), kStopped, false, now);
        }
        std::vector<ClipWindow> behind(std::make_move_iterator(recording.unsaved_windows.begin()),
                                       std::make_move_iterator(recording.unsaved_windows.end()));
        recording.unsaved_windows.clear();
        unanswered(recording, std::move(behind), kStopped, false);
        return;
    }
    const auto stats_read = sidecar.status->stats_read.load();
    const auto frames = sidecar.status->frames_encoded.load();
    const auto silence = std::min<std::chrono::steady_clock::duration>(kStatsSilence, sidecar.deadlines.saved);
    bool stats_due = false;
    for (auto it = flight.begin(); it != flight.end();) {
        auto& save = *it;
        if (stats_read != save.stats_read) {
            if (frames > save.frames_encoded) save.advanced = now;
            save.stats_read = stats_read;
            save.frames_encoded = frames;
            save.stats_answered = now;
        }
        // The log tells which it was: a sidecar that answers its statistics is not silent.
        std::optional<std::string> why;
        bool overdue_answer = false;
        const auto seconds = [](std::chrono::steady_clock::duration d) {
            return std::chrono::duration<double>(d).count();
        };
        if (now - save.stats_answered >= silence) why = fmt::format(fmt::runtime(kSilent), "saved");
        else if (now - save.advanced >= sidecar.deadlines.saved)
            why = fmt::format(fmt::runtime(kNotAdvancing), seconds(sidecar.deadlines.saved));
        else if (now - save.asked >= longest_save_wait(sidecar)) {
            why = fmt::format(fmt::runtime(kSaveOverdue), seconds(longest_save_wait(sidecar)));
            overdue_answer = true;
        }
        if (why) {
            auto overdue = std::move(save);
            it = flight.erase(it);
            give_up(recording, std::move(overdue), *why, true, now, overdue_answer);
            continue;
        }
        stats_due = stats_due || now - save.stats_asked >= kStatsPeriod;
        ++it;
    }
    if (stats_due && sidecar.stdin_pipe) {
        for (auto& save : flight) save.stats_asked = now;
        // A failed write is no matter here: the end of the sidecar's output is seen next.
        (void)send_sidecar_line(sidecar.stdin_pipe, common::StatsCommand{});
    }
}

// Takes what the sidecar sent; with `until`, waits up to then for the first event. Unless the
// recording ends, the next save is asked.
void take_answers(ActiveRecording& recording, shell::App& app,
                  std::optional<std::chrono::steady_clock::time_point> until, bool ending = false) {
    if (!recording.sidecar) return;
    auto& events = recording.sidecar->event_receiver;
    std::vector<json> kept;
    bool answered = false;
    if (until) {
        auto received = events.receive_until(*until);
        if (auto* value = std::get_if<json>(&received)) answered = take_event(recording, app, std::move(*value), kept);
    }
    while (auto value = events.try_receive()) answered = take_event(recording, app, std::move(*value), kept) || answered;
    events.put_back(kept);
    // An answer settles its save at once in the record too: a save answered, even without a file,
    // must never be taken for one still waiting for its file.
    if (answered) note_pending_cuts(recording, 0, FileSync::synced);
    watch_saves(recording, std::chrono::steady_clock::now());
    if (!ending) ask_saves(recording);
}

}  // namespace

void save_highlight(ActiveRecording& recording, shell::App& app, ClipWindow window) {
    using namespace sidecar_client_text;
    if (!recording_clock(recording) || recording.engine != EngineKind::sidecar) return;
    window.handed = ++recording.windows_handed;
    auto* sidecar = recording.sidecar.get();
    // The sidecar gone, the whole file it wrote may still hold the window.
    if (!sidecar || !sidecar->stdin_pipe) return unanswered(recording, {std::move(window)}, kStopped, false);
    // What came before this window answers earlier saves, never this one.
    take_answers(recording, app, std::nullopt);
    recording.unsaved_windows.push_back(std::move(window));
    ask_saves(recording);
}

void end_highlight_saves(ActiveRecording& recording) {
    forget_given_up(recording);
}

void take_late_saved(ActiveRecording& recording, shell::App& app, json event) {
    if (!recording.sidecar) return;
    std::vector<json> kept;
    if (take_event(recording, app, std::move(event), kept)) note_pending_cuts(recording, 0, FileSync::synced);
}

void take_highlight_answers(ActiveRecording& recording, shell::App& app) {
    if (recording.saves_in_flight.empty() && recording.unsaved_windows.empty() && recording.given_up.empty()) return;
    take_answers(recording, app, std::nullopt);
    // Windows that joined a save under way are written down here, once a pass, not one by one
    // while windows ready together are handed over.
    note_pending_cuts(recording, 0);
}

void settle_highlight_saves(ActiveRecording& recording, shell::App& app) {
    using namespace sidecar_client_text;
    if (!recording.sidecar) return;
    // Every window handed over is asked for now, while the replay buffer still holds it: the
    // game's last fight is handed over just before, often while the save before it is under way.
    take_answers(recording, app, std::nullopt);
    // The saves asked are waited for, each no longer than its own bound; none is asked anew
    // meanwhile, as it could hold the end as long again.
    while (recording.sidecar && !recording.saves_in_flight.empty())
        take_answers(recording, app, std::chrono::steady_clock::now() + kSettleLook, true);
    for (auto& window : recording.unsaved_windows) {
        if (recording.has_file) {
            set_aside_for_whole_file(recording, std::move(window), kWholeFileAtStop);
        } else {
            report_lost(recording, fmt::format(fmt::runtime(kNotAskedBeforeStop), window.start, window.end));
        }
    }
    recording.unsaved_windows.clear();
}

}  // namespace halvo::record::sidecar
