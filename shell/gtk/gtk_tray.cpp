/*
 * Offers one tray icon by two routes, a StatusNotifierItem on the session bus and an XEmbed status
 * icon, with the same GTK menu behind both. build() makes the status icon and the menu, then
 * watches for the desktop's watcher; when that appears, the item is exported and registered once
 * its bus name is owned, while a separate question finds out whether a host is there. The XEmbed
 * icon is hidden only while both answers are positive and returns when the watcher vanishes.
 * Clicks from either route end in the same handlers, and numbered requests let late answers be
 * recognised and dropped.
 */
#include "shell/gtk/gtk_tray.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <fmt/format.h>

#include "shell/gtk/gtk_icon.hpp"

namespace halvo::shell {

namespace {

// Most desktops today show StatusNotifierItem icons: the item is an object on the session bus that
// registers with the desktop's watcher, with its menu exported beside it (dbusmenu). Older panels
// embed an X window instead (XEmbed, GtkStatusIcon).
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
// Used both to export the menu and in the item's Menu property; the two must agree or the host
// finds no menu.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kFallbackIconName = "application-x-executable";

// GDBus checks incoming calls against this description, so on_method_call() and on_get_property()
// see only names declared here. A property added here needs a branch in on_get_property() that
// returns the declared type.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Whether an XEmbed tray host owns the system tray selection of the default screen.
bool xembed_host_present() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // For screen 0 the selection is _NET_SYSTEM_TRAY_S0; a tray host is present exactly when some
    // client owns it.
    const std::string selection = fmt::format("_NET_SYSTEM_TRAY_S{}", DefaultScreen(x));
    return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

class DesktopTray : public GtkTray {
public:
    DesktopTray(const TraySpec& spec, TrayHandlers handlers) : spec_(spec), handlers_(std::move(handlers)) {}

    // The watch and the subscription go first, as their callbacks use this object. The connection
    // is released last because unsubscribing and unregistering the item still need it.
    ~DesktopTray() override {
        if (watch_id_) g_bus_unwatch_name(watch_id_);
        if (host_signal_) g_dbus_connection_signal_unsubscribe(bus_, host_signal_);
        unexport_item();
        if (server_) g_object_unref(server_);
        drop_menu();
        if (icon_) {
            // Another holder could keep the icon alive after our reference is gone, so its signals
            // are cut from this object first.
            g_signal_handlers_disconnect_by_data(icon_, this);
            g_object_unref(icon_);
        }
        if (bus_) g_object_unref(bus_);
    }

    bool build(std::string* error) {
        GdkPixbuf* pixbuf = pixbuf_from_icon(spec_.icon);
        // Pixels that do not match the icon's size give no pixbuf; a themed icon then takes their
        // place, so the tray can still be used.
        icon_ = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new_from_icon_name(kFallbackIconName);
        // The status icon holds its own reference to the pixbuf.
        if (pixbuf) g_object_unref(pixbuf);
        if (!icon_) {
            if (error) *error = "icône de la zone de notification impossible";
            return false;
        }
        gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
        gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
        // Both signals share one handler, which tells them apart by the event's type.
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
        gtk_status_icon_set_visible(icon_, TRUE);

        // Without a session bus only an XEmbed host can show the icon.
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // Created before set_menu(), which exports the menu only when a server exists. Without a
        // bus the tray still works by XEmbed, and build() still succeeds.
        if (bus_) server_ = dbusmenu_server_new(kMenuPath);
        set_menu(spec_.menu);
        if (bus_) {
            // A watcher shows nothing by itself: the icon appears once a host (a panel) has
            // registered with it, which may happen after us.
            host_signal_ = g_dbus_connection_signal_subscribe(bus_, kWatcherName, kWatcherName, nullptr, kWatcherPath,
                                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal,
                                                              this, nullptr);
            // GDBus calls one of the two callbacks for the present state too, so a watcher that
            // was already running is found as well as one that starts later.
            watch_id_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                       on_watcher_appeared, on_watcher_vanished, this, nullptr);
        }
        return true;
    }

