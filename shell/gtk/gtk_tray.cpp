#include "shell/gtk/gtk_tray.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_icon.hpp"

namespace halvo::shell {

namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// The icon of an XEmbed tray host.
class StatusIconTray : public GtkTray {
public:
    StatusIconTray(const TraySpec& spec, TrayHandlers handlers) : spec_(spec), handlers_(std::move(handlers)) {}

    ~StatusIconTray() override {
        drop_menu();
        if (icon_) {
            g_signal_handlers_disconnect_by_data(icon_, this);
            g_object_unref(icon_);
        }
    }

    bool build(std::string* error) {
        GdkPixbuf* pixbuf = pixbuf_from_icon(spec_.icon);
        icon_ = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf)
                       : gtk_status_icon_new_from_icon_name("application-x-executable");
        if (pixbuf) g_object_unref(pixbuf);
        if (!icon_) {
            if (error) *error = "icône de la zone de notification impossible";
            return false;
        }
        gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
        gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
        set_menu(spec_.menu);
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
        gtk_status_icon_set_visible(icon_, TRUE);
        return true;
    }

    void set_menu(const std::vector<TrayMenuItem>& menu) override {
        GtkWidget* built = gtk_menu_new();
        std::vector<std::pair<std::string, GtkWidget*>> items;
        for (const auto& item : menu) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
            g_object_set_data_full(G_OBJECT(entry), "halvo-item", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(entry, "activate", G_CALLBACK(on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(built), entry);
            items.emplace_back(item.id, entry);
        }
        gtk_widget_show_all(built);
        g_object_ref_sink(built);
        drop_menu();
        menu_ = built;
        items_ = std::move(items);
        spec_.menu = menu;
    }

    std::vector<std::string> menu_texts() const override {
        std::vector<std::string> texts;
        for (const auto& [id, widget] : items_) texts.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
        return texts;
    }

    bool activate_item(std::string_view item_id) override {
        bool found = false;
        for (const auto& [id, widget] : items_) {
            if (id != item_id) continue;
            found = true;
            gtk_menu_item_activate(GTK_MENU_ITEM(widget));
        }
        return found;
    }

    void press(unsigned button) override {
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* e = gdk_event_new(type);
            e->button.button = button;
            e->button.time = GDK_CURRENT_TIME;
            gboolean handled = FALSE;
            g_signal_emit_by_name(icon_, type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event",
                                  &e->button, &handled);
            gdk_event_free(e);
        }
    }

private:
    void drop_menu() {
        if (!menu_) return;
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        menu_ = nullptr;
        items_.clear();
    }

    void clicked(TrayClick click) {
        if (handlers_.clicked) handlers_.clicked(click);
    }

    void popup(GdkEventButton* e) {
        if (menu_) {
            gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_, e->button, e->time);
        }
    }

    static void on_item(GtkMenuItem* item, gpointer self) {
        auto* tray = static_cast<StatusIconTray*>(self);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "halvo-item"));
        if (id && tray->handlers_.item) tray->handlers_.item(id);
    }

    static gboolean on_button(GtkStatusIcon*, GdkEventButton* e, gpointer self) {
        auto* tray = static_cast<StatusIconTray*>(self);
        const bool release = e->type == GDK_BUTTON_RELEASE;
        if (e->type == GDK_2BUTTON_PRESS) {
            tray->clicked(TrayClick::Double);
            return FALSE;
        }
        if (e->button == 1) {
            tray->clicked(release ? TrayClick::LeftUp : TrayClick::LeftDown);
            if (release && tray->spec_.menu_on_left_click) tray->popup(e);
        } else if (e->button == 2) {
            if (!release) tray->clicked(TrayClick::Middle);
        } else if (e->button == 3 && release) {
            tray->clicked(TrayClick::Right);
            tray->popup(e);
        }
        return TRUE;
    }

    TraySpec spec_;
    TrayHandlers handlers_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::vector<std::pair<std::string, GtkWidget*>> items_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

std::unique_ptr<GtkTray> GtkTray::create(const TraySpec& spec, TrayHandlers handlers, std::string* error) {
    auto tray = std::make_unique<StatusIconTray>(spec, std::move(handlers));
    if (!tray->build(error)) return nullptr;
    return tray;
}

}  // namespace halvo::shell
