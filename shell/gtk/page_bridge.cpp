// The command bridge of the GTK backend: a page's message read and checked on the window thread,
// handed to the framework's services or the program's commands, the answer sent back; events
// from native code dispatched into the pages.
#include "shell/gtk/page_bridge.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/json.hpp"
#include "platform/gtk/gtk_main_loop.hpp"
#include "shell/custom_schemes.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/report.hpp"

namespace halvo::shell {

namespace {

using platform::post_to_gtk_main;

// Far above any command's arguments, far below what would hold the window thread inside the
// parser: a page's message is read on the thread that draws every window.
constexpr std::size_t kPageMessageLimit = 1 << 20;
constexpr const char* kDragAttribute = "data-halvo-drag-region";

// Which page a view shows: a new one at each load and at each end of the web process, none once
// the view is destroyed. Window thread only.
struct PageTurns {
    std::uint64_t page = 0;
    bool view_gone = false;
};

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer turns) {
    if (event == WEBKIT_LOAD_STARTED) ++static_cast<PageTurns*>(turns)->page;
}

void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer turns) {
    ++static_cast<PageTurns*>(turns)->page;
}

void forget_view(gpointer turns) {
    auto* held = static_cast<std::shared_ptr<PageTurns>*>(turns);
    (*held)->view_gone = true;
    delete held;
}

// The view's page turns, followed from its first message on.
std::shared_ptr<PageTurns> page_turns(WebKitWebView* view) {
    constexpr const char* kKey = "halvo-page-turns";
    if (auto* held = static_cast<std::shared_ptr<PageTurns>*>(g_object_get_data(G_OBJECT(view), kKey))) return *held;
    auto* held = new std::shared_ptr<PageTurns>(std::make_shared<PageTurns>());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), held->get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_gone), held->get());
    g_object_set_data_full(G_OBJECT(view), kKey, held, forget_view);
    return *held;
}

// The reply to one message, which belongs to the page that sent it: once that page has gone (its
// view destroyed, another load, its web process ended) an answer is dropped, never sent into the
// engine's state for a page that no longer exists.
struct PendingReply {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    std::shared_ptr<PageTurns> turns;
    std::uint64_t page = 0;
    std::string label;
    bool page_current() const { return turns && !turns->view_gone && turns->page == page; }
    ~PendingReply() {
        auto* r = reply;
        auto* c = context;
        post_to_gtk_main([r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }
};

}  // namespace

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string error_reply(const std::string& text, const std::string& code) {
    common::json reply = {{"ok", false}, {"error", text}};
    if (!code.empty()) reply["code"] = code;
    return common::dump_json(reply);
}

std::string bridge_script(const std::string& label, const std::string& files) {
    return fmt::format(R"js((function () {{
  "use strict";
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.{handler};
  if (!channel || window.__HALVO__) return;
  var listeners = new Map();
  function invoke(cmd, args) {{
    var text;
    try {{ text = JSON.stringify([String(cmd), args === undefined ? {{}} : args]); }}
    catch (e) {{ return Promise.reject(String(e)); }}
    return channel.postMessage(text).then(function (answer) {{
      var r = JSON.parse(answer);
      if (r.ok) return r.value;
      if (!r.code) throw r.error;
      var failure = new Error(r.error);
      failure.code = r.code;
      throw failure;
    }});
  }}
  function listen(event, handler) {{
    var set = listeners.get(event);
    if (!set) {{ set = new Set(); listeners.set(event, set); }}
    var entry = function (payload) {{ handler(payload); }};
    set.add(entry);
    return function () {{ set.delete(entry); }};
  }}
  function dispatch(event, payload) {{
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (h) {{
      try {{ h(payload); }} catch (e) {{ console.error(e); }}
    }});
  }}
  var files = {files};
  function fileAddress(path) {{ return files + encodeURIComponent(String(path)); }}
  Object.defineProperty(window, "__HALVO__", {{
    value: Object.freeze({{ invoke: invoke, listen: listen, label: {label}, __dispatch: dispatch,
                            fileAddress: files ? fileAddress : undefined }}),
    writable: false, configurable: false, enumerable: false
  }});
  document.addEventListener("mousedown", function (e) {{
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute("{drag}")) return;
    e.preventDefault();
    invoke(e.detail === 2 ? "plugin:window|toggle_maximize" : "plugin:window|start_dragging").catch(function () {{}});
  }}, true);
}})();)js",
                       fmt::arg("handler", kMessageHandler), fmt::arg("label", common::dump_json(common::json(label))),
                       fmt::arg("drag", kDragAttribute), fmt::arg("files", common::dump_json(common::json(files))));
}

