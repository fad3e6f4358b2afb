#pragma once
// The screen's monitors, in physical pixels, in the order the system lists them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvo::platform {

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool contains(std::int64_t px, std::int64_t py) const {
        return x <= px && px < std::int64_t(x) + width && y <= py && py < std::int64_t(y) + height;
    }
    bool operator==(const ScreenRect&) const = default;
};

struct MonitorInfo {
    std::string name;  // output name; stands for the display device name
    ScreenRect area;
    bool primary = false;
    bool operator==(const MonitorInfo&) const = default;
};

// nullopt when the list cannot be obtained (no display). Uses the calling thread's connection.
std::optional<std::vector<MonitorInfo>> list_monitors();

}  // namespace halvo::platform
