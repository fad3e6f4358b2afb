#include "record/highlight_save.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/clip_finishing.hpp"
#include "record/description_files.hpp"
#include "record/record_control.hpp"
#include "record/sidecar_client.hpp"
#include "record/video_id.hpp"
#include "shell/app.hpp"

namespace halvo::record {

namespace fs = std::filesystem;
using common::json;

namespace {

// How long a save reported lost is still matched with a late answer. Past it the sidecar is taken
// to have dropped the save, so that its answers line up with the saves again.
constexpr auto kLateAnswerHold = std::chrono::seconds(60);

void report_lost(ActiveRecording& recording, std::string_view why) {
    core::write_log("WARN", fmt::format("clip non sauvé : {}", why));
    // Released without waiting for its thread: a window reopened after this failure must not
    // replace the clip of another window.
    recording.last_clip.reset();
}

// The clip thread of a save the sidecar answered in time.
void start_clip(ActiveRecording& recording, shell::App& app, PendingSave save, fs::path saved) {
    std::optional<ClipInMaking> replaced;
    if (save.window.replaces) {
        replaced = std::move(recording.last_clip);
        recording.last_clip.reset();
        if (replaced) ++recording.clips_replaced;
    }
    ++recording.clips_saved;

    HighlightJob job;
    job.app = &app;
    job.clip_id = clip_id(recording.id, recording.clips_saved);
    job.clip_path = video_path(recording.folder, job.clip_id);
    job.saved_path = std::move(saved);
    job.save_clock = save.save_clock;
    job.meta = meta_for_video(recording, "clip", save.window.marks, save.window.start);
    job.window = std::move(save.window);
    job.replaced = std::move(replaced);
    job.busy.emplace(app.states().expect<RecordControl>().busy, recording.id);
    const auto clip_path = job.clip_path;
    auto end = start_highlight_thread(std::move(job));
    recording.last_clip = ClipInMaking{clip_path, std::move(end)};
}

// The file a `saved` answer names for save, when the clip thread may read and then delete it.
std::optional<fs::path> saved_file(const SidecarSession& sidecar, const PendingSave& save, const json& event) {
    const auto path = event.find("path");
    if (path == event.end() || !path->is_string() || !sidecar.replay_dir) return std::nullopt;
    return usable_replay_file(path->get<std::string>(), ReplayFileRules{*sidecar.replay_dir, save.requested,
                                                                        sidecar.output_path});
}

std::string text_field(const json& event, const char* key, std::string_view fallback) {
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// One event read from the sidecar: the answer to the oldest save, or something else.
void take_event(ActiveRecording& recording, shell::App& app, json event, std::vector<json>& kept) {
    using namespace sidecar_client_text;
    if (!event.is_object()) return;
    const auto name = text_field(event, "event", "");
    if (name == "finished") {
        kept.push_back(std::move(event));
        return;
    }
    if (name != "saved" && name != "error") return;
    const auto message = text_field(event, "message", kError);
    if (recording.pending_saves.empty()) {
        // Not the answer to any save: an error of another command.
        if (name == "error") core::write_log("WARN", fmt::format(fmt::runtime(kEngineSays), message));
        return;
    }
    auto save = std::move(recording.pending_saves.front());
    recording.pending_saves.pop_front();
    if (name == "error") {
        if (save.lost) core::write_log("WARN", fmt::format(fmt::runtime(kEngineSays), message));
        else report_lost(recording, message);
        return;
    }
    auto file = saved_file(*recording.sidecar, save, event);
    if (save.lost) {
        // Its highlight was already reported lost: the file would only fill the folder.
        if (file) ::unlink(file->c_str());
        return;
    }
    if (!file) {
        report_lost(recording, kSavedWithoutFile);
        return;
    }
    start_clip(recording, app, std::move(save), std::move(*file));
}

// Saves whose wait ran out are reported lost; those lost long ago are forgotten.
void expire_saves(ActiveRecording& recording, std::chrono::steady_clock::time_point now) {
    for (auto& save : recording.pending_saves) {
        if (save.lost || now < save.deadline) continue;
        save.lost = true;
        report_lost(recording, fmt::format(fmt::runtime(sidecar_client_text::kSilent), "saved"));
    }
    while (!recording.pending_saves.empty() && recording.pending_saves.front().lost &&
           now >= recording.pending_saves.front().deadline + kLateAnswerHold)
        recording.pending_saves.pop_front();
}

bool waits_for_answer(const ActiveRecording& recording) {
    return std::any_of(recording.pending_saves.begin(), recording.pending_saves.end(),
                       [](const PendingSave& s) { return !s.lost; });
}

// Takes what the sidecar sent; with `until`, waits up to then for the first event.
void take_answers(ActiveRecording& recording, shell::App& app,
                  std::optional<std::chrono::steady_clock::time_point> until) {
    if (!recording.sidecar) return;
    auto& events = recording.sidecar->event_receiver;
    std::vector<json> kept;
    if (until) {
        auto received = events.receive_until(*until);
        if (auto* value = std::get_if<json>(&received)) take_event(recording, app, std::move(*value), kept);
    }
    while (auto value = events.try_receive()) take_event(recording, app, std::move(*value), kept);
    events.put_back(kept);
    expire_saves(recording, std::chrono::steady_clock::now());
}

}  // namespace

std::optional<fs::path> usable_replay_file(const std::string& saved_path, const ReplayFileRules& rules) {
    // Files older than the request by more than this are not the answer to it. The margin covers
    // file systems that keep modification times to two seconds (FAT, exFAT) and the kernel's
    // coarse clock, a tick behind the one read at the request.
    constexpr auto kTimeMargin = std::chrono::seconds(2);
    if (saved_path.empty()) return std::nullopt;
    const fs::path file(saved_path);
    const auto name = file.filename().string();
    // The sidecar's own name: never a library video, the recording in progress or a user's file.
    if (file.extension() != ".mp4" || !file.has_parent_path() || !name.starts_with(kReplayFilePrefix)) return std::nullopt;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    if (modified < rules.requested - kTimeMargin) return std::nullopt;
    std::error_code ec1, ec2;
    const auto folder = fs::canonical(file.parent_path(), ec1);
    const auto expected = fs::canonical(rules.replay_folder, ec2);
    if (ec1 || ec2 || folder != expected) return std::nullopt;
    const auto usable = folder / file.filename();
    std::error_code ec3;
    if (!rules.recording.empty() && fs::equivalent(usable, rules.recording, ec3)) return std::nullopt;
    return usable;
}

std::string clip_id(const std::string& recording_id, std::uint32_t number) {
    return fmt::format("{}_clip{:02}", recording_id, number);
}

void save_highlight(ActiveRecording& recording, shell::App& app, ClipWindow window) {
    using namespace sidecar_client_text;
    const auto clock = recording_clock(recording);
    if (!clock || recording.engine != EngineKind::sidecar) return;
    auto* sidecar = recording.sidecar.get();
    if (!sidecar || !sidecar->stdin_pipe) return report_lost(recording, kStopped);
    // What came before this request answers earlier commands, never this one.
    take_answers(recording, app, std::nullopt);
    PendingSave save;
    save.window = std::move(window);
    save.save_clock = *clock;
    save.requested = std::chrono::system_clock::now();
    save.deadline = std::chrono::steady_clock::now() + sidecar->deadlines.saved;
    if (auto error = send_sidecar_line(sidecar->stdin_pipe, common::SaveCommand{}))
        return report_lost(recording, fmt::format(fmt::runtime(kEngineSays), *error));
    recording.pending_saves.push_back(std::move(save));
}

void take_highlight_answers(ActiveRecording& recording, shell::App& app) {
    if (recording.pending_saves.empty()) return;
    take_answers(recording, app, std::nullopt);
}

void settle_highlight_saves(ActiveRecording& recording, shell::App& app) {
    while (recording.sidecar && waits_for_answer(recording)) {
        auto until = std::chrono::steady_clock::time_point::max();
        for (const auto& save : recording.pending_saves)
            if (!save.lost) until = std::min(until, save.deadline);
        take_answers(recording, app, until);
    }
}

}  // namespace halvo::record
