// A stand-in for a desktop's StatusNotifierItem watcher and host, on the private session bus of the
// display tests. It owns org.kde.StatusNotifierWatcher, reports the items that register, and acts
// on the last one as a panel would, one request per line on standard input:
//   tooltip        -> "TOOLTIP <title>"
//   activate       -> "ACTIVATED" (a left click on the icon)
//   menu           -> "MENU <label>|<label>|" (the exported menu, as a panel reads it)
//   click <label>  -> "CLICKED <label>" (a click on that menu item)
//   host           -> "HOST" (a host registers, as a panel that starts after the watcher)
// Reports "WATCHING" once the name is owned and "REGISTERED <service>" per item. Ends with its input.
// With --no-host it starts without a registered host (a watcher whose panel is not there).
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// A single GLib main loop drives everything: calls from items arrive through on_method and
// on_property, request lines through on_input, which hands each to handle. A registration fills
// g_item_name and g_item_path, and later requests become calls to that address, so all but `host`
// need an item first. Those calls wait for their reply and hold the loop meanwhile, so a
// registration or property read that arrives then is served afterwards. GDBus checks incoming
// calls against the XML below, so a method or property added to the handlers must be declared here
// too.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierHostRegistered"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

GDBusConnection* g_bus = nullptr;
bool g_host = true;  // IsStatusNotifierHostRegistered
GMainLoop* g_loop = nullptr;
std::string g_item_name;  // the registered item's bus name
// Used as long as no item has registered with an object path of its own.
std::string g_item_path = "/StatusNotifierItem";

void say(const std::string& line) {
    // Flushed at each line: into a pipe stdout is buffered in blocks, and a reader waiting for the
    // report would not get it.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Calls the registered item and waits up to 10 s (10000 ms). A failure, a reply of another type
// than reply_type included, is told as FAILED and gives null; a null reply_type accepts any reply.
// The caller must unref the reply, while a freshly built args is consumed by the call.
GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* args,
               const char* reply_type) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(g_bus, g_item_name.c_str(), path.c_str(), interface, method, args,
                                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        say(std::string("FAILED ") + method + " " + (error ? error->message : "?"));
        if (error) g_error_free(error);
    }
    return reply;
}