    // Replaces the whole menu: the new one is built and exported before the old one is dropped, so
    // the server is not left with a root made from destroyed widgets.
    void set_menu(const std::vector<TrayMenuItem>& menu) override {
        GtkWidget* built = gtk_menu_new();
        std::vector<std::pair<std::string, GtkWidget*>> items;
        for (const auto& item : menu) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
            // The item carries its own copy of the id, freed with it, so on_item() can answer
            // without searching items_.
            g_object_set_data_full(G_OBJECT(entry), "halvo-item", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(entry, "activate", G_CALLBACK(on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(built), entry);
            items.emplace_back(item.id, entry);
        }
        gtk_widget_show_all(built);
        // Takes the reference that drop_menu() later gives back.
        g_object_ref_sink(built);
        // The exported menu is a copy of this one whose items activate these.
        if (server_) {
            DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(built);
            dbusmenu_server_set_root(server_, root);
            // The server holds its own reference to the root.
            g_object_unref(root);
        }
        // drop_menu() also empties items_, so the new menu and items are stored only after it.
        drop_menu();
        menu_ = built;
        items_ = std::move(items);
        // When called from build() the argument is this very vector, and assigning it to itself
        // changes nothing.
        spec_.menu = menu;
    }

    // Either route is enough. An XEmbed host counts as soon as it exists, even if the panel has
    // not embedded the icon yet.
    bool shown() const override {
        return shown_by_watcher() || (icon_ && (gtk_status_icon_is_embedded(icon_) || xembed_host_present()));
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

    // Sends both events through on_button(), as a panel would: press(1) reports LeftDown then
    // LeftUp, press(2) reports Middle on the press, and press(3) reports Right on the release and
    // opens the menu.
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
    // Destroying takes the menu apart and the unref gives back the reference from set_menu(). The
    // widget pointers in items_ die with the menu, so they are cleared here too.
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
            // The positioning function expects the status icon as its data, which is why icon_ is
            // passed along.
            gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_, e->button, e->time);
        }
    }

    // ---- StatusNotifierItem ----

