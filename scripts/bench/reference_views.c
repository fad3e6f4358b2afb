// The smallest WebKitGTK 4.1 program with the desktop program's windows, for scripts/bench-desktop:
// a shown main window whose page has something to paint and, with "3", the two hidden windows
// (the overlay, transparent and undecorated, and the players sheet) with blank pages. Every view
// is made the ordinary way, so each gets a web process of its own.
// Usage: reference_views 1|3
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static const char* kMainPage =
    "<!doctype html><html><body style='margin:0;background:#10141c;color:#e0e6f0;font:24px sans-serif'>"
    "<h1 style='margin:40px'>HALVO</h1><p style='margin:40px'>référence</p></body></html>";
static const char* kBlankPage = "<!doctype html><html><body></body></html>";

static GtkWidget* window_with_view(const char* title, int width, int height, const char* page, gboolean transparent) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = webkit_web_view_new();
    if (transparent) {
        GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
        if (rgba) gtk_widget_set_visual(window, rgba);
        gtk_widget_set_app_paintable(window, TRUE);
        const GdkRGBA clear = {0, 0, 0, 0};
        webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    return window;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const int views = argc > 1 ? atoi(argv[1]) : 3;
    GtkWidget* main_window = window_with_view("HALVO", 1320, 840, kMainPage, FALSE);
    g_signal_connect(main_window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    if (views >= 3) {
        GtkWidget* overlay = window_with_view("HALVO overlay", 960, 540, kBlankPage, TRUE);
        gtk_window_set_decorated(GTK_WINDOW(overlay), FALSE);
        gtk_widget_realize(overlay);
        GtkWidget* sheet = window_with_view("HALVO fiche", 1560, 800, kBlankPage, FALSE);
        gtk_window_set_decorated(GTK_WINDOW(sheet), FALSE);
        gtk_widget_realize(sheet);
    }
    gtk_widget_show_all(main_window);
    gtk_main();
    return 0;
}
