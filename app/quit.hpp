#pragma once
// Quitting the program: from the tray's "Quit", on SIGTERM, SIGINT or SIGHUP (the end of the
// user's session, a service manager's stop), or to hand over to an installed update. Every window
// is hidden at once; a recording in progress, with either engine, is then ended as a stop ends it
// (the saves already asked settled, the engine stopped, the file described, the game summary
// closed), and its clips are cut, before the process ends. The wait never blocks the main loop.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "record/sidecar_client.hpp"
#include "shell/app.hpp"

namespace halvo::app {

// Time for the clips, the trim and the description of a game once its recording has stopped.
inline constexpr std::chrono::seconds kFinishingAllowance{60};

// How long a quit waits for what the recording still has to do. During a recording: the saves
// already asked are answered or given up within the replay buffer's length and their margin, the
// sidecar then stops within its own bound and is waited for to exit, and the finishing follows.
// After the recording's end: the finishing alone.
constexpr std::chrono::milliseconds quit_wait_limit(std::uint32_t replay_seconds, bool recording) {
    constexpr record::SidecarDeadlines deadlines{};
    if (!recording) return kFinishingAllowance;
    return std::chrono::seconds(replay_seconds) + deadlines.saved + deadlines.stop_heard + deadlines.exit +
           kFinishingAllowance;
}

namespace quit_text {
inline constexpr std::string_view kAsked = "fin du programme demandée : {}";
inline constexpr std::string_view kTray = "menu Quitter";
inline constexpr std::string_view kUpdate = "mise à jour installée";
inline constexpr std::string_view kSignal = "signal {}";
inline constexpr std::string_view kFinished = "fin du programme : enregistrement et clips terminés en {:.1f} s";
inline constexpr std::string_view kCutShort = "fin du programme après {:.0f} s d'attente : {} interrompu(s)";
inline constexpr std::string_view kRecordingCut = "enregistrement {}";
inline constexpr std::string_view kFinishingCut = "clips et description de {}";
}  // namespace quit_text

// The log line before the program ends because the display server went away.
inline constexpr std::string_view kDisplayLostLine = "serveur X perdu : fin du programme";

// Hides every window, ends the recording in progress as a stop does, blocks new ones, and exits
// with code 0 once the recording and the finishing work of every game are done (within
// quit_wait_limit; the log says what was cut short); at once when there is none. `why` goes into
// the log: quit_text::kTray, kUpdate or the signal.
void request_quit(shell::App& app, std::string_view why);

// SIGTERM, SIGINT and SIGHUP take request_quit's path instead of ending the process mid-file; the
// loss of the display waits in the same way for the recording before the process ends.
void catch_quit_signals(shell::App& app);

// Replaces quit_wait_limit in tests; nullopt puts it back.
void set_quit_wait_limit_for_tests(std::optional<std::chrono::milliseconds> limit);

}  // namespace halvo::app
