#include "app/updates.hpp"

#include <chrono>
#include <thread>

#include "app/quit.hpp"
#include "record/recording_start.hpp"
#include "record/replaced_version.hpp"
#include "shell/single_instance.hpp"
#include "shell/successor.hpp"
#include "update/updater.hpp"
#include "update/updater_service.hpp"

namespace halvo::app {

namespace {

// Time for the page's answer to reach its web process before this program lets go.
constexpr auto kAnswerDelay = std::chrono::milliseconds(300);
// The new version's recorder waits for this one's orderly quit before it begins, whatever the
// length of the replay buffer this one records with.
static_assert(record::kReplacedVersionWaitLimit > kAnswerDelay + quit_wait_limit(record::kLongestReplaySeconds, true));

void serve_updater(shell::App& app, shell::CommandRequest request) {
    auto& updater = app.states().expect<update::Updater>();
    const auto args = common::parse_ordered_json(request.body.empty() ? std::string_view("{}") : request.body);
    const update::UpdaterHost host{
        [&app](std::function<void()> task) { app.spawn(std::move(task)); },
        [&app, window = request.window](const std::string& payload) {
            app.emit_to(window, update::kUpdaterProgressEvent, payload);
        },
        [&app](const std::filesystem::path& program) { return restart_into(app, program); }};
    update::serve_updater_command(updater, request.command, args.value_or(common::ordered_json::object()),
                                  request.responder, host);
}

}  // namespace

void place_updater(shell::StateStore& store, const core::AppContext& context) {
    store.manage(std::make_shared<update::Updater>(update::UpdaterSettings::from_json(context.updater), context.version));
}

void register_updater_services(core::Dispatcher& dispatcher) {
    for (const char* name : {"plugin:updater|check", "plugin:updater|download_and_install"}) {
        dispatcher.set_service(name, serve_updater);
    }
}

std::optional<std::string> restart_into(shell::App& app, const std::filesystem::path& program) {
    shell::InstanceGuard* guard = app.instance();
    const auto updater = app.states().get<update::Updater>();
    if (auto error = shell::start_successor(program, app.args(), guard ? guard->lock_fd() : -1,
                                            shell::kSuccessorReadyLimit, updater ? updater->current_version() : "")) {
        if (guard) guard->listen_again();
        return error;
    }
    app.spawn([&app, guard] {
        std::this_thread::sleep_for(kAnswerDelay);
        app.run_on_main([&app, guard] {
            if (guard) guard->release_to_successor();
            request_quit(app, quit_text::kUpdate);
        });
    });
    return std::nullopt;
}

void announce_running(shell::App& app) {
    if (auto* guard = app.instance()) guard->signal_ready();
    // Only now: until this version runs, the replaced one beside the folder may have to go back.
    if (const auto updater = app.states().get<update::Updater>()) {
        app.spawn([folder = updater->install_folder()] { update::remove_update_leftovers(folder); });
    }
}

}  // namespace halvo::app
