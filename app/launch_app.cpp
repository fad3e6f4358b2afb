/*
 * Assembles the program and runs its event loop. launch_app creates the two HTTP clients, builds
 * the dispatcher and the hooks, loads the context, has the factory make the application, then
 * places the managed states and starts the loop. That order matters: hooks and commands look their
 * states up in the application's store, so these must be there before run. A step that cannot
 * succeed ends the process through fatal_stop, which is why the code after each check uses its
 * result without a further test.
 */
#include "app/launch_app.hpp"

#include <pthread.h>

#include <cstdlib>
#include <fmt/format.h>

#include "app/command_registry.hpp"
#include "app/local_files.hpp"
#include "app/quit.hpp"
#include "app/setup_app.hpp"
#include "app/tray.hpp"
#include "app/updates.hpp"
#include "core/log.hpp"
#include "core/shared_state.hpp"
#include "overlay/overlay_control.hpp"
#include "platform/known_folders.hpp"
#include "record/state/record_control.hpp"
#include "shell/report.hpp"

namespace halvo::app {

void fatal_stop(std::string_view step, std::string_view description) {
    shell::report("ERREUR", fmt::format("{}: {}", step, description));
    // Ends the process at once with code 101: no atexit handlers or static destructors run, so the
    // report has to come before it.
    std::_Exit(101);
}

std::filesystem::path league_ca_file() {
    // A variable that is set but empty counts as unset. A program at /opt/halvo/halvo-desktop then
    // looks for /opt/halvo/league-root-ca.pem; if the link cannot be read, the name is taken
    // relative to the working directory. Whether the file exists is not checked here.
    if (const char* env = std::getenv("HALVO_LEAGUE_CA"); env && *env) return env;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : exe.parent_path()) / "league-root-ca.pem";
}

common::HttpClientConfig local_client_config() {
    common::HttpClientConfig c;
    c.total_timeout = std::chrono::seconds(4);
    c.ca_file = league_ca_file();
    c.verify_host = false;
    c.loopback_https_only = true;
    return c;
}

common::HttpClientConfig site_client_config() {
    common::HttpClientConfig c;
    c.total_timeout = std::chrono::seconds(180);
    c.user_agent = "HALVO-PC/0.19.3";
    // On a network that needs one, the site is reachable only through the user's proxy.
    c.proxy_from_environment = true;
    return c;
}

// Takes over both clients. Commands such as the diagnostic expect these states to be present, so
// this must run before the event loop starts.
void place_managed_states(shell::StateStore& store, std::shared_ptr<common::HttpClient> local,
                          std::shared_ptr<common::HttpClient> site) {
    auto shared = std::make_shared<core::Shared>();
    shared->local_client = std::move(local);
    shared->site_client = std::move(site);
    store.manage(shared);
    store.manage(std::make_shared<overlay::OverlayControl>());
    store.manage(std::make_shared<record::state::RecordControl>());
}

