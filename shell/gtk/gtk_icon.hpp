#pragma once
// The program's icons (raw RGBA) as GDK pixbufs.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/app.hpp"

namespace halvo::shell {

// A new reference, or nullptr when the pixel buffer does not match the icon's size.
GdkPixbuf* pixbuf_from_icon(const Icon& icon);

}  // namespace halvo::shell
