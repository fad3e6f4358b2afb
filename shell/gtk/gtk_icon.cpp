/*
 * Checks an icon's raw pixels and wraps a copy of them in a pixbuf that the caller must release.
 */
#include "shell/gtk/gtk_icon.hpp"

namespace halvo::shell {

GdkPixbuf* pixbuf_from_icon(const Icon& icon) {
    // A 2 by 3 icon must hold exactly 24 bytes.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return nullptr;
    }
    // Copies the pixels, so the pixbuf does not depend on the icon's lifetime.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

}  // namespace halvo::shell