    // The item's own bus name, unique to this process and this icon.
    std::string item_bus_name() const {
        static std::atomic<int> counter{0};
        // Made at first use and then kept, so a returning watcher is given the same name. The
        // counter is shared by the trays of the process: with process id 4242 the first is
        // org.kde.StatusNotifierItem-4242-1 and the second ends in -2.
        if (item_name_.empty()) item_name_ = fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), ++counter);
        return item_name_;
    }

    bool export_item() {
        // A watcher that comes back finds the object still exported; the caller then only has to
        // register again.
        if (object_id_) return true;
        GError* error = nullptr;
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kItemXml, &error);
        if (!info) {
            if (error) g_error_free(error);
            return false;
        }
        // No setter is given because the properties are declared read-only.
        static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
        object_id_ = g_dbus_connection_register_object(bus_, kItemPath, info->interfaces[0], &vtable, this, nullptr,
                                                       nullptr);
        // The registration keeps its own reference to the interface description.
        g_dbus_node_info_unref(info);
        if (!object_id_) return false;
        // The watcher reads the item as soon as it is told of it: register once the name is ours.
        name_id_ = g_bus_own_name_on_connection(bus_, item_bus_name().c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                on_name_acquired, nullptr, this, nullptr);
        return true;
    }

    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
        auto* tray = static_cast<DesktopTray*>(self);
        // The name and the watcher can arrive in either order. Whichever comes second triggers the
        // registration: here if the watcher is already present, otherwise from
        // on_watcher_appeared().
        tray->name_owned_ = true;
        if (tray->watcher_present_) tray->register_with_watcher();
    }

    // Resetting the ids makes a second call harmless and would let export_item() start afresh.
    void unexport_item() {
        if (name_id_) g_bus_unown_name(name_id_);
        if (object_id_ && bus_) g_dbus_connection_unregister_object(bus_, object_id_);
        name_id_ = 0;
        object_id_ = 0;
        name_owned_ = false;
    }

    void register_with_watcher() {
        if (!name_owned_) return;
        // Gives this request its own number. If request 1 is unanswered when the watcher restarts,
        // vanishing moves the counter to 2 and the new request is 3, so the answer to 1 no longer
        // matches.
        ++registration_;
        auto* token = new CallToken(this, registration_);
        // Only the bus name is sent; a watcher given just a name looks for the item at the
        // standard path, which is kItemPath.
        g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", item_bus_name().c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, on_registered, token);
    }

    bool shown_by_watcher() const { return item_registered_ && host_registered_; }

    // One icon at a time: the XEmbed icon only while no watcher's host shows the item.
    void show_one_icon() {
        if (icon_) gtk_status_icon_set_visible(icon_, !shown_by_watcher());
    }

    void set_registered(bool registered) {
        item_registered_ = registered;
        show_one_icon();
    }

    // An asynchronous call's tray and request number, taken back (and freed) by its answer.
    using CallToken = std::pair<DesktopTray*, unsigned>;
    static CallToken take(gpointer data) {
        // Copies the token out and frees it on return, so each token must be taken exactly once,
        // and first thing in its callback.
        const std::unique_ptr<CallToken> token(static_cast<CallToken*>(data));
        return *token;
    }

    // Asks the watcher whether a host is registered; a later question makes earlier answers stale.
    void query_host() {
        ++host_query_;
        auto* token = new CallToken(this, host_query_);
        // The expected reply type is stated, so an answer of another shape arrives as an error and
        // counts as no host.
        g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_host_answer, token);
    }

    static void on_host_answer(GObject* source, GAsyncResult* result, gpointer data) {
        const auto [tray, query] = take(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Unanswered counts as no host: closing the window then quits rather than hiding it for good.
        bool host = false;
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            // The type is checked first because the variant may hold something other than a
            // boolean.
            host = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            if (value) g_variant_unref(value);
            g_variant_unref(reply);
        }
        if (error) g_error_free(error);
        // Checked only after the reply and the error are freed, so a stale answer leaks nothing.
        if (query != tray->host_query_ || !tray->watcher_present_) return;
        tray->host_registered_ = host;
        tray->show_one_icon();
    }

    static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                  GVariant*, gpointer self) {
        const std::string_view name(signal);
        if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
            // Asks again instead of trusting the signal's name: when one host leaves, another may
            // still be registered.
            static_cast<DesktopTray*>(self)->query_host();
        }
    }

    static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
        const auto [tray, registration] = take(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
        // A later appearance of the watcher has started a newer registration.
        if (registration != tray->registration_ || !tray->watcher_present_) return;
        // The reply was released above; the pointer is only compared here, not followed. A refused
        // registration leaves the XEmbed icon visible.
        tray->set_registered(reply != nullptr);
    }

    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* tray = static_cast<DesktopTray*>(self);
        // Set before the requests below, as their answers are ignored while the watcher counts as
        // absent. The host question and the registration then run side by side, and either may be
        // answered first.
        tray->watcher_present_ = true;
        tray->query_host();
        if (tray->export_item()) tray->register_with_watcher();
    }

    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
        auto* tray = static_cast<DesktopTray*>(self);
        tray->watcher_present_ = false;
        // Advancing both counters makes answers still on their way stale. The exported object and
        // its name stay, ready for the watcher's return, and set_registered() brings the XEmbed
        // icon back.
        ++tray->registration_;
        ++tray->host_query_;
        tray->host_registered_ = false;
        tray->set_registered(false);
    }

    // Pixels that do not match the size yield an empty array, which is still a value of the
    // declared type.
    GVariant* icon_pixmaps() const {
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        const Icon& icon = spec_.icon;
        if (icon.width > 0 && icon.height > 0 &&
            icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
            // ARGB, 32 bits per pixel, in network byte order.
            std::string argb(icon.rgba.size(), '\0');
            // Moves alpha to the front of each pixel: red 10, green 20, blue 30, alpha 255 is
            // stored as 255, 10, 20, 30.
            for (std::size_t k = 0; k + 3 < icon.rgba.size(); k += 4) {
                argb[k] = static_cast<char>(icon.rgba[k + 3]);
                argb[k + 1] = static_cast<char>(icon.rgba[k]);
                argb[k + 2] = static_cast<char>(icon.rgba[k + 1]);
                argb[k + 3] = static_cast<char>(icon.rgba[k + 2]);
            }
            // Copies the bytes, so the local string may go when the block ends.
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
            g_variant_builder_add(&pixmaps, "(ii@ay)", icon.width, icon.height, bytes);
        }
        return g_variant_builder_end(&pixmaps);
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                     GError**, gpointer self) {
        auto* tray = static_cast<DesktopTray*>(self);
        const std::string_view property(name);
        const std::string& title = tray->spec_.tooltip;
        if (property == "Category") return g_variant_new_string("ApplicationStatus");
        if (property == "Id") return g_variant_new_string(tray->spec_.id.c_str());
        if (property == "Title") return g_variant_new_string(title.c_str());
        if (property == "Status") return g_variant_new_string("Active");
        if (property == "WindowId") return g_variant_new_int32(0);
        // A host may prefer a name to pixels, so the name is left empty whenever the icon has
        // pixel data.
        if (property == "IconName") return g_variant_new_string(tray->spec_.icon.rgba.empty() ? kFallbackIconName : "");
        if (property == "IconPixmap") return tray->icon_pixmaps();
        if (property == "ToolTip") {
            // An empty array has no element to show its type, so the type is given explicitly.
            GVariant* no_pixmaps = g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps, title.c_str(), "");
        }
        // Tells the host that a left click is to be sent as Activate rather than open the menu.
        if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (property == "Menu") return g_variant_new_object_path(kMenuPath);
        return nullptr;
    }

    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
        auto* tray = static_cast<DesktopTray*>(self);
        const std::string_view name(method);
        // The host shows the exported menu itself on a right click (ContextMenu); a left click is
        // Activate.
        if (name == "Activate") {
            // The protocol sends one call for a whole click, so only LeftUp is reported here,
            // without the LeftDown that the XEmbed icon gives.
            tray->clicked(TrayClick::LeftUp);
        } else if (name == "SecondaryActivate") {
            tray->clicked(TrayClick::Middle);
        }
        // Every method is answered, including ContextMenu and Scroll, which do nothing here; a
        // caller left without a reply would wait for its timeout.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // ---- XEmbed icon ----

    static void on_item(GtkMenuItem* item, gpointer self) {
        auto* tray = static_cast<DesktopTray*>(self);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "halvo-item"));
        if (id && tray->handlers_.item) tray->handlers_.item(id);
    }

    static gboolean on_button(GtkStatusIcon*, GdkEventButton* e, gpointer self) {
        auto* tray = static_cast<DesktopTray*>(self);
        const bool release = e->type == GDK_BUTTON_RELEASE;
        // GDK sends this in addition to the ordinary presses: a left double click gives LeftDown,
        // LeftUp, LeftDown, Double, LeftUp.
        if (e->type == GDK_2BUTTON_PRESS) {
            tray->clicked(TrayClick::Double);
            return FALSE;
        }
        if (e->button == 1) {
            tray->clicked(release ? TrayClick::LeftUp : TrayClick::LeftDown);
            // The menu opens on the release, after the click has been reported, and only if the
            // tray asked for it on the left button.
            if (release && tray->spec_.menu_on_left_click) tray->popup(e);
        } else if (e->button == 2) {
            if (!release) tray->clicked(TrayClick::Middle);
        } else if (e->button == 3 && release) {
            // Only the release counts for the right button, so one click gives one report and one
            // menu.
            tray->clicked(TrayClick::Right);
            tray->popup(e);
        }
        return TRUE;
    }

    // More than the starting values: its id, tooltip and icon answer the host's property reads for
    // as long as the item is exported.
    TraySpec spec_;
    TrayHandlers handlers_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
    // Ids and widgets in menu order; the widgets are borrowed from menu_.
    std::vector<std::pair<std::string, GtkWidget*>> items_;

    // Null without a session bus, in which case the server and the watch are not created either.
    GDBusConnection* bus_ = nullptr;
    DbusmenuServer* server_ = nullptr;
    mutable std::string item_name_;
    guint watch_id_ = 0;
    guint object_id_ = 0;
    guint name_id_ = 0;
    // The number of the latest registration, and host_query_ that of the latest host question; an
    // answer with another number is ignored.
    unsigned registration_ = 0;
    bool name_owned_ = false;
    bool watcher_present_ = false;
    bool item_registered_ = false;
    guint host_signal_ = 0;
    unsigned host_query_ = 0;
    bool host_registered_ = false;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

std::unique_ptr<GtkTray> GtkTray::create(const TraySpec& spec, TrayHandlers handlers, std::string* error) {
    auto tray = std::make_unique<DesktopTray>(spec, std::move(handlers));
    // A failed build is cleaned up by the destructor, which checks each member before releasing
    // it.
    if (!tray->build(error)) return nullptr;
    return tray;
}

}  // namespace halvo::shell
