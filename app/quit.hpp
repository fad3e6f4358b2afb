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

#include "record/sidecar/sidecar_client.hpp"
#include "shell/app.hpp"

namespace halvo::app {

// Time for the clips, the trim and the description of a game once its recording has stopped.
inline constexpr std::chrono::seconds kFinishingAllowance{60};

// How long a quit waits for what the recording still has to do. During a recording: the
// recording's end within the recorder's own bound, and the finishing after it. After the
// recording's end: the finishing alone.
constexpr std::chrono::milliseconds quit_wait_limit(std::uint32_t replay_seconds, bool recording) {
    if (!recording) return kFinishingAllowance;
    return record::sidecar::longest_sidecar_end(replay_seconds) + kFinishingAllowance;
}

namespace quit_text {
inline constexpr std::string_view kAsked = "fin du programme demandée : {}";
inline constexpr std::string_view kTray = "menu Quitter";
inline constexpr std::string_view kUpdate = "mise à jour installée";
inline constexpr std::string_view kSignal = "signal {}";
inline constexpr std::string_view kFinished = "fin du programme : enregistrement et clips terminés en {:.1f} s";
inline constexpr std::string_view kCutShort = "fin du programme après {:.0f} s d'attente : {} interrompu(s)";
// Everything ended, but not all of it was saved: the line says what was lost, never "terminés".
inline constexpr std::string_view kFinishedWithLosses = "fin du programme en {:.1f} s, avec des pertes : {}";
inline constexpr std::string_view kClipsLost = "{} clip(s) non sauvé(s)";
inline constexpr std::string_view kFilesLost = "{} vidéo(s) entière(s) perdue(s)";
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

// SIGTERM, SIGINT and SIGHUP take request_quit's path instead of ending the process mid-file. The
// loss of the display takes the same path, the toolkit asked nothing, and waits in the same way
// for the recording before the process ends (code 1).
void catch_quit_signals(shell::App& app);

// Whether a quit has begun: the windows stay hidden, the program is finishing, not running.
bool quitting(shell::App& app);

// A later start of the program handed to this one (on the main loop): shows the main window,
// unless a quit has begun.
void on_later_start(shell::App& app);

// Replaces quit_wait_limit in tests; nullopt puts it back.
void set_quit_wait_limit_for_tests(std::optional<std::chrono::milliseconds> limit);

}  // namespace halvo::app
