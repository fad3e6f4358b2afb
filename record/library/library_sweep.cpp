#include "record/library/library_sweep.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/clips/movie_length.hpp"
#include "record/library/description_files.hpp"
#include "record/library/library.hpp"
#include "record/library/replay_files.hpp"
#include "record/library/video_id.hpp"

namespace halvo::record::library {

using namespace state;
using namespace clips;

namespace fs = std::filesystem;

namespace {

// Summaries hold a score line and a few hundred marks; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxSummaryBytes = 8 << 20;

// A writer without the sidecar's lock (its muxer, when the sidecar was killed) still adds a
// fragment every 2 s or so; a file left this long unchanged is not being written.
constexpr auto kStillWriting = std::chrono::seconds(10);

bool plain_file(const fs::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<GameSummary> read_summary(const fs::path& file) {
    std::error_code ec;
    if (fs::file_size(file, ec) > kMaxSummaryBytes || ec) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return parse_game_summary(text);
}

// The game's whole video, left without its description by the run that recorded it, is described
// from the summary with the length it really plays. Unreadable, it stays as it is.
void describe_whole_video(const fs::path& folder, const GameSummary& summary) {
    const auto video = video_path(folder, summary.session);
    if (!plain_file(video) || read_meta(video)) return;
    const auto probe = probe_video(video);
    const auto* probed = std::get_if<VideoProbe>(&probe);
    if (!probed) {
        core::write_log("WARN", fmt::format("vidéo endommagée gardée : {} ({})", video.string(), std::get<std::string>(probe)));
        return;
    }
    // Cut short mid-fragment, its header still says 0 s and the pages' player would refuse it.
    if (auto error = write_movie_length(video)) core::write_log("WARN", fmt::format("vidéo {} : {}", video.string(), *error));
    Meta meta;
    meta.kind = "full";
    meta.session = summary.session;
    meta.champion = summary.champion;
    meta.mode = summary.mode;
    meta.startedAt = summary.startedAt;
    meta.seconds = probed->duration;
    // The game's marks, as the summary kept them up to the end of the run.
    meta.events = summary.events;
    for (const auto& mark : summary.events) {
        meta.kinds.push_back(mark.kind);
        if (!meta.gameTime && mark.gameTime) meta.gameTime = mark.gameTime;
    }
    if (auto error = write_meta(video, meta)) core::write_log("WARN", fmt::format("vidéo {} : {}", video.string(), *error));
}

}  // namespace

// The sidecar holds a lock on its file while it or its muxer writes it.
bool still_written(const fs::path& video) {
    const int fd = ::open(video.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat st {};
    const bool stat_ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (locked) return true;
    if (!stat_ok) return false;
    const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    const auto now = std::chrono::system_clock::now();
    return changed > now - kStillWriting;
}

bool close_abandoned_game(const fs::path& folder, const std::string& session) {
    return close_abandoned_game(folder, session, WrittenCheck::look);
}

bool close_abandoned_game(const fs::path& folder, const std::string& session, WrittenCheck check) {
    const auto file = folder / (session + std::string(kSummarySuffix));
    if (!plain_file(file)) return true;
    auto summary = read_summary(file);
    if (!summary || !summary->live || summary->session != session) return true;
    // Described now it would be described short, and closed it would say the game ended.
    if (check == WrittenCheck::look && still_written(video_path(folder, session))) return false;
    describe_whole_video(folder, *summary);
    summary->live = false;
    if (auto error = replace_file(file, game_summary_text(*summary)))
        core::write_log("WARN", "bilan de partie : bilan : " + *error);
    else
        core::write_log("INFO", fmt::format("partie {} close (enregistrement interrompu)", session));
    return true;
}

std::vector<std::string> close_abandoned_games(const fs::path& folder, const BusyGames& busy) {
    std::vector<std::string> still_open;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() <= kSummarySuffix.size() || !name.ends_with(kSummarySuffix)) continue;
        const auto session = name.substr(0, name.size() - kSummarySuffix.size());
        if (!library_video_id(session) || busy.busy(session) || !plain_file(it->path())) continue;
        if (!close_abandoned_game(folder, session)) still_open.push_back(session);
    }
    std::sort(still_open.begin(), still_open.end());
    return still_open;
}

void remove_stale_replay_files(const fs::path& folder, std::uint64_t started_ms, const std::set<std::string>& kept) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (!path.filename().string().starts_with(kReplayFilePrefix) || path.extension() != ".mp4") continue;
        if (kept.contains(path.filename().string())) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto changed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(st.st_mtim.tv_sec, 0)) * 1000 +
                                static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
        if (changed_ms < started_ms) ::unlink(path.c_str());
    }
}

}  // namespace halvo::record::library
