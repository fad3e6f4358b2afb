#pragma once
// A transparent web view's picture made anew where a change of its page would be laid over an
// earlier drawing. WebKitGTK, painting without layers, keeps one picture of the page and lays each
// change over it: what a part turned see-through showed before stays under it, so a half
// see-through widget that takes the place of another part (the game's widgets replacing the
// loading sheet, a widget grown) shows the earlier part mixed under its own. The engine draws a
// whole new picture only for another size: the view is given one pixel less and its own size back,
// and its window keeps showing what it showed until the new picture at the view's own size has
// come. Main thread only.
#include <gtk/gtk.h>

#include <vector>

#include "shell/app.hpp"

namespace halvo::shell {

// Whether one of the rectangles of `after` not among `before` reaches `drawn` (where the picture
// may hold an earlier drawing).
bool comes_over_earlier_drawing(const std::vector<Rect>& before, const std::vector<Rect>& after,
                                const cairo_region_t* drawn);

// Follows the rectangles the view's page draws in (device pixels of its window), making the picture
// anew when one comes over an earlier drawing. `renewed` is called with the view once its window
// shows again, after a new picture.
void follow_drawn_rects(GtkWidget* view, const std::vector<Rect>& rects, void (*renewed)(GtkWidget* view));

// While true the view's window shows what it showed before the change: a part of it shown now
// would show the picture being replaced.
bool renewing_picture(GtkWidget* view);

// Held (counted), the window keeps showing what it shows; what was asked meanwhile is drawn at the
// last release, or at once when a hold has lasted too long.
void hold_drawing(GtkWidget* window, bool on);

}  // namespace halvo::shell
