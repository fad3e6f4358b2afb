// The overlay windows on the real GTK backend, for the display tests: creates them as the program
// does, runs the control thread, and lets the test drive the overlay state through standard input
// ("enable 0|1", "hot_rect x y w h": a button the page draws and that takes clicks, "drawn_rect x y w h", "drawn_rects x y w h x y w h ...", "edit 0|1", "grab 0|1",
// "widget x y w h": a widget drawn and watched there, whose toolbar, 40 pixels high, shows above it
// while the overlay state says the pointer is over it, and takes clicks, as the overlay page does;
// "boxes x y w h rrggbb ...": the page draws these opaque boxes and nothing else; what it drew before
// is reported gone at once, the boxes drawn once the page has drawn them). The rectangles are told
// again once the page has drawn after each showing, as the overlay page does.
// Reports "READY <overlay xid> <sheet xid>", then "CLICK <window label>" for each click that reaches
// a page, "TOOLBAR 1|0" each time the page shows or hides the toolbar, and "VIEWPORT <label> <width>
// <height> visible|hidden" for the size a page lays out at, when it loads and each time its size or
// its visibility changes. Writes the program's log
// under $XDG_DATA_HOME/com.halvo.overlay-display-test/logs.
#include <brotli/encode.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/scheme_answers.hpp"
#include "common/json.hpp"
#include "core/log.hpp"
#include "overlay/control_step.hpp"
#include "overlay/overlay_control.hpp"
#include "overlay/overlay_windows.hpp"
#include "serve/asset_table.hpp"
#include "shell/gtk/desktop_backend.hpp"

namespace {

using namespace halvo;

const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>overlay</title><script src="/overlay.js"></script></head>
<body style="margin:0;height:100vh;background:transparent"></body></html>
)";

const char* kScript = R"(
window.__HALVO__.invoke("test_click", { label: "loaded " + window.__HALVO__.label });
// What the overlay page lays its widgets out at: the viewport, and whether it is on screen.
function viewport() {
  window.__HALVO__.invoke("test_viewport", {
    label: window.__HALVO__.label, width: window.innerWidth, height: window.innerHeight,
    visible: document.visibilityState === "visible",
  });
}
viewport();
window.addEventListener("resize", viewport);
document.addEventListener("visibilitychange", viewport);
// Once the engine has drawn what the page holds now: after its next two frames.
function afterPaint(fn) {
  requestAnimationFrame(function () { requestAnimationFrame(fn); });
}
// Drawn for a window shown (the page loaded in a shown window, or its window shown again): the
// rectangles are told again.
function seen() {
  if (document.visibilityState === "visible") afterPaint(function () { window.__HALVO__.invoke("test_seen", {}); });
}
seen();
document.addEventListener("visibilitychange", seen);
document.addEventListener("mousedown", function () {
  window.__HALVO__.invoke("test_click", { label: window.__HALVO__.label });
});
window.__HALVO__.listen("test-boxes", function (boxes) {
  document.body.replaceChildren();
  boxes.forEach(function (b) {
    var e = document.createElement("div");
    e.style.position = "absolute";
    e.style.left = b[0] + "px";
    e.style.top = b[1] + "px";
    e.style.width = b[2] + "px";
    e.style.height = b[3] + "px";
    e.style.background = "#" + b[4];
    document.body.appendChild(e);
  });
  afterPaint(function () {
    window.__HALVO__.invoke("test_drawn", { boxes: boxes.map(function (b) { return b.slice(0, 4); }) });
  });
});
// The toolbar is shown while the pointer is over the widget or the toolbar itself (both watched).
var toolbar = false;
window.__HALVO__.listen("overlay-state", function (state) {
  var over = state.over >= 0;
  if (over === toolbar) return;
  toolbar = over;
  window.__HALVO__.invoke("test_toolbar", { shown: over });
});
)";

// The widget of the "widget" command, and whether its toolbar is shown.
struct Widget {
    std::mutex mutex;
    bool placed = false;
    overlay::HotRect rect;
};
Widget g_widget;

// What the page reported last, told again after each showing: the control thread forgets it when
// it shows the overlay anew.
struct Reported {
    std::mutex mutex;
    std::vector<overlay::HotRect> hot, watch, drawn;
};
Reported g_reported;