// Properties.Get answers with the value boxed in a variant, "(v)"; this takes it out of the box
// and returns a reference of its own, which the caller must unref. Null when the call failed,
// already reported by then.
GVariant* item_property(const char* name) {
    GVariant* reply = call(g_item_path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// The menu's top-level items as (id, label), in order.
std::vector<std::pair<int, std::string>> menu_items() {
    std::vector<std::pair<int, std::string>> items;
    GVariant* menu = item_property("Menu");
    if (!menu) return items;
    const std::string path = g_variant_get_string(menu, nullptr);
    g_variant_unref(menu);
    // An empty list of names asks for all the properties; parent 0 is the menu's root and depth -1
    // the whole tree.
    const char* const no_names[] = {nullptr};
    GVariant* reply = call(path, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii^as)", 0, -1, no_names), "(u(ia{sv}av))");
    if (!reply) return items;
    // The reply is (revision, layout) and the layout (id, properties, children): hence child 1,
    // then child 2.
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize k = 0; k < g_variant_n_children(children); ++k) {
        // Each child comes boxed in a variant, since the type is recursive and D-Bus signatures
        // cannot be.
        GVariant* boxed = g_variant_get_child_value(children, k);
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id = 0;
        GVariant* props = nullptr;
        GVariant* grand = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &id, &props, &grand);
        const gchar* label = nullptr;
        std::string text;
        // "&s" borrows the text from props, so it is copied before props is released. An item
        // without a label, such as a separator, stays in the list with an empty text: Open, a
        // separator and Quit read as "Open||Quit|".
        if (g_variant_lookup(props, "label", "&s", &label) && label) text = label;
        items.emplace_back(id, text);
        g_variant_unref(props);
        g_variant_unref(grand);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return items;
}

// Looks the label up in a layout fetched anew, since the ids are the item's to choose. The match
// is exact, and of several items with the same label the first is clicked.
void click(const std::string& label) {
    GVariant* menu = item_property("Menu");
    if (!menu) return;
    const std::string path = g_variant_get_string(menu, nullptr);
    g_variant_unref(menu);
    for (const auto& [id, text] : menu_items()) {
        if (text != label) continue;
        GVariant* reply = call(path, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
        if (reply) g_variant_unref(reply);
        say("CLICKED " + label);
        return;
    }
    say("NO ITEM " + label);
}

void handle(const std::string& line) {
    // Handled before the check for an item, as a host may come when nothing has registered yet.
    if (line == "host") {
        g_host = true;
        g_dbus_connection_emit_signal(g_bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      "StatusNotifierHostRegistered", nullptr, nullptr);
        // Emitting only queues the signal; the flush sends it out before HOST is reported.
        g_dbus_connection_flush_sync(g_bus, nullptr, nullptr);
        say("HOST");
        return;
    }
    if (g_item_name.empty()) {
        say("NO ITEM");
        return;
    }
    if (line == "tooltip") {
        GVariant* tip = item_property("ToolTip");
        if (!tip) return;
        const gchar* title = nullptr;
        // ToolTip is (icon name, icon pictures, title, text), so the title is child 2. It is
        // borrowed from tip, which must outlive the report.
        g_variant_get_child(tip, 2, "&s", &title);
        say(std::string("TOOLTIP ") + (title ? title : ""));
        g_variant_unref(tip);
    } else if (line == "activate") {
        GVariant* reply = call(g_item_path, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0), nullptr);
        if (reply) {
            g_variant_unref(reply);
            say("ACTIVATED");
        }
    } else if (line == "menu") {
        std::string joined;
        for (const auto& [id, text] : menu_items()) joined += text + "|";
        say("MENU " + joined);
    } else if (line.rfind("click ", 0) == 0) {
        // Skips the 6 characters of "click " and keeps the rest whole, so a label may contain
        // spaces.
        click(line.substr(6));
    }
}

// Reads one line per wake-up; lines that arrived together stay in the channel's buffer and wake it
// again. The end of input stops the loop, and with it the program.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(g_loop);
        return G_SOURCE_REMOVE;
    }
    std::string line = text ? text : "";
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    handle(line);
    return G_SOURCE_CONTINUE;
}

// Serves both declared methods. A host's registration changes nothing here and just gets the empty
// reply, without which the caller would wait until its timeout. A new item replaces the one
// before.
void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
               GVariant* args, GDBusMethodInvocation* invocation, gpointer) {
    if (std::string(method) == "RegisterStatusNotifierItem") {
        const gchar* service = nullptr;
        g_variant_get(args, "(&s)", &service);
        std::string name = service ? service : "";
        // An item may give its object path instead of a bus name: then the sender is the name.
        if (!name.empty() && name.front() == '/') {
            // For example "/org/x/Item" sent by ":1.7" gives that path and the name ":1.7".
            g_item_path = name;
            name = sender;
        }
        g_item_name = name;
        say("REGISTERED " + name);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                      gpointer) {
    const std::string property(name);
    if (property == "RegisteredStatusNotifierItems") {
        // The array ends at its first null, so with no item registered the list is empty rather
        // than holding an empty name.
        const char* items[] = {g_item_name.empty() ? nullptr : g_item_name.c_str(), nullptr};
        return g_variant_new_strv(items, -1);
    }
    if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(g_host);
    if (property == "ProtocolVersion") return g_variant_new_int32(0);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--no-host") g_host = false;
    GError* error = nullptr;
    g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!g_bus) {
        say(std::string("NO BUS ") + (error ? error->message : "?"));
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    // The object is exported before the name is requested: an item may register as soon as it sees
    // the name appear.
    g_dbus_connection_register_object(g_bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    // If another process holds the name, the request stays queued: NOT WATCHING is reported, and
    // WATCHING may still follow once that process lets go. Neither callback runs before the loop
    // does.
    g_bus_own_name_on_connection(
        g_bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) { say("WATCHING"); },
        [](GDBusConnection*, const gchar*, gpointer) { say("NOT WATCHING"); }, nullptr, nullptr);
    g_loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
    g_main_loop_run(g_loop);
    return 0;
}
