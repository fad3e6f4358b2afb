// A stand-in for a desktop's notification server, on the private session bus of the display tests.
// It owns org.freedesktop.Notifications and reports "SERVING" once it does, then
// "NOTIFY <summary>|<body>" for each notification asked of it. Each one is answered at once, or,
// with --hold, only when a line "answer" comes on standard input (then "ANSWERED <count>"), as a
// server that is slow to come up or stuck would. Ends with its input.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// GDBus checks incoming calls against this description and refuses those whose arguments do not
// match, so on_method can read them by position. The two signals are declared for completeness of
// the interface but are not sent by this program.
constexpr const char* kServerXml = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg name="capabilities" type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg name="id" type="u"/><arg name="reason" type="u"/></signal>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
  </interface>
</node>)xml";

bool g_hold = false;
// Raised before use, so the first notification gets 1 and the later ones count up from there.
guint32 g_last_id = 0;
// Calls received under --hold that still wait for their reply, in order of arrival.
std::vector<GDBusMethodInvocation*> g_held;
GMainLoop* g_loop = nullptr;

// Flushed line by line: standard output is a pipe under the tests and would otherwise be buffered,
// leaving the reader waiting for a line already written.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Replying hands the invocation back to GDBus, so it must not be used or answered again
// afterwards.
void answer(GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++g_last_id));
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* text = nullptr;
    const GIOStatus status = g_io_channel_read_line(channel, &text, nullptr, nullptr, nullptr);
    // The end of the input is the signal to stop; calls still held then get no reply from here.
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(g_loop);
        return G_SOURCE_REMOVE;
    }
    const std::string line = text ? text : "";
    g_free(text);
    // Compared by its beginning because the line read still carries its newline.
    if (line.rfind("answer", 0) == 0) {
        const auto count = g_held.size();
        for (auto* invocation : g_held) answer(invocation);
        // The invocations answered above are gone; left in the list, a second "answer" would reply
        // to them again.
        g_held.clear();
        say("ANSWERED " + std::to_string(count));
    }
    return G_SOURCE_CONTINUE;
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* args,
               GDBusMethodInvocation* invocation, gpointer) {
    const std::string name(method);
    if (name == "Notify") {
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        // Positions follow the description above: summary is argument 3 and body 4, counting from
        // 0. The "&s" form borrows the text from `args` without a copy, so nothing has to be
        // freed.
        g_variant_get_child(args, 3, "&s", &summary);
        g_variant_get_child(args, 4, "&s", &body);
        // Written before the reply, so that under --hold a test learns of a notification that is
        // still waiting.
        say(std::string("NOTIFY ") + (summary ? summary : "") + "|" + (body ? body : ""));
        if (g_hold) {
            g_held.push_back(invocation);
        } else {
            answer(invocation);
        }
    } else if (name == "GetCapabilities") {
        const char* caps[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "tests", "1", "1.2"));
    } else {
        // Of the methods described, CloseNotification is the one left. It returns nothing, but its
        // caller still needs an empty reply to stop waiting.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}  // namespace

// The object is registered before the name is requested, so a program that sees the name appear
// can call it at once. "SERVING" is printed from the main loop, once the bus has granted the name.
int main(int argc, char** argv) {
    g_hold = argc > 1 && std::string(argv[1]) == "--hold";
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        say(std::string("NO BUS ") + (error ? error->message : "?"));
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, nullptr,
                                      nullptr, nullptr);
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) { say("SERVING"); },
        [](GDBusConnection*, const gchar*, gpointer) { say("NOT SERVING"); }, nullptr, nullptr);
    g_loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    // Hang-ups and errors are watched too, so that a closed input wakes on_input, which then ends
    // the loop.
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
    g_main_loop_run(g_loop);
    return 0;
}
