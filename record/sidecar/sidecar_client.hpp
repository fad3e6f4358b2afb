#pragma once
// The desktop program's side of the recording sidecar `halvo-obs`: one child process per
// recording, its events read from standard output on one thread and its libobs log lines from
// standard error on another, commands written as JSON lines, and every wait bounded. Every
// failure becomes a French text that the caller logs; nothing here logs a failure it returns.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/channel.hpp"
#include "common/json.hpp"
#include "common/sidecar_protocol.hpp"
#include "platform/piped_process.hpp"
#include "record/state/event_marks.hpp"

namespace halvo::record::sidecar {

using namespace std::chrono_literals;

namespace sidecar_client_text {
inline constexpr std::string_view kFolder = "dossier : {}";
inline constexpr std::string_view kLaunchFailed = "moteur libobs : lancement impossible ({})";
inline constexpr std::string_view kCommandNotSent = "moteur libobs : commande non transmise";
inline constexpr std::string_view kEngineSays = "moteur libobs : {}";
inline constexpr std::string_view kSilent = "moteur libobs muet (attendu : {})";
inline constexpr std::string_view kStopped = "moteur libobs arrêté";
inline constexpr std::string_view kStoppedBeforeEnd = "moteur libobs arrêté avant la fin du fichier";
inline constexpr std::string_view kIncompleteFile = "le moteur libobs signale un fichier incomplet";
inline constexpr std::string_view kError = "erreur";
inline constexpr std::string_view kEventsDropped = "moteur libobs : plus de {} évènements en attente, les suivants sont ignorés";
inline constexpr std::string_view kReplayRestarted =
    "moteur OBS : tampon de replay arrêté par libobs (code {}{}), relancé à {:.1f} s : ce qu'il tenait est perdu";
inline constexpr std::string_view kReplayNotRestarted =
    "moteur OBS : tampon de replay arrêté par libobs (code {}{}), pas relancé : plus aucun clip de cet enregistrement";
}  // namespace sidecar_client_text

enum class SidecarAudio { none, game_process, whole_system };

// The values of one sidecar start.
struct SidecarStartPlan {
    std::filesystem::path output_path;               // the whole-recording file
    std::optional<std::filesystem::path> replay_dir;  // replay-buffer saves go here
    bool keep_full = false;                           // a whole file is wanted besides the replay buffer
    std::string window_spec;                          // "title:class:exe", each part escaped
    std::optional<std::string> monitor;               // device name; none: the window is captured
    std::uint32_t base_width = 0;
    std::uint32_t base_height = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 30;
    std::uint32_t bitrate = 0;  // bits per second
    SidecarAudio audio = SidecarAudio::none;
    std::uint32_t replay_seconds = common::kDefaultReplaySeconds;
    std::uint32_t replay_max_mb = common::kDefaultReplayMaxMb;
};

// Written by the standard-output reader, read by the recorder.
struct SidecarStatus {
    // Set when `started` is read: the recording clock counts from it. The recording's
    // `ActiveRecording::start` is this same object.
    std::shared_ptr<state::RecordingStart> started_at = std::make_shared<state::RecordingStart>();
    // A `finished` came with a code other than the integer 0.
    std::atomic<bool> failed{false};
    // The `stats` events read so far, and the frames the outputs had taken at the last one: what
    // tells a recording that advances, however slowly, from one that stalled.
    std::atomic<std::uint64_t> stats_read{0};
    std::atomic<std::uint64_t> frames_encoded{0};
    // When the last line came from the sidecar, on either stream (the steady clock's ticks since
    // its epoch): while it stops it answers nothing, but libobs logs as each output ends.
    std::atomic<std::int64_t> last_heard{0};
    // The recording's second from which the replay buffer holds the recording: 0, or where libobs
    // stopped it and the sidecar started it again (what it held before is lost).
    std::atomic<double> replay_from{0.0};
};

// How long each wait lasts. Tests shorten them; the program uses the defaults.
struct SidecarDeadlines {
    std::chrono::milliseconds ready = 20s;
    std::chrono::milliseconds started = 20s;
    // A save is given up when the recording does not advance for this long, and in any case this
    // long past the replay buffer's length.
    std::chrono::milliseconds saved = common::kSaveAnswerMargin;
    // A stopping sidecar not heard for this long is given up on: past its own longest silence, a
    // 20 s wait for each of its two outputs. While it is heard, its `finished` is waited for.
    std::chrono::milliseconds finished = 45s;
    // ... but its lines count only this long after `stop`: the sidecar's own bound on a stop, 20 s
    // for each of its two outputs and then 5 s before it ends a muxer that hangs. Past it, libobs
    // may still log while something holds it for good.
    std::chrono::milliseconds stop_heard = 45s;
    std::chrono::milliseconds exit = 10s;
    std::chrono::milliseconds exit_poll = 100ms;
};

// The longest the end of a sidecar's recording may take by these deadlines: the saves asked
// before it, each answered or given up within the replay buffer's length and its margin; the stop,
// whose lines count for `stop_heard` and whose `finished` is then waited for up to `finished` of
// silence; the process's exit.
constexpr std::chrono::milliseconds longest_sidecar_end(std::uint32_t replay_seconds, const SidecarDeadlines& d = {}) {
    return std::chrono::seconds(replay_seconds) + d.saved + d.stop_heard + d.finished + d.exit;
}

using SidecarEvents = common::ChannelReceiver<common::json>;

// One running sidecar, owned by the recording in progress.
struct SidecarSession {
    platform::PipedChild child;
    platform::UniqueFd stdin_pipe;  // empty once stop_sidecar closed it
    SidecarEvents event_receiver;
    std::filesystem::path output_path;
    std::optional<std::filesystem::path> replay_dir;  // copy of the plan's: where saves must land
    std::string label;  // "OBS {version} · {source} · {encoder}"
    std::shared_ptr<SidecarStatus> status;
    std::shared_ptr<std::atomic<bool>> stdout_closed;
    bool has_file = false;    // mode is not "replay"
    bool has_replay = false;  // mode is not "file"
    // The replay buffer's length: a saved file holds no more than this before its request.
    std::uint32_t replay_seconds = 0;
    // The `save` lines written to it so far: the sidecar numbers them in the same order.
    std::uint64_t saves_sent = 0;
    SidecarDeadlines deadlines;
};

// Every ":" becomes "#3A"; nothing else changes.
std::string escape_window_part(std::string_view text);

// The `start` command for a plan (mode, paths, source, sizes, kilobits, sound).
common::StartCommand start_command(const SidecarStartPlan& plan);

// Starts the sidecar at program and waits for `ready` and `started`. On failure no process is
// left behind.
std::variant<SidecarSession, std::string> start_sidecar(const std::filesystem::path& program,
                                                        const SidecarStartPlan& plan,
                                                        const SidecarDeadlines& deadlines = {});

// Writes one command line; nothing, or the system's error text.
std::optional<std::string> send_sidecar_line(const platform::UniqueFd& stdin_pipe, const common::Command& command);

// Where a `saved` event read by a wait for something else goes; by default it is dropped with its
// file left alone.
using LateSaved = std::function<void(common::json)>;

// The first event named name within timeout, or the failure text. Other events are dropped (a
// `saved` goes to late_saved), an `error` ends the wait with its message, except that a `finished`
// met while waiting for something else is kept for the stop's wait.
std::variant<common::json, std::string> wait_sidecar_event(SidecarEvents& events, std::string_view name,
                                                            std::chrono::milliseconds timeout,
                                                            const LateSaved& late_saved = {});

// Empties what arrived since the last wait, before a command that expects an answer: an `error`
// is logged (it belongs to an earlier command) instead of failing the next wait, a late `saved`
// goes to late_saved, and a `finished` stays for the stop.
void drain_sidecar_events(SidecarEvents& events, const LateSaved& late_saved = {});

// Sends `stop`, waits for `finished` while the sidecar is heard, closes standard input, waits for
// the exit (then kills). A `saved` that comes meanwhile (libobs carries out a save asked before the
// stop while it stops) goes to late_saved. Nothing, or the failure text: a failed stop counts only
// when a whole file was asked for, else it is logged.
std::optional<std::string> stop_sidecar(SidecarSession& session, const LateSaved& late_saved = {});

// True once the sidecar's standard output closed: nothing more will come from it.
bool sidecar_output_ended(const SidecarSession& session);

// True once the sidecar's output closed, it reported a failed file, or it exited (or cannot be
// asked). The recorder asks at every pass.
bool sidecar_ended(SidecarSession& session);

// Terminates the process and waits for it; errors ignored.
void kill_sidecar(platform::PipedChild& child);

// The reader threads' bodies.
void read_sidecar_stdout(platform::UniqueFd pipe, common::ChannelSender<common::json> sender,
                         std::shared_ptr<SidecarStatus> status, std::shared_ptr<std::atomic<bool>> stdout_closed);
void read_sidecar_stderr(platform::UniqueFd pipe, std::shared_ptr<SidecarStatus> status);

// Pure pieces of the readers.
// The INFO line for a `finished` event.
std::string finished_log_line(const common::json& event);
// The WARN message for a standard-error line, or none when the line is not copied to the log.
std::optional<std::string> stderr_log_message(std::string_view line);

}  // namespace halvo::record::sidecar