namespace {

// The main window's settings that the generated context does not carry: its minimum size and the
// colour it shows before its page paints.
void complete_main_window(shell::WindowSpec& spec) {
    // Without a readable configuration or a window list the spec keeps the values it came with.
    // The same holds field by field below: one that is missing or of the wrong type leaves the
    // others to be applied.
    const auto config = common::parse_json(core::app_config_text());
    if (!config || !config->contains("windows") || !(*config)["windows"].is_array()) return;
    for (const auto& w : (*config)["windows"]) {
        if (!w.is_object() || w.value("label", "") != spec.label) continue;
        if (w.contains("minWidth") && w["minWidth"].is_number_integer()) spec.min_width = w["minWidth"].get<int>();
        if (w.contains("minHeight") && w["minHeight"].is_number_integer()) spec.min_height = w["minHeight"].get<int>();
        const std::string colour = w.contains("backgroundColor") && w["backgroundColor"].is_string()
                                       ? w["backgroundColor"].get<std::string>()
                                       : "";
        // Accepts exactly "#" and six hex digits, so stoul can neither throw nor stop halfway.
        // "#0A1B2C" becomes 0x0A1B2C, with red in the highest of the three bytes; "#fff" is
        // ignored.
        if (colour.size() == 7 && colour[0] == '#' &&
            colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            spec.background_rgb = static_cast<std::uint32_t>(std::stoul(colour.substr(1), nullptr, 16));
        }
    }
}

// Builds the context on a thread with an 8 MiB stack, as the configuration's parsing may recurse.
bool build_context_on_big_stack(core::AppContext& out) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    // Lives on this function's stack, which the new thread may use because pthread_join below
    // waits for its end.
    struct Job {
        core::AppContext* out;
    } job{&out};
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            *j->out = core::build_app_context();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    // No thread exists in this case, so there is nothing to join and the context stays as it was.
    if (rc != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

// A later start says what it waits for, or why it ends, in the log too: one started from a
// launcher has a standard error that nobody reads. The log is opened for it where the running
// instance writes it (the first instance's setup then finds it open).
void send_start_reports_to_log(const std::string& identifier) {
    // The identifier is captured by value because the sink is called after this function has
    // returned. The folder is looked up at each report, so a log that is already open is left
    // alone; without a data folder the line is still handed to write_log.
    shell::set_report_sink([identifier](std::string_view level, std::string_view text) {
        if (!core::log_folder()) {
            if (const auto data = platform::local_data_home()) core::init_log(*data / identifier / "logs");
        }
        core::write_log(level, text);
    });
}

}  // namespace

void send_framework_reports_to_log() {
    // Unlike the sink for start reports, this one opens no log itself.
    shell::set_report_sink([](std::string_view level, std::string_view text) { core::write_log(level, text); });
}

int launch_app(const std::vector<std::string>& args, const AppFactory& factory) {
    std::string error;
    auto local = common::HttpClient::create(local_client_config(), &error);
    if (!local) fatal_stop("client HTTP local", error);
    auto site = common::HttpClient::create(site_client_config(), &error);
    if (!site) fatal_stop("client HTTP du site", error);

    // Shared so that the invoke hook, which holds a copy of the pointer, keeps the dispatcher
    // alive after this function has moved the hooks away. The updater's services are added before
    // any command can arrive.
    auto dispatcher = std::make_shared<core::Dispatcher>(build_dispatcher());
    register_updater_services(*dispatcher);
    shell::AppHooks hooks;
    hooks.setup = [](shell::App& app) { return setup_app(app); };
    hooks.on_window_event = on_window_event;
    hooks.invoke = [dispatcher](shell::App& app, shell::CommandRequest r) { return dispatcher->invoke(app, std::move(r)); };
    hooks.on_second_instance = [](shell::App& app, const std::vector<std::string>&, const std::string&) {
        on_later_start(app);
    };
    hooks.on_tray_menu = [](shell::App& app, const std::string& id) { on_tray_menu_event(app, id); };
    hooks.on_tray_icon = [](shell::App& app, shell::TrayClick click) { on_tray_icon_event(app, click); };
    hooks.local_files_address = [](shell::App& app) { return start_local_files(app); };

    core::AppContext context;
    if (!build_context_on_big_stack(context)) {
        fatal_stop("unable to create thread with 8MiB stack", "pthread_create failed");
    }
    // Must precede the factory call, which receives the context with the window's settings in it.
    complete_main_window(context.main_window);

    // Set before the factory runs, so that what it reports while waiting for another instance, or
    // on giving up, reaches the log.
    send_start_reports_to_log(context.identifier);
    auto app = factory(context, std::move(hooks), args, &error);
    if (!app) fatal_stop("lancement de HALVO", error);
    place_managed_states(app->states(), std::move(local), std::move(site));
    place_updater(app->states(), context);
    return app->run();
}

}  // namespace halvo::app