using Rects = std::optional<std::vector<overlay::HotRect>>;

void report(overlay::OverlayControl& control, Rects hot, Rects watch, Rects drawn) {
    std::lock_guard keep(g_reported.mutex);
    for (auto [given, kept, mutex, rects] :
         {std::tuple{&hot, &g_reported.hot, &control.hot_rects_mutex, &control.hot_rects},
          std::tuple{&watch, &g_reported.watch, &control.watch_rects_mutex, &control.watch_rects},
          std::tuple{&drawn, &g_reported.drawn, &control.drawn_rects_mutex, &control.drawn_rects}}) {
        if (*given) *kept = **given;
        std::lock_guard lock(*mutex);
        *rects = *kept;
    }
    control.wake.notify();
}

// The rectangles the overlay page reports for the widget: drawn and watched, and with its toolbar
// shown, the toolbar drawn, watched as the widget's own and hot.
void report_widget(shell::App& app, bool toolbar) {
    auto& control = app.states().expect<overlay::OverlayControl>();
    overlay::HotRect widget;
    {
        std::lock_guard lock(g_widget.mutex);
        if (!g_widget.placed) return;
        widget = g_widget.rect;
    }
    const overlay::HotRect bar{widget.left, widget.top - 40, widget.width, 40};
    // Drawn by the page, as the overlay page draws its widget and toolbar.
    auto boxes = common::json::array({common::json::array({widget.left, widget.top, widget.width, widget.height, "406080"})});
    if (toolbar) boxes.push_back(common::json::array({bar.left, bar.top, bar.width, bar.height, "608040"}));
    app.emit_to("overlay", "test-boxes", common::dump_json(boxes));
    using List = std::vector<overlay::HotRect>;
    report(control, toolbar ? List{bar} : List{}, toolbar ? List{widget, bar} : List{widget},
           toolbar ? List{widget, bar} : List{widget});
}

struct Pages {
    std::vector<std::string> packed;
    std::vector<serve::PackedAsset> table;
    Pages() {
        const std::pair<const char*, const char*> files[] = {{"/overlay.html", kPage}, {"/overlay.js", kScript}};
        packed.reserve(std::size(files));
        for (const auto& [path, text] : files) {
            std::string out(BrotliEncoderMaxCompressedSize(std::strlen(text)) + 16, '\0');
            size_t size = out.size();
            BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, std::strlen(text),
                                  reinterpret_cast<const uint8_t*>(text), &size, reinterpret_cast<uint8_t*>(out.data()));
            out.resize(size);
            packed.push_back(std::move(out));
            table.push_back({path, reinterpret_cast<const unsigned char*>(packed.back().data()), packed.back().size()});
        }
    }
};

