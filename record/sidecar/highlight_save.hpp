#pragma once
// A highlight saved while the game goes on: the sidecar writes its replay buffer to a file, and a
// clip thread cuts the clip window out of it. Runs on the recorder thread, which asks for the save
// and takes its answer at a later pass: the recorder keeps watching the keys and the live data
// meanwhile. Failures are logged, never returned.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "record/clips/clip_windows.hpp"
#include "record/state/active_recording.hpp"

namespace halvo::shell {
class App;
}

namespace halvo::record::sidecar {

// A window handed over only once the replay buffer no longer held its start, with no whole file
// to cut it from.
inline constexpr std::string_view kOutOfReplayBuffer =
    "moment sorti du tampon de replay ({} s) : sa sauvegarde n'a pu être demandée que {:.0f} s après sa fin";
// A window the replay buffer held only before libobs stopped it (the sidecar started it again).
inline constexpr std::string_view kLostWithReplayBuffer =
    "moment de {:.1f} à {:.1f} s perdu avec le tampon de replay, arrêté par libobs et relancé à {:.1f} s";
inline constexpr std::string_view kShortened =
    "clip raccourci de {:.1f} s : son début était sorti du tampon de replay ({} s)";
// A window whose save could not be asked before the recording stopped (still open at the last
// look, or not held by the file its save gave), with no whole file to cut it from.
inline constexpr std::string_view kNotAskedBeforeStop =
    "moment de {:.1f} à {:.1f} s : l'enregistrement s'est arrêté avant que sa sauvegarde puisse être demandée";
inline constexpr std::string_view kWholeFileAtStop =
    "clip {} : sauvegarde non demandée avant l'arrêt, coupé de la vidéo entière après la partie";
// libobs fell behind: the first pictures of the window repeated an older moment.
inline constexpr std::string_view kRepeatedStart =
    "clip raccourci de {:.1f} s : libobs en retard, ses premières images répétaient un moment plus ancien";
inline constexpr std::string_view kRepeatedWhole =
    "libobs en retard : les images du moment de {:.1f} à {:.1f} s répétaient un moment plus ancien";
// A window whose save went unanswered (given up, or the sidecar gone) while a whole file is recorded.
inline constexpr std::string_view kUnansweredFromWholeFile =
    "clip {} : sauvegarde du replay sans réponse, coupé de la vidéo entière après la partie";
// A save given up while the sidecar answers its statistics: its recording stopped advancing
// (libobs starved of processor time or its encoder stuck), or no answer within the save's bound.
inline constexpr std::string_view kNotAdvancing =
    "sauvegarde du replay abandonnée : libobs n'a encodé aucune image en {:.1f} s";
inline constexpr std::string_view kSaveOverdue =
    "sauvegarde du replay abandonnée : sans réponse de libobs en {:.1f} s, l'enregistrement avançant";
inline constexpr std::string_view kFromWholeFile =
    "clip {} : moment sorti du tampon de replay, coupé de la vidéo entière après la partie";

// Hands window to the sidecar of the recording, without waiting: a replay save is asked at once,
// even while earlier ones are under way (the sidecar keeps them in line), unless a save under way
// already holds the window. Does nothing with the built-in engine or before the first picture.
void save_highlight(state::ActiveRecording& recording, shell::App& app, state::ClipWindow window);

// Takes the answers that came, without waiting: a saved file goes to a clip thread for every
// window of the saves it answers, a failure and a save given up are logged, and the windows
// waiting are asked for. A save is waited for while the sidecar's statistics show its recording
// advancing, within its own bound; one answered after it was given up still gives the clips of
// its windows.
void take_highlight_answers(state::ActiveRecording& recording, shell::App& app);

// Before the recording stops: asks for every window handed over, then waits until the saves asked
// are answered or given up, each within its own bound (at once when the sidecar's output ends).
// The windows of a save given up are cut from the whole file when there is one, else reported
// lost when given up; the windows whose save could not be asked are treated alike, and the log
// says which and why.
void settle_highlight_saves(state::ActiveRecording& recording, shell::App& app);

// Once the sidecar has stopped: the windows of a save given up, which no late answer gave their
// clips, are cut from the whole file when one is kept (without one, their loss was told when
// given up).
void end_highlight_saves(state::ActiveRecording& recording);

// A `saved` read while the sidecar stops: the answer to a save given up, whose windows still get
// their clips, or else nothing this recording asked for.
void take_late_saved(state::ActiveRecording& recording, shell::App& app, common::json event);

}  // namespace halvo::record::sidecar
