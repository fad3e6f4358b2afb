/*
 * Computes window facts from values the caller has already read: a client area grown by its frame,
 * a program's name cut from its command line, the monitor that best fits a rectangle. The
 * functions share no state and don't call each other, so they can be called in any order. Unusable
 * input gives a plain answer, such as the unchanged client area, an empty name or nullopt.
 */
#include "platform/window_details.hpp"

#include <algorithm>
#include <limits>

namespace halvo::platform {

ScreenRect with_frame(const ScreenRect& client, const std::optional<std::vector<long>>& extents) {
    if (!extents || extents->size() < 4) return client;
    const auto& e = *extents;
    // One value outside 0 to 10,000 discards all four extents; the bound also keeps the casts
    // below in range. Client (100, 100) 800x600 with extents 1, 1, 30, 1 gives (99, 70) 802x631.
    if (std::any_of(e.begin(), e.begin() + 4, [](long v) { return v < 0 || v > 10'000; })) return client;
    return ScreenRect{client.x - static_cast<std::int32_t>(e[0]), client.y - static_cast<std::int32_t>(e[2]),
                      client.width + static_cast<std::int32_t>(e[0] + e[1]),
                      client.height + static_cast<std::int32_t>(e[2] + e[3])};
}

std::string executable_from_cmdline(std::string_view cmdline) {
    const auto first = cmdline.substr(0, cmdline.find('\0'));
    const auto slash = first.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? first : first.substr(slash + 1));
}

std::optional<MonitorInfo> nearest_monitor(const std::vector<MonitorInfo>& monitors, const ScreenRect& rect) {
    const MonitorInfo* best = nullptr;
    std::int64_t best_area = 0;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (const auto& m : monitors) {
        const std::int64_t l = std::max<std::int64_t>(rect.x, m.area.x);
        const std::int64_t t = std::max<std::int64_t>(rect.y, m.area.y);
        const std::int64_t r = std::min<std::int64_t>(std::int64_t(rect.x) + rect.width, std::int64_t(m.area.x) + m.area.width);
        const std::int64_t b = std::min<std::int64_t>(std::int64_t(rect.y) + rect.height, std::int64_t(m.area.y) + m.area.height);
        const std::int64_t area = (r > l && b > t) ? (r - l) * (b - t) : 0;
        // Gap between the two rectangles along each axis (0 when they overlap on it).
        const std::int64_t dx = std::max<std::int64_t>(0, l - r);
        const std::int64_t dy = std::max<std::int64_t>(0, t - b);
        const std::int64_t distance = dx * dx + dy * dy;
        // Distance counts only until some monitor overlaps rect; from then on only a strictly
        // larger area wins. On a tie the earlier monitor stays.
        if (area > best_area || (best_area == 0 && area == 0 && distance < best_distance)) {
            best = &m;
            best_area = area;
            best_distance = distance;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace halvo::platform
