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
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/clips/movie_length.hpp"
#include "record/library/clip_finishing.hpp"
#include "record/library/description_files.hpp"
#include "record/library/library.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/replay_files.hpp"
#include "record/library/video_id.hpp"
#include "record/state/library_files.hpp"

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

std::optional<GameSummary> read_summary(const fs::path& file) {
    const auto text = read_plain_file(file, kMaxSummaryBytes);
    if (!text) return std::nullopt;
    return parse_game_summary(*text);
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
    if (auto error = write_movie_length(video, trimmed_path(video)))
        core::write_log("WARN", fmt::format("vidéo {} : {}", video.string(), *error));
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

void say_removed(std::string_view text, std::vector<std::string> names) {
    if (names.empty()) return;
    std::sort(names.begin(), names.end());
    core::write_log("INFO", fmt::format(fmt::runtime(text), names.size(), fmt::join(names, ", ")));
}

// "<recording>_clipNN", as the program numbers clips.
bool clip_of_ours(std::string_view id) {
    const auto at = id.rfind("_clip");
    if (at == std::string_view::npos || !library_video_id(id.substr(0, at))) return false;
    const auto number = id.substr(at + 5);
    return number.size() >= 2 && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The file a description, summary, record or mark write was replacing, when `name` is its
// temporary "<file>.<process>-<n>.tmp" left by another run: a write of this run may be under way.
std::optional<std::string_view> temporary_of(std::string_view name) {
    if (!name.ends_with(".tmp")) return std::nullopt;
    const auto rest = name.substr(0, name.size() - 4);
    const auto dot = rest.rfind('.');
    const auto dash = rest.rfind('-');
    if (dot == std::string_view::npos || dash == std::string_view::npos || dash < dot) return std::nullopt;
    const auto process = rest.substr(dot + 1, dash - dot - 1);
    const auto count = rest.substr(dash + 1);
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(process) || !digits(count) || process == std::to_string(::getpid())) return std::nullopt;
    const auto file = rest.substr(0, dot);
    for (const std::string_view suffix : {kSummarySuffix, kPendingCutsSuffix, std::string_view(".json")}) {
        if (file.ends_with(suffix) && library_video_id(file.substr(0, file.size() - suffix.size()))) return file;
    }
    if (file.ends_with(kDeletedClipSuffix) && clip_of_ours(file.substr(0, file.size() - kDeletedClipSuffix.size())))
        return file;
    return std::nullopt;
}

}  // namespace

// The sidecar holds a lock on its file while it or its muxer writes it.
bool still_written(const fs::path& video) {
    const int fd = open_plain_file(video, O_RDONLY);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat st {};
    const bool stat_ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (locked) return true;
    if (!stat_ok) return false;
    // To the second: a file system that keeps no finer time must not look unchanged for longer.
    const auto changed = changed_ms(st) / 1000 * 1000;
    return changed + std::chrono::milliseconds(kStillWriting).count() > now_ms();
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
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        auto name = path.filename().string();
        if (!replay_file_name(name) || kept.contains(name)) continue;
        const auto changed = changed_ms(path);
        if (plain_file(path) && changed && *changed < started_ms && remove_plain_file(path) == 0)
            removed.push_back(std::move(name));
    }
    say_removed(sweep_text::kReplaysRemoved, std::move(removed));
}

bool stale_working_file(std::string_view name, const std::vector<std::string>& busy_sessions) {
    std::string_view base;
    if (name.ends_with(".part")) {
        base = name.substr(0, name.size() - 5);
        // X.part, or X.N.part where something else stood at X.part.
        const auto dot = base.rfind('.');
        const auto digits = [](std::string_view s) {
            return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!clip_of_ours(base) && dot != std::string_view::npos && digits(base.substr(dot + 1))) base = base.substr(0, dot);
        if (!clip_of_ours(base)) return false;
    } else if (name.ends_with(".fin.mp4")) {
        base = name.substr(0, name.size() - 8);
        if (!library_video_id(base)) return false;
    } else {
        const auto file = temporary_of(name);
        if (!file) return false;
        base = *file;
    }
    for (const auto& session : busy_sessions)
        if (base.starts_with(session) && (base.size() == session.size() || base[session.size()] == '_' || base[session.size()] == '.'))
            return false;
    return true;
}

void remove_stale_working_files(const fs::path& folder, const BusyGames& busy) {
    const auto sessions = busy.sessions();
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        if (stale_working_file(name, sessions) && remove_plain_file(it->path()) == 0) removed.push_back(std::move(name));
    }
    say_removed(sweep_text::kWorkingFilesRemoved, std::move(removed));
}

}  // namespace halvo::record::library
