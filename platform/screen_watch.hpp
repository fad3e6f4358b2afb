#pragma once
// The screen's monitors and whether a compositing manager runs, followed from the server's reports
// of their changes, for a thread that looks at them again and again: it asks the server again only
// after a change was reported, and between two changes its looks cost no round trip.
#include <memory>
#include <optional>
#include <vector>

#include "platform/monitors.hpp"

namespace halvo::platform {

// A connection of its own; use one from one thread at a time.
class ScreenWatch {
public:
    virtual ~ScreenWatch() = default;
    // What list_monitors() answers, asked again only after the server reported a change of the
    // screen, its outputs or its monitors. nullopt once the display is gone.
    virtual std::optional<std::vector<MonitorInfo>> monitors() = 0;
    // What compositor_running() answers, asked again only after the server reported a change of
    // the compositing manager's selection. False once the display is gone.
    virtual bool compositor_running() = 0;
    // The display is gone: the answers above say so for good, and the caller may let the watch go.
    virtual bool lost() const = 0;
};

// nullptr without a display, or where the server does not report those changes (no RandR or
// XFixes extension): the caller then asks at each look (list_monitors, compositor_running).
std::unique_ptr<ScreenWatch> watch_screen();

}  // namespace halvo::platform
