#include "platform/game_window.hpp"

namespace halvo::platform {

std::optional<GameWindow> probe_game_window(DesktopWindows& desk, std::uint64_t overlay, std::uint64_t sheet) {
    // The game's spec first (under Wine its executable names the window), then its title alone.
    desk.take_changes();
    const common::WindowSelector spec = common::game_window_selector();
    std::uint64_t game = desk.find_window([&](const common::WindowNames& w) { return common::window_matches(spec, w); });
    if (!game) game = desk.find_window([](const common::WindowNames& w) { return w.title == kGameWindowTitle; });
    if (!game) return std::nullopt;

    GameWindow zero;
    zero.window = game;
    if (desk.is_minimised(game)) return zero;
    const auto client = desk.client_rect(game);
    if (!client || client->width < kGameMinWidth || client->height < kGameMinHeight) return zero;

    // A window that was not given (0) must match nothing, not a missing foreground window.
    auto ours = [&](std::uint64_t w) { return w != 0 && (w == game || w == overlay || w == sheet); };
    const bool foreground = ours(desk.foreground_window());

    const std::uint64_t roots[] = {desk.top_level_of(game), overlay ? desk.top_level_of(overlay) : 0,
                                   sheet ? desk.top_level_of(sheet) : 0};
    auto our_root = [&](std::uint64_t w) {
        if (w == 0) return false;
        for (auto r : roots) {
            if (r != 0 && r == w) return true;
        }
        return false;
    };
    static constexpr int kSamples[5][2] = {{2, 2}, {1, 1}, {3, 1}, {1, 3}, {3, 3}};
    int hits = 0;
    for (const auto& k : kSamples) {
        const auto px = static_cast<std::int32_t>(client->x + (std::int64_t(client->width) * k[0]) / 4);
        const auto py = static_cast<std::int32_t>(client->y + (std::int64_t(client->height) * k[1]) / 4);
        if (our_root(desk.top_level_at(px, py))) ++hits;
    }

    GameWindow out;
    out.x = client->x;
    out.y = client->y;
    out.width = client->width;
    out.height = client->height;
    out.window = game;
    out.on_screen = foreground || hits >= 3;
    out.visible = desk.is_visible(game);
    return out;
}

std::optional<GameWindow> probe_game_window(std::uint64_t overlay, std::uint64_t sheet) {
    auto* desk = thread_desktop_windows();
    if (!desk) return std::nullopt;
    return probe_game_window(*desk, overlay, sheet);
}

std::optional<GameWindow> look_for_game_window(std::uint64_t overlay, std::uint64_t sheet) {
    auto* desk = thread_desktop_windows();
    if (!desk) return std::nullopt;
    // What the last look found, with which queries (a new connection brings new ones) and for which
    // of our windows. With no change reported since, the probe would answer the same from what the
    // queries keep: the look asks the server nothing, not even the round trip that brings changes in
    // (a change it would bring counts at the next look, as one that comes just after it does).
    struct Last {
        const DesktopWindows* desk = nullptr;
        std::uint64_t overlay = 0;
        std::uint64_t sheet = 0;
        std::optional<GameWindow> game;
    };
    thread_local Last last;
    if (last.desk == desk && last.overlay == overlay && last.sheet == sheet && desk->unchanged()) return last.game;
    auto game = probe_game_window(*desk, overlay, sheet);
    last = {desk, overlay, sheet, game};
    return game;
}

}  // namespace halvo::platform
