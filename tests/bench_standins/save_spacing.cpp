// For scripts/bench-save-spacing (not a test): the desktop program's highlight save driving the
// real halvo-obs, the way the recorder drives it. It records the stand-in game window of
// scripts/bench/clock_game.c, waits until the recording clock reads 20 s, then either hands over
// two highlight windows whose events lie SPACING seconds apart, each as soon as it is ready (the
// second save then follows the first by SPACING seconds), or, with "stop", hands over four windows
// open at once, as the end of a recording does. It then goes on with its passes until every save
// is answered or given up, stops the sidecar and waits for the clip threads. Each window's mark
// carries the game time of its event, read from the stand-in's clock (T0, RATE), so that
// scripts/bench/clip_times.py measures each clip against it. Prints "windows N".
// Usage: halvo-save-spacing OBS_PROGRAM FOLDER SPACING|stop T0 RATE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "record/sidecar/highlight_save.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/sidecar_plan.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::sidecar;
using namespace std::chrono_literals;

namespace {

const std::string kId = "HALVO_2026-03-01_21-05-09";

double wall_now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// One recorder pass's worth of waiting: the answers are taken every 50 ms meanwhile.
void pass_for(ActiveRecording& recording, shell::App& app, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        take_highlight_answers(recording, app);
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return std::fprintf(stderr, "usage: halvo-save-spacing OBS_PROGRAM FOLDER SPACING|stop T0 RATE\n"), 2;
    const std::string program = argv[1];
    const std::filesystem::path folder = argv[2];
    const std::string spacing_arg = argv[3];
    const double t0 = std::atof(argv[4]);
    const double rate = std::atof(argv[5]);

    shell::HeadlessApp app(shell::HeadlessOptions{});
    app.states().manage(std::make_shared<RecordControl>());
    auto& control = app.states().expect<RecordControl>();
    core::init_log(folder / "logs");

    auto plan = testkit::game_window_plan(folder, kId);
    plan.keep_full = false;
    plan.replay_seconds = 60;
    auto started = start_sidecar(program, plan);
    if (auto* error = std::get_if<std::string>(&started)) return std::fprintf(stderr, "start: %s\n", error->c_str()), 1;

    ActiveRecording recording;
    recording.sidecar = std::make_shared<SidecarSession>(std::move(std::get<SidecarSession>(started)));
    recording.engine = EngineKind::sidecar;
    recording.has_replay = true;
    recording.start = recording.sidecar->status->started_at;
    recording.id = kId;
    recording.folder = folder;
    recording.mode = "CLASSIC";

    const auto clock = [&] { return recording_clock(recording).value_or(0.0); };
    // The game time shown at recording time t.
    const auto game_time = [&](double t) { return (wall_now() - (clock() - t) - t0) * rate; };
    const auto window_at = [&](double event) {
        return ClipWindow{{EventMark{EventKind::kill, game_time(event)}}, event - 8.0, event + 3.0, false};
    };
    while (clock() < 20.0) std::this_thread::sleep_for(50ms);

    int windows = 0;
    if (spacing_arg == "stop") {
        // Four windows open at the stop, the last capped by it.
        const double stop = clock();
        for (double before : {12.0, 9.0, 6.0, 2.0}) {
            auto window = window_at(stop - before);
            window.end = std::min(window.end, stop);
            save_highlight(recording, app, std::move(window));
            ++windows;
        }
    } else {
        const double spacing = std::atof(spacing_arg.c_str());
        const double first = clock() - 3.5;
        save_highlight(recording, app, window_at(first));
        pass_for(recording, app, std::chrono::milliseconds(static_cast<long>(spacing * 1000)));
        save_highlight(recording, app, window_at(first + spacing));
        windows = 2;
        pass_for(recording, app, 1000ms);
    }
    settle_highlight_saves(recording, app);
#ifdef HALVO_BENCH_LATE_SAVED
    stop_sidecar(*recording.sidecar, [&](common::json event) { take_late_saved(recording, app, std::move(event)); });
#else
    stop_sidecar(*recording.sidecar);
#endif
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (control.busy.busy(kId) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    std::printf("windows %d\n", windows);
    return 0;
}
