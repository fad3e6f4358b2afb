#pragma once
// The end of the display server (the user logs out): Xlib would end the process at the first
// request that fails, in the middle of whatever a thread was writing.
#include <functional>

namespace halvo::platform {

// From now on, when the toolkit's connection to the display breaks, `finish` runs once on the
// thread that saw it (the toolkit's, which cannot go on), then the process ends with code 1.
// Meanwhile the connections this program opened for its own threads only fail their requests,
// so those threads go on and can end their work in order. Installed once, after the toolkit
// opened its display; later calls are ignored.
void on_display_lost(std::function<void()> finish);

}  // namespace halvo::platform
