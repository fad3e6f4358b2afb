/*
 * Works out on each pass whether the scoreboard counts as open. pass reads the flags shared
 * through OverlayControl and the Tab key, and in toggle mode lets screen_check correct
 * control.tab_open from the picture: scoreboard_band computes where the border should lie and
 * band_has_golden_row tests the grabbed strip. A changed result goes to control.tab_state and
 * out.emit. Press and check times stay in the step's own fields, which have no lock.
 */
#include "overlay/scoreboard.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvo::overlay {

using namespace std::chrono_literals;

namespace {

constexpr auto kCheckEvery = 80ms;
// A screen check right after a press would still see the old picture.
constexpr auto kPressSettle = 250ms;

// Saturating conversion; NaN gives 0.
std::int32_t saturate(double v) {
    // Casting a double outside the int32 range is undefined behaviour, so NaN and both bounds are
    // handled before the cast.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

}  // namespace

// Example at 1920 x 1080 with scale 0.3: k = 1, f = 0.72 / 0.72 = 1, cx = 958 and b = 8, so top =
// floor(228.5) = 228, rows = 17, and xa to xd are 510, 850, 1070 and 1410.
ScoreboardBand scoreboard_band(std::int32_t width, std::int32_t height, double hud_scale) {
    const double w = width, h = height;
    const double k = h / 1080.0;
    const double s = std::clamp(hud_scale, 0.0, 1.0);
    const double f = (0.4 * s + 0.6) / 0.72;
    const double cx = w * 0.5 - 2 * k;
    const double b = std::ceil(8 * k);
    ScoreboardBand band;
    band.top = saturate(std::floor((446 - 209.5 * f) * k - b));
    band.rows = saturate(2 * b + 1);
    band.xa = saturate(std::round(cx - 448 * f * k));
    band.xb = saturate(std::round(cx - 108 * f * k));
    band.xc = saturate(std::round(cx + 112 * f * k));
    band.xd = saturate(std::round(cx + 452 * f * k));
    // Sums and differences are taken in 64 bits because saturated edges could overflow 32.
    band.fits = band.xd <= width && band.top >= 0 && band.xa >= 0 && std::int64_t(band.xd) - band.xa > 0 &&
                std::int64_t(band.top) + band.rows <= height;
    return band;
}

bool is_golden(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    // Example: blue 40, green 60, red 100 passes, as 100 > 70 and 60 > 55. Grey fails at any
    // brightness, its channels being equal.
    return red >= 91 && int(red) > int(blue) + 30 && int(green) > int(blue) + 15;
}

bool band_has_golden_row(const platform::BgraImage& image, const ScoreboardBand& band) {
    const std::int64_t width = std::int64_t(band.xd) - band.xa;
    // The loops below index the pixels without bounds checks, so an image of any other size is
    // refused.
    if (width <= 0 || image.width != width || image.height != band.rows ||
        image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return false;
    const std::int64_t left_end = std::clamp<std::int64_t>(std::int64_t(band.xb) - band.xa, 0, width);
    const std::int64_t right_start = std::clamp<std::int64_t>(std::int64_t(band.xc) - band.xa, 0, width);
    // With the columns 510, 850, 1070 and 1410, left_end is 340, right_start 560 and width 900:
    // 680 columns are tested and a row needs 544 golden ones.
    const std::int64_t tested = left_end + (width - right_start);
    if (tested <= 0) return false;
    for (std::int32_t row = 0; row < image.height; ++row) {
        const std::uint8_t* p = image.pixels.data() + std::size_t(row) * image.width * 4;
        std::int64_t golden = 0;
        auto count = [&](std::int64_t from, std::int64_t to) {
            for (std::int64_t c = from; c < to; ++c) {
                if (is_golden(p[c * 4], p[c * 4 + 1], p[c * 4 + 2])) ++golden;
            }
        };
        count(0, left_end);
        count(right_start, width);
        // At least 0.8 of the tested columns, in exact integer arithmetic.
        if (golden * 5 >= tested * 4) return true;
    }
    return false;
}

void ScoreboardStep::screen_check(OverlayControl& control, std::uint64_t game,
                                  std::chrono::steady_clock::time_point now, ScoreboardScreen& screen,
                                  ScoreboardOutput& out) {
    if (control.no_screen_check.load() || now - check_ < kCheckEvery) return;
    // Set before the early returns below, so a check that gets no image also waits 80 ms for the
    // next.
    check_ = now;
    if (!hud_loaded_) hud_scale_ = screen.hud_scale();
    GameRect rect;
    {
        // Copied so that the grab runs without holding the mutex.
        std::lock_guard lock(control.game_rect_mutex);
        rect = control.game_rect;
    }
    hud_loaded_ = true;
    if (!rect.valid) return;
    const ScoreboardBand band = scoreboard_band(rect.width, rect.height, hud_scale_);
    if (!band.fits) return;
    const auto image = screen.grab(game, {band.xa, band.top, band.xd - band.xa, band.rows});
    if (!image) return;
    const bool found = band_has_golden_row(*image, band);
    if (found) control.scoreboard_seen = true;
    const bool open = control.tab_open.load();
    // A miss closes the scoreboard only once the check has proven itself in this game.
    const bool state = found || (open && !control.scoreboard_seen.load());
    // Within 250 ms of a press a find still sets scoreboard_seen; only the correction of tab_open
    // waits.
    if (now - press_ < kPressSettle) return;
    if (state != open) {
        control.tab_open = state;
        out.info_logs.push_back(std::string(kRealignLog) + (state ? "true" : "false"));
    }
}

ScoreboardOutput ScoreboardStep::pass(OverlayControl& control, const ScoreboardInputs& inputs,
                                      ScoreboardScreen& screen) {
    ScoreboardOutput out;
    const std::uint64_t game = control.game_window.load();
    bool value = false;
    if (game == 0 || !control.in_game.load()) {
        // What was learned belongs to one game and is forgotten here. value stays false, so a
        // scoreboard last emitted as open is emitted as closed below.
        control.scoreboard_seen = false;
        hud_loaded_ = false;
        hud_scale_ = kDefaultHudScale;
        previous_down_ = false;
        out.until_game_shown = true;
    } else {
        const platform::KeyStates keys = inputs.keys.value_or(platform::KeyStates{});
        const bool down = keys.down(platform::kVkTab);
        const std::uint64_t fg = inputs.foreground;
        const bool foreign = fg == 0 || !(fg == game || (overlay_ && fg == overlay_) || (sheet_ && fg == sheet_));
        const bool modifier =
            keys.down(platform::kVkControl) || keys.down(platform::kVkShift) || keys.down(platform::kVkMenu);
        const bool toggles = control.tab_toggles.load();
        const bool playing = control.playing.load();
        // Tab combined with a modifier, or pressed in another window, flips nothing. Toggle mode
        // goes on reporting tab_open, hold mode reports false.
        if (modifier || foreign) {
            if (toggles) {
                if (!foreign && !in_captures_ && playing) screen_check(control, game, inputs.now, screen, out);
                value = control.tab_open.load();
            }
        } else {
            // Only the change from up to down flips, so a Tab held over several passes counts
            // once.
            if (playing && down && !previous_down_) {
                flip_flag(control.tab_open);
                press_ = inputs.now;
            }
            if (toggles) {
                if (playing && !in_captures_) screen_check(control, game, inputs.now, screen, out);
                value = control.tab_open.load();
            } else {
                value = down;
            }
        }
        // Updated in the modifier case too: a Tab still down after Alt is released is not a new
        // press.
        previous_down_ = down;
        // The screen check keeps its own pace; without it only a key or a new window matters.
        if (toggles && playing && !foreign && !in_captures_ && !control.no_screen_check.load()) {
            // Rounded up so the wait does not end just before the check is due: 30.2 ms after the
            // last one, 49.8 becomes 50. An overdue check gives 0.
            const auto due = std::chrono::ceil<std::chrono::milliseconds>(check_ + kCheckEvery - inputs.now);
            out.sleep = std::clamp<std::chrono::milliseconds>(due, 0ms, kUntilWoken);
        }
    }
    if (value != last_emitted_) {
        control.tab_state = value;
        out.emit = value;
        last_emitted_ = value;
    }
    return out;
}

}  // namespace halvo::overlay