gboolean GtkDesktopWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    auto pending = std::make_shared<PendingReply>();
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    if (w->view_) {
        pending->turns = page_turns(w->view_);
        pending->page = pending->turns->page;
    }
    pending->label = w->spec_.label;
    // The answer may come from a worker; the reply object belongs to the window thread.
    Responder responder(Responder::CodedSink([pending](bool ok, std::string payload, std::string code) {
        std::string text = ok ? fmt::format(R"({{"ok":true,"value":{}}})", payload.empty() ? "null" : payload)
                              : error_reply(payload, code);
        post_to_gtk_main([pending, text = std::move(text)] {
            if (!pending->page_current()) {
                report("INFO", fmt::format("réponse abandonnée : la page de la fenêtre {} n'est plus là", pending->label));
                return;
            }
            JSCValue* answer = jsc_value_new_string(pending->context, text.c_str());
            webkit_script_message_reply_return_value(pending->reply, answer);
            g_object_unref(answer);
        });
    }));
    std::string text;
    if (jsc_value_is_string(value)) {
        gchar* s = jsc_value_to_string(value);
        text = s ? s : "";
        g_free(s);
    }
    const char* page = w->view_ ? webkit_web_view_get_uri(w->view_) : nullptr;
    if (!page || std::string_view(page).rfind(std::string(kPageOrigin) + "/", 0) != 0) {
        responder.reject("page étrangère");
        return TRUE;
    }
    if (text.size() > kPageMessageLimit) {
        responder.reject(fmt::format("message from the page larger than {} bytes", kPageMessageLimit));
        return TRUE;
    }
    w->app_.handle_message(*w, text, responder);
    return TRUE;
}

void GtkDesktopApp::handle_message(GtkDesktopWindow& window, const std::string& text, Responder responder) {
    const auto message = common::parse_ordered_json(text);
    if (!message || !message->is_array() || message->size() != 2 || !(*message)[0].is_string()) {
        responder.reject("invalid message from the page");
        return;
    }
    const std::string command = (*message)[0].get<std::string>();
    const auto& args = (*message)[1];
    if (command.rfind("plugin:", 0) == 0) {
        if (!config_.capabilities.allows(window.label(), command)) {
            responder.reject(fmt::format("{} not allowed on window `{}`", command, window.label()));
            return;
        }
        handle_service(window, command, args, responder);
        return;
    }
    // The page's own text goes to the dispatcher: its readers must see a repeated key, which a
    // parsed and re-written value has lost.
    CommandRequest request{command, std::string(common::second_element_text(text)), responder, window.label()};
    if (!hooks_.invoke || !hooks_.invoke(*this, std::move(request))) responder.reject(not_found_text(command));
}

void GtkDesktopApp::send_event(const std::optional<std::string>& label, std::string_view event,
                               const std::string& payload) {
    // The payload is placed into a script: only well-formed JSON may go there.
    const std::string value = payload.empty() ? "null" : payload;
    if (!common::json::accept(value)) return;
    const std::string script = fmt::format("window.__HALVO__ && window.__HALVO__.__dispatch({}, {});",
                                           common::dump_json(common::json(std::string(event))), value);
    post_to_gtk_main([this, label, script] {
        std::vector<std::shared_ptr<GtkDesktopWindow>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [l, w] : windows_) {
                if (!label || *label == l) targets.push_back(w);
            }
        }
        for (const auto& w : targets) w->evaluate(script);
    });
}

}  // namespace halvo::shell
