#include "record/library/replay_files.hpp"

#include "record/library/video_id.hpp"
#include "record/state/library_files.hpp"

namespace halvo::record::library {

namespace fs = std::filesystem;

bool replay_file_name(std::string_view name) {
    constexpr std::string_view kExtension = ".mp4";
    if (!name.ends_with(kExtension)) return false;
    const auto stem = name.substr(0, name.size() - kExtension.size());
    return valid_video_id(stem) && stem.starts_with(kReplayFilePrefix);
}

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
    const auto changed = state::plain_file_changed_ms(file);
    if (!changed) return std::nullopt;
    const auto modified = std::chrono::system_clock::time_point(std::chrono::milliseconds(*changed));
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

}  // namespace halvo::record::library
