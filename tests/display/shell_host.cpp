// halvo-desktop's start-up with small pages of its own, for the display tests. It runs the real
// launch, setup step, tray and bridge; the tests drive it through standard input (one request per
// line) and read its reports, one per line, on standard output.
#include <brotli/encode.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/desktop_config.hpp"
#include "app/launch_app.hpp"
#include "app/quit.hpp"
#include "app/scheme_answers.hpp"
#include "app/setup_app.hpp"
#include "league/lcu_watcher.hpp"
#include "overlay/overlay_control.hpp"
#include "overlay/overlay_windows.hpp"
#include "serve/asset_table.hpp"
#include "shell/gtk/desktop_backend.hpp"
#include "shell/gtk/desktop_probe.hpp"
#include "update/updater.hpp"

namespace {

using halvo::shell::App;

std::mutex g_out;

void say(const std::string& line) {
    std::lock_guard lock(g_out);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

const char* kProbeHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<link rel="stylesheet" href="/probe.css"><script src="/probe.js"></script></head>
<body><a id="out" href="https://example.invalid/">dehors</a>
<a id="blank" target="_blank" href="https://example.invalid/nouvelle">nouvelle</a>
<a id="file" target="_blank" href="file:///etc/passwd">fichier</a></body></html>
)";

// The links sit at known places, for real clicks.
const char* kProbeCss =
    "html, body { margin: 0; height: 100%; background: #12ab34; }\n"
    "a { position: fixed; left: 0; width: 200px; height: 40px; display: block; }\n"
    "#out { top: 0; } #blank { top: 50px; } #file { top: 100px; }\n";

// Reports what the bridge answers, then "ready". The notification is asked for without waiting:
// its answer depends on the desktop's notification server, which may be slow, stuck or absent.
const char* kProbeJs = R"(
(async function () {
  const h = window.__HALVO__;
  const report = (text) => h.invoke("test_report", { text: h.label + " " + text });
  h.listen("ping", (p) => report("event ping " + JSON.stringify(p)));
  const probe = async (name, cmd, args) => {
    try { report(name + " ok " + JSON.stringify(await h.invoke(cmd, args))); }
    catch (e) { report(name + " err " + (e instanceof Error ? "[" + e.code + "] " + e.message : e)); }
  };
  await probe("version", "plugin:app|version");
  await probe("paths", "app_paths");
  await probe("late", "test_fail_later");
  await probe("coded", "test_fail_coded");
  await probe("spells", "set_spells", { spell1: 4 });
  await probe("unknown", "no_such_command");
  await probe("opener", "plugin:opener|open_url", { url: "file:///etc/passwd" });
  if (h.label === "main") probe("notify", "plugin:notification|notify", { title: "HALVO", body: "essai" });
  report("ready " + location.href);
})();
)";

// A page whose web process is busy before its first frame and again at each showing, as on a loaded
// machine: meanwhile the window shows what the program gives it, not the page. It paints the probe's
// colour once free.
const char* kHeldHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>held</title>
<link rel="stylesheet" href="/probe.css"><script src="/held.js"></script></head><body></body></html>
)";

const char* kHeldJs = R"(
const hold = () => { const end = Date.now() + 6000; while (Date.now() < end); };
const report = (text) => window.__HALVO__.invoke("test_report", { text: "main " + text });
hold();
report("ready " + location.href);
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState !== "visible") return;
  hold();
  report("shown again");
});
)";

// A picture, not a flat colour: the probe's green above, gold below, or the other way once turned.
const char* kPictureHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>picture</title>
<style>html, body { margin: 0; height: 100%; background: #12ab34; }
body::after { content: ""; position: fixed; left: 0; right: 0; bottom: 0; height: 50%; background: #c89b3c; }
body.turned { background: #c89b3c; } body.turned::after { background: #12ab34; }</style>
<script src="/picture.js"></script></head><body></body></html>
)";

const char* kPictureJs = R"(
const report = (text) => window.__HALVO__.invoke("test_report", { text: "main " + text });
const painted = (text) => requestAnimationFrame(() => requestAnimationFrame(() => report(text)));
painted("ready " + location.href);
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "visible") painted("shown again");
});
)";

