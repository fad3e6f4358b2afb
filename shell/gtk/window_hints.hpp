#pragma once
// What the GTK backend asks of the window manager and the X server beyond GTK's own calls: a
// window transient for another program's window, and a window cut to a shape. Main thread only.
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/app.hpp"

namespace halvo::shell {

// WM_TRANSIENT_FOR pointing at `owner` (an X window of any program); 0 removes it. GTK's own call
// takes only a window of this program. Does nothing before the window is realised.
void set_foreign_transient_for(GtkWidget* window, std::uint64_t owner);

// The window's bounding shape: the union of `rects` (device pixels, empty ones left out); nullopt:
// the whole window.
void set_bounding_shape(GtkWidget* window, const std::optional<std::vector<Rect>>& rects);
// The same for the part of the window that takes the pointer.
void set_input_shape(GtkWidget* window, const std::optional<std::vector<Rect>>& rects);

}  // namespace halvo::shell
