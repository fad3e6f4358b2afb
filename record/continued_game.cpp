#include "record/continued_game.hpp"

#include <cmath>
#include <limits>

namespace halvo::record {

using namespace state;

namespace {

// Clip numbers the put-away of an ended recording may still give: one per window it has not
// numbered yet (a replay buffer's windows open, waiting or asked), or with a whole file whose clips
// are planned at the end, one per mark of its own.
std::uint32_t numbers_still_due(const ActiveRecording& ended) {
    std::size_t due = 0;
    if (grows_live_windows(ended)) {
        due = ended.windows.size() + ended.unsaved_windows.size();
        for (const auto& save : ended.saves_in_flight) due += save.windows.size();
        for (const auto& save : ended.given_up) due += save.windows.size();
    } else {
        for (const auto& recorded : ended.marks) due += recorded.t >= 0 ? 1 : 0;
    }
    return static_cast<std::uint32_t>(due);
}

}  // namespace

std::optional<ContinuedGame> continued_game(const ActiveRecording& ended, bool manual) {
    if (ended.engine != EngineKind::sidecar || ended.engine_restarts > kSidecarRestarts) return std::nullopt;
    ContinuedGame game;
    game.id = ended.id;
    game.started_at = ended.started_at;
    game.mode = ended.mode;
    game.champion = ended.champion;
    game.kda = ended.kda;
    game.max_game_time = ended.max_game_time;
    game.seen_events = ended.seen_events;
    const auto offset = ended.first_game_time_offset ? ended.first_game_time_offset : ended.game_time_offset;
    for (auto recorded : ended.marks) {
        if (!recorded.mark.gameTime && offset && std::isfinite(recorded.t)) recorded.mark.gameTime = recorded.t + *offset;
        recorded.t = -std::numeric_limits<double>::infinity();
        game.marks.push_back(recorded);
    }
    game.clip_numbers = ended.clips_before + ended.clips_saved - std::min(ended.clips_replaced, ended.clips_saved) +
                        numbers_still_due(ended);
    game.restarts = ended.engine_restarts + 1;
    game.manual = manual;
    game.keep_full = ended.keep_full;
    return game;
}

bool restart_uses_builtin(const ContinuedGame& game) { return game.restarts > kSidecarRestarts; }

void take_over_game(ActiveRecording& started, ContinuedGame game) {
    started.id = std::move(game.id);
    started.started_at = game.started_at;
    started.mode = std::move(game.mode);
    started.champion = std::move(game.champion);
    started.kda = game.kda;
    started.max_game_time = game.max_game_time;
    started.marks = std::move(game.marks);
    started.seen_events = std::move(game.seen_events);
    started.clips_before = game.clip_numbers;
    started.engine_restarts = game.restarts;
    started.summary_dirty = true;
}

}  // namespace halvo::record