std::string brotli(const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

struct Pages {
    std::vector<std::string> packed;
    std::vector<halvo::serve::PackedAsset> table;
    Pages() {
        const std::pair<const char*, const char*> files[] = {
            {"/probe.html", kProbeHtml}, {"/probe.css", kProbeCss}, {"/probe.js", kProbeJs},
            {"/held.html", kHeldHtml},   {"/held.js", kHeldJs},   {"/picture.html", kPictureHtml},
            {"/picture.js", kPictureJs}};
        packed.reserve(std::size(files));
        for (const auto& [path, text] : files) {
            packed.push_back(brotli(text));
            table.push_back({path, reinterpret_cast<const unsigned char*>(packed.back().data()), packed.back().size()});
        }
    }
};

// A genuine fault of that kind, as a bug of the program would make it.
void fault(const std::string& kind) {
    if (kind == "segv") {
        // Through a volatile: the compiler warns of a constant address as outside any object.
        volatile std::uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else if (kind == "bus") {
        // A mapped page past the end of an empty file.
        char path[] = "/tmp/halvo-bus-XXXXXX";
        const int fd = ::mkstemp(path);
        ::unlink(path);
        auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        (void)page[0];
    } else if (kind == "fpe") {
        // Both volatile: the compiler turns a division of the constant 1 into a comparison.
        volatile int one = 1;
        volatile int zero = 0;
        volatile int quotient = one / zero;
        (void)quotient;
    } else if (kind == "ill") {
        __builtin_trap();
    } else if (kind == "abrt") {
        std::abort();
    }
}

void serve_requests(App& app) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        std::string rest;
        std::getline(in >> std::ws, rest);
        if (verb == "state") {
            for (const char* label : {"main", "overlay", "sheet", "stranger"}) {
                auto w = app.window(label);
                if (!w) continue;
                const auto b = w->bounds();
                say(fmt::format("STATE {} visible={} xid={} bounds={},{},{},{}", label, w->is_visible() ? 1 : 0,
                                w->native_handle(), b.x, b.y, b.width, b.height));
            }
            say("STATE end");
        } else if (verb == "emit") {
            const auto space = rest.find(' ');
            app.emit(rest.substr(0, space), rest.substr(space + 1));
        } else if (verb == "emit_to") {
            std::istringstream r(rest);
            std::string label;
            std::string event;
            r >> label >> event;
            std::string payload;
            std::getline(r >> std::ws, payload);
            app.emit_to(label, event, payload);
        } else if (verb == "bounds") {
            std::istringstream r(rest);
            std::string label;
            halvo::shell::Rect b;
            r >> label >> b.x >> b.y >> b.width >> b.height;
            if (auto w = app.window(label)) w->set_bounds(b);
        } else if (verb == "hide" || verb == "show") {
            if (auto w = app.window(rest)) verb == "hide" ? w->hide() : w->show();
        } else if (verb == "tray_texts") {
            std::string joined;
            for (const auto& t : halvo::shell::tray_menu_texts(app, "main")) joined += t + "|";
            say("TRAY " + joined);
        } else if (verb == "tray_shown") {
            say(fmt::format("TRAY_SHOWN {}", app.tray_shown("main") ? 1 : 0));
        } else if (verb == "tray_item") {
            halvo::shell::activate_tray_item(app, "main", rest);
        } else if (verb == "tray_click") {
            halvo::shell::press_tray_icon(app, "main", static_cast<unsigned>(std::stoi(rest)));
        } else if (verb == "updater") {
            std::istringstream r(rest);
            std::string endpoint;
            std::string anchor;
            std::string folder;
            r >> endpoint >> anchor >> folder;
            // The tests sign their packages with a key made when they run.
            const char* key = std::getenv("HALVO_TEST_UPDATE_PUBKEY");
            app.states().expect<halvo::update::Updater>().set_for_tests(
                endpoint, anchor, folder, key ? std::optional<std::string>(key) : std::nullopt);
            say("UPDATER set");
        } else if (verb == "fault") {
            app.run_on_main([rest] { fault(rest); });
        } else if (verb == "eval") {
            const auto space = rest.find(' ');
            halvo::shell::evaluate_in_window(app, rest.substr(0, space), rest.substr(space + 1));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    static Pages pages;
    const std::vector<std::string> args(argv, argv + argc);
    return halvo::app::launch_app(args, [](const halvo::core::AppContext& ctx, halvo::shell::AppHooks hooks,
                                            const std::vector<std::string>& a, std::string* error) {
        halvo::shell::DesktopConfig config = halvo::app::desktop_config(ctx);
        config.main_window.page = "/probe.html";
        if (const char* page = std::getenv("HALVO_TEST_MAIN_PAGE")) config.main_window.page = page;
        config.answer_scheme = halvo::app::scheme_answerer(pages.table, ctx.security_policy);

        auto invoke = hooks.invoke;
        hooks.invoke = [invoke](App& app, halvo::shell::CommandRequest r) {
            if (r.command == "test_report") {
                const auto body = halvo::common::parse_json(r.body);
                say("REPORT " + (body && body->contains("text") ? (*body)["text"].get<std::string>() : "?"));
                r.responder.resolve("null");
                return true;
            }
            if (r.command == "test_fail_later") {
                app.spawn([responder = r.responder]() mutable { responder.reject("délai dépassé"); });
                return true;
            }
            if (r.command == "test_fail_coded") {
                app.spawn([responder = r.responder]() mutable { responder.reject("site injoignable", "unreachable"); });
                return true;
            }
            return invoke(app, std::move(r));
        };
        // The program's setup without the overlay and the League watcher: this host makes its own
        // overlay window and talks to no League client. With HALVO_TEST_CATCH_QUIT set it also
        // follows the quit signals and the display's loss as the program does (without a recorder).
        // With HALVO_TEST_OVERLAY set the program's own overlay windows and control thread run
        // instead, the overlay switched on as the pages do. With HALVO_TEST_LEAGUE set the League
        // watcher runs too, against the tests' League client.
        hooks.setup = [](App& app) -> std::optional<std::string> {
            halvo::app::SetupSteps steps;
            if (std::getenv("HALVO_TEST_LEAGUE")) steps.start_watcher = [](App& a) { halvo::league::start_lcu_watcher(a); };
            if (std::getenv("HALVO_TEST_CATCH_QUIT")) steps.start_recorder = [](App& a) { halvo::app::catch_quit_signals(a); };
            const bool overlay = std::getenv("HALVO_TEST_OVERLAY") != nullptr;
            if (overlay) {
                steps.start_overlay = [](App& a) {
                    a.states().expect<halvo::overlay::OverlayControl>().enabled = true;
                    halvo::overlay::start_overlay(a);
                };
            }
            if (auto e = halvo::app::setup_app(app, steps)) return e;
            for (const char* label : {"overlay", "stranger"}) {
                if (overlay && std::string(label) == "overlay") continue;
                halvo::shell::WindowSpec spec;
                spec.label = label;
                spec.page = "/probe.html";
                spec.title = label;
                spec.width = 200;
                spec.height = 150;
                spec.visible = false;
                std::string error;
                if (!app.create_window(spec, &error)) return error;
            }
            // Local files the pages may load: pictures and videos directly inside this one folder.
            std::error_code ec;
            const auto home = std::getenv("HOME");
            const auto pictures = std::filesystem::canonical(std::filesystem::path(home ? home : "/") / "Images HALVO", ec);
            if (!ec) {
                app.allow_assets([pictures](const std::filesystem::path& p) {
                    return p.parent_path() == pictures && (p.extension() == ".png" || p.extension() == ".mp4");
                });
            }
            std::thread([&app] { serve_requests(app); }).detach();
            say("SETUP done");
            return std::nullopt;
        };
        return halvo::shell::make_desktop_app(config, std::move(hooks), a, error);
    });
}
