#include "record/highlight_save.hpp"

#include <sys/stat.h>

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

// The replay file of a successful save, or the failure text.
std::variant<fs::path, std::string> save_replay(SidecarSession* sidecar) {
    using namespace sidecar_client_text;
    if (!sidecar || !sidecar->stdin_pipe) return std::string(kStopped);
    // An error or a late `saved` left over from an earlier command must not answer this one.
    drain_sidecar_events(sidecar->event_receiver);
    const auto requested = std::chrono::system_clock::now();
    if (auto error = send_sidecar_line(sidecar->stdin_pipe, common::SaveCommand{}))
        return fmt::format(fmt::runtime(kEngineSays), *error);
    auto answer = wait_sidecar_event(sidecar->event_receiver, "saved", sidecar->deadlines.saved);
    if (auto* error = std::get_if<std::string>(&answer)) return *error;
    const auto& event = std::get<json>(answer);
    const auto path = event.find("path");
    if (path == event.end() || !path->is_string() || !sidecar->replay_dir) return std::string(kSavedWithoutFile);
    const ReplayFileRules rules{*sidecar->replay_dir, requested, sidecar->output_path};
    if (auto file = usable_replay_file(path->get<std::string>(), rules)) return *file;
    return std::string(kSavedWithoutFile);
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
    const auto clock = recording_clock(recording);
    if (!clock || recording.engine != EngineKind::sidecar) return;

    auto saved = save_replay(recording.sidecar.get());
    if (auto* failure = std::get_if<std::string>(&saved)) {
        core::write_log("WARN", fmt::format("clip non sauvé : {}", *failure));
        // Released without waiting for its thread: a window reopened after this failure must not
        // replace the clip of another window.
        recording.last_clip.reset();
        return;
    }

    std::optional<ClipInMaking> replaced;
    if (window.replaces) {
        replaced = std::move(recording.last_clip);
        recording.last_clip.reset();
        if (replaced) ++recording.clips_replaced;
    }
    ++recording.clips_saved;

    HighlightJob job;
    job.app = &app;
    job.clip_id = clip_id(recording.id, recording.clips_saved);
    job.clip_path = video_path(recording.folder, job.clip_id);
    job.saved_path = std::get<fs::path>(saved);
    job.save_clock = *clock;
    job.meta = meta_for_video(recording, "clip", window.marks, window.start);
    job.window = std::move(window);
    job.replaced = std::move(replaced);
    job.busy.emplace(app.states().expect<RecordControl>().busy, recording.id);
    const auto clip_path = job.clip_path;
    auto end = start_highlight_thread(std::move(job));
    recording.last_clip = ClipInMaking{clip_path, std::move(end)};
}

}  // namespace halvo::record
