#pragma once
// Whether the game's scoreboard is open: Tab held (hold mode) or toggled by presses (toggle mode),
// in toggle mode re-aligned from the screen by looking for the scoreboard's golden top border.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "overlay/hud_settings.hpp"
#include "overlay/overlay_control.hpp"
#include "platform/keyboard.hpp"
#include "platform/screen_grab.hpp"

namespace halvo::overlay {

// The thin band across the scoreboard's top border, in the game's client area. Designed at
// 1920 x 1080 and scaled with the height and the HUD scale.
struct ScoreboardBand {
    std::int32_t top = 0;
    std::int32_t rows = 0;
    std::int32_t xa = 0;  // band's left edge
    std::int32_t xb = 0;  // tested columns: [xa, xb) and [xc, xd)
    std::int32_t xc = 0;
    std::int32_t xd = 0;  // band's right edge (exclusive)
    bool fits = false;
    bool operator==(const ScoreboardBand&) const = default;
};

ScoreboardBand scoreboard_band(std::int32_t width, std::int32_t height, double hud_scale);

// Bytes in the order blue, green, red (the fourth is ignored).
bool is_golden(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
// Some row of the grabbed band (xd - xa wide, `rows` high) holds at least 80 % golden pixels
// among its tested columns.
bool band_has_golden_row(const platform::BgraImage& image, const ScoreboardBand& band);

// What the watcher reaches outside its own state for a screen check.
class ScoreboardScreen {
public:
    virtual ~ScoreboardScreen() = default;
    // The HUD scale from the game's settings (0.3 when it gives none).
    virtual double hud_scale() = 0;
    // The game window's own pixels in this area of its client area.
    virtual std::optional<platform::BgraImage> grab(std::uint64_t window, const platform::ScreenRect& area) = 0;
};

struct ScoreboardInputs {
    std::chrono::steady_clock::time_point now;
    std::optional<platform::KeyStates> keys;
    std::uint64_t foreground = 0;
};

// No screen check due: the watcher waits for a key, a new foreground window or a flag's change,
// each of which wakes it, however long that takes.
inline constexpr std::chrono::milliseconds kUntilWoken = std::chrono::milliseconds::max();

struct ScoreboardOutput {
    std::optional<bool> emit;  // send `overlay-tab` with this value
    std::vector<std::string> info_logs;
    // The longest the watcher may wait for a key, a change of the foreground window or of a flag
    // before the next pass: until the next screen check is due, else kUntilWoken.
    std::chrono::milliseconds sleep{kUntilWoken};
    // No live game is shown: nothing to watch until the control thread shows one.
    bool until_game_shown = false;
};

inline constexpr std::string_view kRealignLog = "tableau des scores recalé d'après l'écran : ";

class ScoreboardStep {
public:
    // `in_captures`: the overlays show in screen captures, so the screen check would see our
    // own widgets and is never run.
    ScoreboardStep(std::uint64_t overlay_handle, std::uint64_t sheet_handle, bool in_captures,
                   std::chrono::steady_clock::time_point start)
        : overlay_(overlay_handle), sheet_(sheet_handle), in_captures_(in_captures), press_(start), check_(start) {}

    void set_handles(std::uint64_t overlay_handle, std::uint64_t sheet_handle) {
        overlay_ = overlay_handle;
        sheet_ = sheet_handle;
    }

    ScoreboardOutput pass(OverlayControl& control, const ScoreboardInputs& inputs, ScoreboardScreen& screen);

private:
    void screen_check(OverlayControl& control, std::uint64_t game, std::chrono::steady_clock::time_point now,
                      ScoreboardScreen& screen, ScoreboardOutput& out);

    std::uint64_t overlay_;
    std::uint64_t sheet_;
    bool in_captures_;
    std::chrono::steady_clock::time_point press_;
    std::chrono::steady_clock::time_point check_;
    double hud_scale_ = kDefaultHudScale;
    bool hud_loaded_ = false;
    bool previous_down_ = false;
    bool last_emitted_ = false;
};

}  // namespace halvo::overlay