void serve_requests(shell::App& app) {
    auto& control = app.states().expect<overlay::OverlayControl>();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "enable") {
            int v = 0;
            in >> v;
            control.enabled = v != 0;
        } else if (verb == "edit") {
            int v = 0;
            in >> v;
            control.edit = v != 0;
        } else if (verb == "grab") {
            // A widget picked up (1) or let go (0), as the page tells it around a drag.
            int v = 0;
            in >> v;
            control.grab = v != 0;
        } else if (verb == "drawn_rect" || verb == "drawn_rects") {
            std::vector<overlay::HotRect> rects;
            overlay::HotRect r;
            while (in >> r.left >> r.top >> r.width >> r.height) rects.push_back(r);
            report(control, std::nullopt, std::nullopt, std::move(rects));
            continue;
        } else if (verb == "widget") {
            {
                std::lock_guard lock(g_widget.mutex);
                in >> g_widget.rect.left >> g_widget.rect.top >> g_widget.rect.width >> g_widget.rect.height;
                g_widget.placed = true;
            }
            report_widget(app, false);
        } else if (verb == "boxes") {
            auto boxes = common::json::array();
            overlay::HotRect r;
            std::string colour;
            while (in >> r.left >> r.top >> r.width >> r.height >> colour) {
                boxes.push_back(common::json::array({r.left, r.top, r.width, r.height, colour}));
            }
            report(control, std::nullopt, std::nullopt, std::vector<overlay::HotRect>{});
            app.emit_to("overlay", "test-boxes", common::dump_json(boxes));
        } else if (verb == "hot_rect") {
            overlay::HotRect r;
            in >> r.left >> r.top >> r.width >> r.height;
            report(control, std::vector<overlay::HotRect>{r}, std::nullopt, std::nullopt);
            // A button the page draws there.
            app.emit_to("overlay", "test-boxes", common::dump_json(common::json::array({common::json::array({r.left, r.top, r.width, r.height, "806040"})})));
            continue;
        }
        // As the program's commands do: the control thread may be waiting for a change.
        control.wake.notify();
    }
    app.exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    static Pages pages;
    shell::DesktopConfig config;
    config.identifier = "com.halvo.overlay-display-test";
    config.main_window.label = "main";
    config.main_window.page = "/overlay.html";
    config.main_window.title = "HALVO";
    config.main_window.visible = false;
    config.product_name = "HALVO";
    config.version = "0.19.3";
    config.answer_scheme = app::scheme_answerer(pages.table, "default-src 'self'");

    shell::AppHooks hooks;
    hooks.setup = [](shell::App& app) -> std::optional<std::string> {
        // The program's log, which the tests read, in the application's data folder.
        if (const auto logs = app.log_dir()) core::init_log(*logs);
        overlay::start_overlay(app);
        auto o = app.window("overlay");
        auto s = app.window("sheet");
        if (!o || !s) return std::string("fenêtres des overlays absentes");
        std::printf("READY %llu %llu\n", static_cast<unsigned long long>(o->native_handle()),
                    static_cast<unsigned long long>(s->native_handle()));
        std::fflush(stdout);
        std::thread([&app] { serve_requests(app); }).detach();
        return std::nullopt;
    };
    // As the program does: the overlay's page gone ends what only that page could end.
    hooks.on_window_event = [](shell::App& app, shell::Window& window, shell::WindowEvent& event) {
        if (event.kind == shell::WindowEventKind::PageGone && window.label() == "overlay") {
            overlay::end_page_holds(app.states().expect<overlay::OverlayControl>());
        }
    };
    hooks.invoke = [](shell::App& app, shell::CommandRequest request) {
        if (request.command == "test_toolbar") {
            const auto args = common::parse_json(request.body);
            const bool shown = args && args->is_object() && args->value("shown", false);
            report_widget(app, shown);
            std::printf("TOOLBAR %d\n", shown ? 1 : 0);
            std::fflush(stdout);
            request.responder.resolve("null");
            return true;
        }
        if (request.command == "test_seen" || request.command == "test_drawn") {
            auto& control = app.states().expect<overlay::OverlayControl>();
            const auto args = common::parse_json(request.body);
            Rects drawn;
            if (request.command == "test_drawn" && args && args->is_object() && args->contains("boxes")) {
                drawn.emplace();
                for (const auto& b : (*args)["boxes"]) drawn->push_back({b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()});
            }
            report(control, std::nullopt, std::nullopt, std::move(drawn));
            request.responder.resolve("null");
            return true;
        }
        if (request.command == "test_viewport") {
            const auto args = common::parse_json(request.body);
            if (!args || !args->is_object()) return false;
            std::printf("VIEWPORT %s %d %d %s\n", args->value("label", "").c_str(), args->value("width", -1),
                        args->value("height", -1), args->value("visible", false) ? "visible" : "hidden");
            std::fflush(stdout);
            request.responder.resolve("null");
            return true;
        }
        if (request.command != "test_click") return false;
        const auto args = common::parse_json(request.body);
        const std::string label = args && args->is_object() ? args->value("label", "") : "";
        std::printf("CLICK %s\n", label.c_str());
        std::fflush(stdout);
        request.responder.resolve("null");
        return true;
    };
    std::string error;
    const std::vector<std::string> args(argv, argv + argc);
    auto app = shell::make_desktop_app(config, std::move(hooks), args, &error);
    if (!app) {
        std::printf("ERROR %s\n", error.c_str());
        return 1;
    }
    app->states().manage(std::make_shared<overlay::OverlayControl>());
    return app->run();
}
